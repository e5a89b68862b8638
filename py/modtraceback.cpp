// The traceback module: print_exception and format_exception over the shared
// printing core, with one argument table for both.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/traceback.h"

// Prints an exception to a stream or returns it formatted. Both entry points parse their arguments
// through one table into an ol_traceback_args_t and hand that to a core function; they differ in
// how they treat file, which stays outside that record. The enum indexes both the table and the
// parsed values, so its order and the table's must change together.
enum { ARG_exc, ARG_value, ARG_tb, ARG_limit, ARG_file, ARG_chain, ARG_NUM };
static constexpr ol_arg_t traceback_allowed_args[] = {
    {OL_QSTRnull, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
    {OL_QSTR_value, OL_ARG_OBJ, {}},
    {OL_QSTR_tb, OL_ARG_OBJ, {}},
    {OL_QSTR_limit, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    {OL_QSTR_file, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    {OL_QSTR_chain, OL_ARG_BOOL, ol_arg_val_t::of_bool(true)},
};

// vals belongs to the caller, which still reads vals[ARG_file] from it after the return.
static void parse_traceback_args(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args,
                                 ol_arg_val_t *vals, ol_traceback_args_t *out) {
    ol_arg_parse_all(n_args, args, kw_args, ARG_NUM, traceback_allowed_args, vals);
    out->exc = vals[ARG_exc].u_obj;
    out->value = vals[ARG_value].u_obj;
    out->tb = vals[ARG_tb].u_obj;
    out->limit = vals[ARG_limit].u_obj;
    out->chain = vals[ARG_chain].u_bool;
}

static ol_obj_t traceback_print_exception(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    ol_arg_val_t vals[ARG_NUM];
    ol_traceback_args_t targs;
    parse_traceback_args(n_args, args, kw_args, vals, &targs);
    ol_print_t print = ol_plat_print;
    ol_obj_t file = vals[ARG_file].u_obj;
    if (file != ol_const_none) {
        // Checked before the adaptor is installed: file must be a stream that supports writing.
        // There is no fallback to a Python write method as in builtin_print.
        ol_get_stream_raise(file, OL_STREAM_OP_WRITE);
        print = {ol_obj_to_ptr<void>(file), ol_stream_write_adaptor};
    }
    ol_traceback_exception_core(&print, &targs);
    return ol_const_none;
}
// The minimum of 0 leaves a missing exception to the parser, where that argument is marked as
// required.
OL_DEFINE_CONST_FUN_OBJ_KW(traceback_print_exception_obj, 0, traceback_print_exception);

static ol_obj_t traceback_format_exception(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    ol_arg_val_t vals[ARG_NUM];
    ol_traceback_args_t targs;
    parse_traceback_args(n_args, args, kw_args, vals, &targs);
    // The shared table accepts file, so it is turned down here; file=None equals the default and
    // passes.
    if (vals[ARG_file].u_obj != ol_const_none) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("unexpected keyword argument '%q'"), static_cast<qstr>(OL_QSTR_file));
    }
    return ol_traceback_format_exception_core(&targs);
}
OL_DEFINE_CONST_FUN_OBJ_KW(traceback_format_exception_obj, 0, traceback_format_exception);

constexpr ol_rom_map_elem_t traceback_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_traceback)},
    {OL_ROM_QSTR(OL_QSTR_format_exception), OL_ROM_PTR(&traceback_format_exception_obj)},
    {OL_ROM_QSTR(OL_QSTR_print_exception), OL_ROM_PTR(&traceback_print_exception_obj)},
};
OL_DEFINE_CONST_DICT(traceback_globals, traceback_globals_table);
extern const ol_obj_module_t ol_module_traceback;
OL_DEFINE_CONST_MODULE(ol_module_traceback, traceback_globals);

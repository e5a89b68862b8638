// The getpass module: getpass(prompt="Password: ", stream=None). The prompt
// goes to stream when one is given, else to the console.
#include "shared-module/getpass/__init__.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stream.h"

// Turns two optional arguments into a print sink and a prompt object, then returns whatever the
// shared module makes of them.
static ol_obj_t getpass_getpass(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_prompt, ARG_stream };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_prompt, OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_stream, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    ol_obj_t prompt = vals[ARG_prompt].u_obj;
    // Null marks an omitted prompt, because the constant table holds no string object for the
    // default. An explicit None is not null and is passed on unchanged.
    if (prompt == OL_OBJ_NULL) {
        prompt = ol_obj_new_str_from_cstr("Password: ");
    }
    ol_print_t sink = ol_plat_print;
    ol_obj_t stream = vals[ARG_stream].u_obj;
    if (stream != ol_const_none) {
        // The write check comes before the sink is built, so an unsuitable stream raises before
        // any prompt is printed.
        ol_get_stream_raise(stream, OL_STREAM_OP_WRITE);
        sink = {ol_obj_to_ptr<void>(stream), ol_stream_write_adaptor};
    }
    // The sink lives in this stack frame, so its address is valid only until this call returns.
    return shared_module_getpass_getpass(&sink, prompt);
}
OL_DEFINE_CONST_FUN_OBJ_KW(getpass_getpass_obj, 0, getpass_getpass);

constexpr ol_rom_map_elem_t getpass_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_getpass)},
    {OL_ROM_QSTR(OL_QSTR_getpass), OL_ROM_PTR(&getpass_getpass_obj)},
};
OL_DEFINE_CONST_DICT(getpass_globals, getpass_globals_table);
extern const ol_obj_module_t getpass_module;
OL_DEFINE_CONST_MODULE(getpass_module, getpass_globals);

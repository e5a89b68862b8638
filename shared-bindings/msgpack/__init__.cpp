// The msgpack module: pack(obj, stream, *, default=None) and
// unpack(stream, *, ext_hook=None, use_list=True) on the stream protocol.
#include "shared-module/msgpack/__init__.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Hooks must be plain or built-in functions or bound methods; closures and
// other callables are refused. None means no hook (null).
static ol_obj_t hook_of(ol_obj_t hook, ol_rom_error_text_t refusal) {
    // Null is how the implementation is told that there is no hook, so a script's None must not
    // travel further as an object.
    if (hook == ol_const_none) {
        return OL_OBJ_NULL;
    }
    qstr name = ol_obj_get_type_qstr(hook);
    // Comparing the type's name instead of the type object lets the separate function types that
    // share one name pass with a single test. An int, for example, has another name and raises
    // ValueError with the caller's text.
    if (name != OL_QSTR_function && name != OL_QSTR_bound_method) {
        ol_raise_ValueError(refusal);
    }
    return hook;
}

static ol_obj_t msgpack_pack(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_obj, ARG_stream, ARG_default };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_obj, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_stream, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_default, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    // The hook is checked before packing starts, so a bad one raises while the stream is still
    // untouched.
    ol_obj_t hook = hook_of(vals[ARG_default].u_obj, OL_ERROR_TEXT("default is not a function"));
    common_hal_msgpack_pack(vals[ARG_obj].u_obj, vals[ARG_stream].u_obj, hook);
    return ol_const_none;
}
// The minimum of 0 positional arguments leaves the check for required ones to the parser, so obj
// and stream may also be given by keyword.
OL_DEFINE_CONST_FUN_OBJ_KW(msgpack_pack_obj, 0, msgpack_pack);

static ol_obj_t msgpack_unpack(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_stream, ARG_ext_hook, ARG_use_list };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_stream, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_ext_hook, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_use_list, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(true)},
    };
    // The parser fills this array in table order, so the enum, the table and the array size have
    // to change together.
    ol_arg_val_t vals[3];
    ol_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    ol_obj_t hook = hook_of(vals[ARG_ext_hook].u_obj, OL_ERROR_TEXT("ext_hook is not a function"));
    return common_hal_msgpack_unpack(vals[ARG_stream].u_obj, hook, vals[ARG_use_list].u_bool);
}
OL_DEFINE_CONST_FUN_OBJ_KW(msgpack_unpack_obj, 0, msgpack_unpack);

constexpr ol_rom_map_elem_t msgpack_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_msgpack)},
    {OL_ROM_QSTR(OL_QSTR_ExtType), OL_ROM_PTR(&mod_msgpack_exttype_type)},
    {OL_ROM_QSTR(OL_QSTR_pack), OL_ROM_PTR(&msgpack_pack_obj)},
    {OL_ROM_QSTR(OL_QSTR_unpack), OL_ROM_PTR(&msgpack_unpack_obj)},
};
OL_DEFINE_CONST_DICT(msgpack_globals, msgpack_globals_table);
// A const object at namespace scope has internal linkage in C++ unless it was declared extern
// first; this declaration lets other source files refer to the module.
extern const ol_obj_module_t msgpack_module;
OL_DEFINE_CONST_MODULE(msgpack_module, msgpack_globals);

// The built-in functions that programs need first, as named constant function
// objects, and the constant globals dictionary of the builtins module.
// FIXME: the rest of the built-ins come with the module system.
#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objiterators.h"
#include "py/objlist.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "py/state.h"

// next(iterator[, default]).
static ol_obj_t builtin_next(size_t n_args, const ol_obj_t *args) {
    ol_obj_t value = n_args == 1 ? ol_iternext_allow_raise(args[0]) : ol_iternext(args[0]);
    if (value != OL_OBJ_STOP_ITERATION) {
        return value;
    }
    if (n_args == 2) {
        return args[1];
    }
    ol_raise_StopIteration(OL_STATE_THREAD(stop_iteration_arg));
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_next_obj, 1, 2, builtin_next);

static ol_obj_t builtin_iter(ol_obj_t obj) { return ol_getiter(obj, nullptr); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_iter_obj, builtin_iter);

static ol_obj_t builtin_len(ol_obj_t obj) { return ol_obj_len(obj); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_len_obj, builtin_len);

static ol_obj_t builtin_hash(ol_obj_t obj) { return ol_unary_op(OL_UNARY_OP_HASH, obj); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_hash_obj, builtin_hash);

static ol_obj_t builtin_abs(ol_obj_t obj) { return ol_unary_op(OL_UNARY_OP_ABS, obj); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_abs_obj, builtin_abs);

static ol_obj_t builtin_divmod(ol_obj_t a, ol_obj_t b) { return ol_binary_op(OL_BINARY_OP_DIVMOD, a, b); }
OL_DEFINE_CONST_FUN_OBJ_2(ol_builtin_divmod_obj, builtin_divmod);

// print(*objects, sep=' ', end='\n').
// FIXME: the file keyword needs streams; output goes to sys.stdout.
static ol_obj_t builtin_print(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    enum { ARG_sep, ARG_end };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_sep, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR__space_))},
        {OL_QSTR_end, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR__0x0a_))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(0, nullptr, kwargs, 2, allowed, vals);
    ol_obj_t sep = vals[ARG_sep].u_obj == ol_const_none ? ol_obj_new_qstr(OL_QSTR__space_) : vals[ARG_sep].u_obj;
    ol_obj_t end = vals[ARG_end].u_obj == ol_const_none ? ol_obj_new_qstr(OL_QSTR__0x0a_) : vals[ARG_end].u_obj;
    const ol_print_t *print = &ol_sys_stdout_print;
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            ol_obj_print_helper(print, sep, PRINT_STR);
        }
        ol_obj_print_helper(print, args[i], PRINT_STR);
    }
    ol_obj_print_helper(print, end, PRINT_STR);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(ol_builtin_print_obj, 0, builtin_print);

// sorted(iterable, *, key=None, reverse=False): a new list, sorted in place.
static ol_obj_t builtin_sorted(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    ol_arg_check_num(n_args, 0, 1, 1, true);
    ol_obj_t list = OL_TYPE_GET_SLOT(&ol_type_list, make_new)(&ol_type_list, 1, 0, args);
    ol_obj_list_sort(1, &list, kwargs);
    return list;
}
OL_DEFINE_CONST_FUN_OBJ_KW(ol_builtin_sorted_obj, 1, builtin_sorted);

constexpr ol_rom_map_elem_t builtins_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_builtins)},
    {OL_ROM_QSTR(OL_QSTR___build_class__), OL_ROM_PTR(&ol_builtin___build_class___obj)},
    {OL_ROM_QSTR(OL_QSTR_abs), OL_ROM_PTR(&ol_builtin_abs_obj)},
    {OL_ROM_QSTR(OL_QSTR_divmod), OL_ROM_PTR(&ol_builtin_divmod_obj)},
    {OL_ROM_QSTR(OL_QSTR_hash), OL_ROM_PTR(&ol_builtin_hash_obj)},
    {OL_ROM_QSTR(OL_QSTR_iter), OL_ROM_PTR(&ol_builtin_iter_obj)},
    {OL_ROM_QSTR(OL_QSTR_len), OL_ROM_PTR(&ol_builtin_len_obj)},
    {OL_ROM_QSTR(OL_QSTR_next), OL_ROM_PTR(&ol_builtin_next_obj)},
    {OL_ROM_QSTR(OL_QSTR_print), OL_ROM_PTR(&ol_builtin_print_obj)},
    // The container and iterator types, and those of classes.
    {OL_ROM_QSTR(OL_QSTR_classmethod), OL_ROM_PTR(&ol_type_classmethod)},
    {OL_ROM_QSTR(OL_QSTR_dict), OL_ROM_PTR(&ol_type_dict)},
    {OL_ROM_QSTR(OL_QSTR_enumerate), OL_ROM_PTR(&ol_type_enumerate)},
    {OL_ROM_QSTR(OL_QSTR_filter), OL_ROM_PTR(&ol_type_filter)},
    {OL_ROM_QSTR(OL_QSTR_frozenset), OL_ROM_PTR(&ol_type_frozenset)},
    {OL_ROM_QSTR(OL_QSTR_list), OL_ROM_PTR(&ol_type_list)},
    {OL_ROM_QSTR(OL_QSTR_map), OL_ROM_PTR(&ol_type_map)},
    {OL_ROM_QSTR(OL_QSTR_object), OL_ROM_PTR(&ol_type_object)},
    {OL_ROM_QSTR(OL_QSTR_property), OL_ROM_PTR(&ol_type_property)},
    {OL_ROM_QSTR(OL_QSTR_range), OL_ROM_PTR(&ol_type_range)},
    {OL_ROM_QSTR(OL_QSTR_reversed), OL_ROM_PTR(&ol_type_reversed)},
    {OL_ROM_QSTR(OL_QSTR_set), OL_ROM_PTR(&ol_type_set)},
    {OL_ROM_QSTR(OL_QSTR_slice), OL_ROM_PTR(&ol_type_slice)},
    {OL_ROM_QSTR(OL_QSTR_sorted), OL_ROM_PTR(&ol_builtin_sorted_obj)},
    {OL_ROM_QSTR(OL_QSTR_staticmethod), OL_ROM_PTR(&ol_type_staticmethod)},
    {OL_ROM_QSTR(OL_QSTR_super), OL_ROM_PTR(&ol_type_super)},
    {OL_ROM_QSTR(OL_QSTR_tuple), OL_ROM_PTR(&ol_type_tuple)},
    {OL_ROM_QSTR(OL_QSTR_type), OL_ROM_PTR(&ol_type_type)},
    {OL_ROM_QSTR(OL_QSTR_zip), OL_ROM_PTR(&ol_type_zip)},
};
OL_DEFINE_CONST_DICT(ol_module_builtins_globals, builtins_globals_table);

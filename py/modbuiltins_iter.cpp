// The built-ins that consume an iterable: iter, next, all, any, sum, min and
// max. Iterators are built in caller storage when the type allows it, so a
// plain loop over a tuple or list allocates nothing.
#include "py/argcheck.h"
#include "py/map.h"
#include "py/builtin.h"
#include "py/objlist.h"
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

// all and any stop at the first item whose truth differs from `keep_going`.
static ol_obj_t all_or_any(ol_obj_t iterable, bool keep_going) {
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(iterable, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        if (ol_obj_is_true(item) != keep_going) {
            return ol_obj_new_bool(!keep_going);
        }
    }
    return ol_obj_new_bool(keep_going);
}
static ol_obj_t builtin_all(ol_obj_t iterable) { return all_or_any(iterable, true); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_all_obj, builtin_all);
static ol_obj_t builtin_any(ol_obj_t iterable) { return all_or_any(iterable, false); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_any_obj, builtin_any);

// sum(iterable, start=0): left to right with the binary add.
static ol_obj_t builtin_sum(size_t n_args, const ol_obj_t *args) {
    ol_obj_t total = n_args == 2 ? args[1] : ol_obj_new_small_int(0);
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(args[0], &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        total = ol_binary_op(OL_BINARY_OP_ADD, total, item);
    }
    return total;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_sum_obj, 1, 2, builtin_sum);

// min and max: a later candidate replaces the best only when its key compares
// strictly better, so among equal keys the first wins.
static ol_obj_t min_max(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs, ol_binary_op_t op) {
    enum { ARG_key, ARG_default };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_key, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_default, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t()},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(0, nullptr, kwargs, 2, allowed, vals);
    ol_obj_t key_fn = vals[ARG_key].u_obj;
    ol_obj_t best = OL_OBJ_NULL, best_key = OL_OBJ_NULL;
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = n_args == 1 ? ol_getiter(args[0], &iter_buf) : OL_OBJ_NULL;
    for (size_t i = 0;; i++) {
        // With several arguments the candidates are the arguments themselves.
        ol_obj_t item = n_args == 1 ? ol_iternext(iter) : i < n_args ? args[i] : OL_OBJ_STOP_ITERATION;
        if (item == OL_OBJ_STOP_ITERATION) {
            break;
        }
        ol_obj_t key = key_fn == ol_const_none ? item : ol_call_function_1(key_fn, item);
        if (best == OL_OBJ_NULL || ol_obj_is_true(ol_binary_op(op, key, best_key))) {
            best = item;
            best_key = key;
        }
    }
    if (best == OL_OBJ_NULL) {
        if (n_args == 1 && vals[ARG_default].u_obj != OL_OBJ_NULL) {
            return vals[ARG_default].u_obj;
        }
        ol_raise_ValueError(OL_ERROR_TEXT("arg is an empty sequence"));
    }
    return best;
}
static ol_obj_t builtin_min(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    return min_max(n_args, args, kwargs, OL_BINARY_OP_LESS);
}
OL_DEFINE_CONST_FUN_OBJ_KW(ol_builtin_min_obj, 1, builtin_min);
static ol_obj_t builtin_max(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    return min_max(n_args, args, kwargs, OL_BINARY_OP_MORE);
}
OL_DEFINE_CONST_FUN_OBJ_KW(ol_builtin_max_obj, 1, builtin_max);

// sorted(iterable, *, key=None, reverse=False): a new list, sorted in place.
static ol_obj_t builtin_sorted(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    if (n_args > 1) {
        ol_raise_TypeError(OL_ERROR_TEXT("must use keyword argument for key function"));
    }
    ol_arg_check_num(n_args, 0, 1, 1, true);
    ol_obj_t list = OL_TYPE_GET_SLOT(&ol_type_list, make_new)(&ol_type_list, 1, 0, args);
    ol_obj_list_sort(1, &list, kwargs);
    return list;
}
OL_DEFINE_CONST_FUN_OBJ_KW(ol_builtin_sorted_obj, 1, builtin_sorted);

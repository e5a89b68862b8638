// filter(function, iterable): the items for which function (or the item
// itself, when function is None) is true.
#include "py/argcheck.h"
#include "py/objiterators.h"
#include "py/runtime.h"

// Lazily filters a source iterator: creation takes exactly two arguments and stores the function
// and an iterator over the second, and each later step pulls items until one passes the test or
// the source runs out.
static ol_obj_t filter_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 2, 2, false);
    ol_obj_t iter = ol_getiter(args[1], nullptr);
    ol_obj_filter_t *o = static_cast<ol_obj_filter_t *>(ol_obj_malloc_helper(sizeof(ol_obj_filter_t), type));
    o->fun = args[0];
    o->iter = iter;
    return ol_obj_from_ptr(o);
}

static ol_obj_t filter_iternext(ol_obj_t self_in) {
    ol_obj_filter_t *self = ol_obj_to_ptr<ol_obj_filter_t>(self_in);
    ol_obj_t item;
    while ((item = ol_iternext(self->iter)) != OL_OBJ_STOP_ITERATION) {
        // With None as the function the item is its own test, so 0, 3 and an empty string yield
        // just 3; the item is returned, not the test's result.
        ol_obj_t test = self->fun == ol_const_none ? item : ol_call_function_1(self->fun, item);
        if (ol_obj_is_true(test)) {
            return item;
        }
    }
    return OL_OBJ_STOP_ITERATION;
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_filter, OL_QSTR_filter, OL_TYPE_FLAG_ITER_NEXT,
                         make_new, filter_make_new,
                         iternext, filter_iternext);

// enumerate(iterable, start=0): (index, item) pairs.
#include "py/argcheck.h"
#include "py/objiterators.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Pairs the items of an underlying iterator with a running integer. Construction parses the
// arguments, obtains the iterator and then allocates the object that keeps it beside the counter.
// Each step pulls one item, pairs it with the current count and then increments the count. With
// start=5, the items a and b come out as (5, a) and (6, b).
static ol_obj_t enumerate_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    enum { ARG_iterable, ARG_start };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_iterable, OL_ARG_OBJ | OL_ARG_REQUIRED, ol_arg_val_t()},
        {OL_QSTR_start, OL_ARG_INT, ol_arg_val_t::of_int(0)},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, vals);
    ol_obj_t iter = ol_getiter(vals[ARG_iterable].u_obj, nullptr);
    ol_obj_enumerate_t *o = static_cast<ol_obj_enumerate_t *>(ol_obj_malloc_helper(sizeof(ol_obj_enumerate_t), type));
    o->iter = iter;
    o->cur = vals[ARG_start].u_int;
    return ol_obj_from_ptr(o);
}

static ol_obj_t enumerate_iternext(ol_obj_t self_in) {
    ol_obj_enumerate_t *self = ol_obj_to_ptr<ol_obj_enumerate_t>(self_in);
    ol_obj_t item = ol_iternext(self->iter);
    // The end is passed on before the counter is touched, so no index is used up.
    if (item == OL_OBJ_STOP_ITERATION) {
        return OL_OBJ_STOP_ITERATION;
    }
    ol_obj_t pair[2] = {ol_obj_new_int(self->cur), item};
    self->cur++;
    return ol_obj_new_tuple(2, pair);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_enumerate, OL_QSTR_enumerate, OL_TYPE_FLAG_ITER_NEXT,
                         make_new, enumerate_make_new,
                         iternext, enumerate_iternext);

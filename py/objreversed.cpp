// reversed(seq): a sequence's items from the last, through len() and
// subscription, unless the object has a __reversed__ method of its own.
#include "py/argcheck.h"
#include "py/objiterators.h"
#include "py/runtime.h"

// Walks a sequence backwards without copying it. If the argument has a __reversed__ method, its
// result is returned in place of a reversed object. Otherwise the length is read once, at
// construction, and reversed_iternext counts down from it, fetching each item by subscription.
static ol_obj_t reversed_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 1, 1, false);
    ol_obj_t dest[2];
    ol_load_method_maybe(args[0], OL_QSTR___reversed__, dest);
    if (dest[0] != OL_OBJ_NULL) {
        return ol_call_method_n_kw(0, 0, dest);
    }
    ol_int_t len = ol_obj_get_int(ol_obj_len(args[0]));
    ol_obj_reversed_t *o = static_cast<ol_obj_reversed_t *>(ol_obj_malloc_helper(sizeof(ol_obj_reversed_t), type));
    o->seq = args[0];
    o->cur_index = len < 0 ? 0 : static_cast<size_t>(len);
    return ol_obj_from_ptr(o);
}

static ol_obj_t reversed_iternext(ol_obj_t self_in) {
    ol_obj_reversed_t *self = ol_obj_to_ptr<ol_obj_reversed_t>(self_in);
    if (self->cur_index == 0) {
        return OL_OBJ_STOP_ITERATION;
    }
    // cur_index is one past the item due next, so it is lowered before use: a length of 3 yields
    // indexes 2, 1 and 0.
    self->cur_index--;
    return ol_obj_subscr(self->seq, ol_obj_new_small_int(static_cast<ol_int_t>(self->cur_index)), OL_OBJ_SENTINEL);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_reversed, OL_QSTR_reversed, OL_TYPE_FLAG_ITER_NEXT,
                         make_new, reversed_make_new,
                         iternext, reversed_iternext);

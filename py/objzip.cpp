// zip(iterable, ...): tuples of one item of each iterable, ending with the
// shortest.
#include "py/argcheck.h"
#include "py/objiterators.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Keeps one iterator per argument behind the object header and fills a fresh tuple from them, in
// argument order, on each step. Items taken before an exhausted iterator is met are lost: zip([1,
// 2], []) consumes the 1 and then ends.
static ol_obj_t zip_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 0xffff, false);
    ol_obj_zip_t *o = static_cast<ol_obj_zip_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_zip_t) + n_args * sizeof(ol_obj_t), type));
    o->n_iters = n_args;
    for (size_t i = 0; i < n_args; i++) {
        o->iters[i] = ol_getiter(args[i], nullptr);
    }
    return ol_obj_from_ptr(o);
}

static ol_obj_t zip_iternext(ol_obj_t self_in) {
    ol_obj_zip_t *self = ol_obj_to_ptr<ol_obj_zip_t>(self_in);
    // With no iterators nothing could signal the end, and empty tuples would come forever.
    if (self->n_iters == 0) {
        return OL_OBJ_STOP_ITERATION;
    }
    ol_obj_t tuple = ol_obj_new_tuple(self->n_iters, nullptr);
    for (size_t i = 0; i < self->n_iters; i++) {
        ol_obj_t next = ol_iternext(self->iters[i]);
        if (next == OL_OBJ_STOP_ITERATION) {
            // The tuple has not left this function, and with at least one item it is not the
            // shared empty constant.
            ol_obj_tuple_del(tuple);
            return OL_OBJ_STOP_ITERATION;
        }
        ol_obj_to_ptr<ol_obj_tuple_t>(tuple)->items[i] = next;
    }
    return tuple;
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_zip, OL_QSTR_zip, OL_TYPE_FLAG_ITER_NEXT,
                         make_new, zip_make_new,
                         iternext, zip_iternext);

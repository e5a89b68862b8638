// map(function, iterable, ...): function applied to one item of each
// iterable at a time, ending with the shortest.
#include "py/argcheck.h"
#include "py/objiterators.h"
#include "py/runtime.h"

static ol_obj_t map_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 2, 0xffff, false);
    size_t n_iters = n_args - 1;
    ol_obj_map_t *o = static_cast<ol_obj_map_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_map_t) + n_iters * sizeof(ol_obj_t), type));
    // The record is made first, so each iterator is held by it as it is made.
    o->n_iters = n_iters;
    o->fun = args[0];
    for (size_t i = 0; i < n_iters; i++) {
        o->iters[i] = ol_getiter(args[i + 1], nullptr);
    }
    return ol_obj_from_ptr(o);
}

static ol_obj_t map_iternext(ol_obj_t self_in) {
    ol_obj_map_t *self = ol_obj_to_ptr<ol_obj_map_t>(self_in);
    ol_obj_t *args = m_new<ol_obj_t>(self->n_iters);
    for (size_t i = 0; i < self->n_iters; i++) {
        ol_obj_t next = ol_iternext(self->iters[i]);
        if (next == OL_OBJ_STOP_ITERATION) {
            m_del(args);
            return OL_OBJ_STOP_ITERATION;
        }
        args[i] = next;
    }
    return ol_call_function_n_kw(self->fun, self->n_iters, 0, args);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_map, OL_QSTR_map, OL_TYPE_FLAG_ITER_NEXT,
                         make_new, map_make_new,
                         iternext, map_iternext);

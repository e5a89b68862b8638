// Polymorphic iterators: iterator records that carry their own next-function.
// The plain one fits the caller's four-word iterator storage and serves the
// list, tuple, set and deque iterators; the one with a finaliser is a heap
// object for iterators that hold resources (a directory listing).
#pragma once

#include "py/obj.h"

extern const ol_obj_type_t ol_type_polymorph_iter;
extern const ol_obj_type_t ol_type_polymorph_iter_with_finaliser;

// Builds {type, iternext, container, position} in iter_buf.
inline ol_obj_t ol_polymorph_iter_init(ol_obj_iter_buf_t *iter_buf, ol_iternext_fun_t iternext,
                                       ol_obj_t container, ol_obj_t position) {
    iter_buf->base.type = &ol_type_polymorph_iter;
    iter_buf->buf[0] = ol_obj_from_word(reinterpret_cast<uintptr_t>(iternext));
    iter_buf->buf[1] = container;
    iter_buf->buf[2] = position;
    return ol_obj_from_ptr(iter_buf);
}

// Users extend this head with their own fields and allocate it with
// ol_obj_malloc_with_finaliser_helper, so that the collector calls finaliser.
struct ol_obj_polymorph_iter_with_finaliser_t {
    ol_obj_base_t base;
    ol_iternext_fun_t iternext;
    ol_fun_1_t finaliser;
};

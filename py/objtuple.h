// Tuples: the items follow the header in one block; one shared empty tuple.
// Named tuples and attribute tuples share the layout and these slot functions.
#pragma once

#include "py/obj.h"

struct ol_obj_tuple_t {
    ol_obj_base_t base;
    size_t len;
    ol_obj_t items[];
};

// A tuple in flash with a fixed item count.
template <size_t N>
struct ol_rom_obj_tuple_t {
    ol_obj_base_t base;
    size_t len;
    ol_rom_obj_t items[N];
};

extern const ol_obj_tuple_t ol_const_empty_tuple_obj;
inline ol_obj_t ol_const_empty_tuple() { return ol_obj_from_ptr(&ol_const_empty_tuple_obj); }

// n = 0 gives the constant; items null leaves null slots for the caller.
ol_obj_t ol_obj_new_tuple(size_t n, const ol_obj_t *items);
// Never raises: null when the heap cannot hold it.
ol_obj_t ol_obj_new_tuple_maybe(size_t n, const ol_obj_t *items);
// The items of any tuple-like object (its type iterates as a tuple).
void ol_obj_tuple_get(ol_obj_t o, size_t *len, ol_obj_t **items);
// Frees an exact tuple that nothing else refers to.
void ol_obj_tuple_del(ol_obj_t o);
// True when the object's type iterates as a tuple: tuple, named and attribute
// tuples.
bool ol_obj_is_tuple_like(ol_obj_t o);

// The slot functions that tuple-like types reuse.
void ol_obj_tuple_print(const ol_print_t *print, ol_obj_t o, ol_print_kind_t kind);
ol_obj_t ol_obj_tuple_unary_op(ol_unary_op_t op, ol_obj_t self_in);
ol_obj_t ol_obj_tuple_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);
ol_obj_t ol_obj_tuple_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value);
ol_obj_t ol_obj_tuple_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf);

// The items of a tuple (or tuple-like type) or list in place; false for
// other objects.
bool ol_obj_tuple_or_list_items(ol_obj_t o, size_t *len, ol_obj_t **items);

// Tuples: the items follow the header in one block; one shared empty tuple.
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

ol_obj_t ol_obj_new_tuple(size_t n, const ol_obj_t *items);
// Never raises: null when the heap cannot hold it.
ol_obj_t ol_obj_new_tuple_maybe(size_t n, const ol_obj_t *items);
void ol_obj_tuple_print(const ol_print_t *print, ol_obj_t o, ol_print_kind_t kind);
// The items of a tuple (or tuple-like type) or list in place; false for
// other objects.
bool ol_obj_tuple_or_list_items(ol_obj_t o, size_t *len, ol_obj_t **items);

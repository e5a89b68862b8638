// Lists: a header with a separately allocated, growable item array. Slots from
// len to alloc - 1 always hold null, so removed items are never kept alive.
#pragma once

#include "py/obj.h"

struct ol_map_t;

struct ol_obj_list_t {
    ol_obj_base_t base;
    size_t alloc;
    size_t len;
    ol_obj_t *items;
};

// items may be null: n null slots for the caller to fill.
ol_obj_t ol_obj_new_list(size_t n, const ol_obj_t *items);
void ol_obj_list_init(ol_obj_list_t *list, size_t n);
ol_obj_t ol_obj_list_append(ol_obj_t self_in, ol_obj_t arg);
void ol_obj_list_get(ol_obj_t self_in, size_t *len, ol_obj_t **items);
// Sets len only; the caller keeps it within alloc.
void ol_obj_list_set_len(ol_obj_t self_in, size_t len);
void ol_obj_list_store(ol_obj_t self_in, ol_obj_t index, ol_obj_t value);
// index is already within 0 ... len.
void ol_obj_list_insert(ol_obj_t self_in, size_t index, ol_obj_t item);
ol_obj_t ol_obj_list_remove(ol_obj_t self_in, ol_obj_t value);
ol_obj_t ol_obj_list_clear(ol_obj_t self_in);
// list.sort(*, key=None, reverse=False) with args[0] the list.
ol_obj_t ol_obj_list_sort(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args);

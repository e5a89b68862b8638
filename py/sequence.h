// Helpers that every sequence type shares: slice bounds for the fast paths,
// repetition, lexicographic comparison, and index() and count() over items.
#pragma once

#include "py/obj.h"
#include "py/objslice.h"

// The repetition length item_sz * len; OverflowError when it does not fit.
size_t ol_seq_multiply_len(size_t item_sz, size_t len);
// Writes the block of len items of item_sz bytes `times` times into dest.
void ol_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest);
// Resolves a slice for copying [start, stop) (or backwards down to stop with
// a negative step); true only for step 1.
bool ol_seq_get_fast_slice_indexes(size_t len, ol_obj_t slice, ol_bound_slice_t *bound);
// The number of items a bound slice (adjusted as above) selects.
ol_int_t ol_seq_slice_len(const ol_bound_slice_t *bound);
// A new list of the items that a bound slice selects.
ol_obj_t ol_seq_extract_slice(const ol_obj_t *items, const ol_bound_slice_t *bound);
// The five comparison operators over two byte strings or two item runs.
bool ol_seq_cmp_bytes(ol_binary_op_t op, const byte *data1, size_t len1, const byte *data2, size_t len2);
bool ol_seq_cmp_objs(ol_binary_op_t op, const ol_obj_t *items1, size_t len1, const ol_obj_t *items2, size_t len2);
// index(value[, start[, end]]) with args = (self, value, ...); count(value).
ol_obj_t ol_seq_index_obj(const ol_obj_t *items, size_t len, size_t n_args, const ol_obj_t *args);
ol_obj_t ol_seq_count_obj(const ol_obj_t *items, size_t len, ol_obj_t value);

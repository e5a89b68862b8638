// Slices: the slice object holds its three bounds unconverted; resolving it
// against a sequence length gives the integer bounds every sequence type uses.
#pragma once

#include "py/obj.h"

struct ol_obj_slice_t {
    ol_obj_base_t base;
    ol_obj_t start;
    ol_obj_t stop;
    ol_obj_t step;
};

// A slice resolved against a length.
struct ol_bound_slice_t {
    ol_int_t start;
    ol_int_t stop;
    ol_int_t step;
};

extern const ol_obj_type_t ol_type_slice;

ol_obj_t ol_obj_new_slice(ol_obj_t start, ol_obj_t stop, ol_obj_t step);
void ol_obj_slice_indices(ol_obj_t self_in, ol_int_t length, ol_bound_slice_t *result);

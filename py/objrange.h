// range objects and their iterator, which lives in the caller's iterator
// storage.
#pragma once

#include "py/obj.h"

struct ol_obj_range_t {
    ol_obj_base_t base;
    ol_int_t start;
    ol_int_t stop;
    ol_int_t step;
};

struct ol_obj_range_it_t {
    ol_obj_base_t base;
    ol_int_t cur;
    ol_int_t stop;
    ol_int_t step;
};

extern const ol_obj_type_t ol_type_range;
extern const ol_obj_type_t ol_type_range_it;

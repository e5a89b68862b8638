// The builtin iterator classes enumerate, filter, map, zip and reversed: each
// is its own iterator (OL_TYPE_FLAG_ITER_NEXT) and lives in its own file.
#pragma once

#include "py/obj.h"

struct ol_obj_enumerate_t {
    ol_obj_base_t base;
    ol_obj_t iter;
    ol_int_t cur;
};

struct ol_obj_filter_t {
    ol_obj_base_t base;
    ol_obj_t fun;  // or None: the items themselves are tested
    ol_obj_t iter;
};

struct ol_obj_map_t {
    ol_obj_base_t base;
    size_t n_iters;
    ol_obj_t fun;
    ol_obj_t iters[];
};

struct ol_obj_zip_t {
    ol_obj_base_t base;
    size_t n_iters;
    ol_obj_t iters[];
};

struct ol_obj_reversed_t {
    ol_obj_base_t base;
    ol_obj_t seq;
    size_t cur_index;
};

extern const ol_obj_type_t ol_type_enumerate;
extern const ol_obj_type_t ol_type_filter;
extern const ol_obj_type_t ol_type_map;
extern const ol_obj_type_t ol_type_zip;
extern const ol_obj_type_t ol_type_reversed;

// set and frozenset: one record and nearly all code in common; the type
// pointer alone says whether the object may change.
#pragma once

#include "py/map.h"
#include "py/obj.h"

struct ol_obj_set_t {
    ol_obj_base_t base;
    ol_set_t set;
};

extern const ol_obj_type_t ol_type_set;
extern const ol_obj_type_t ol_type_frozenset;

// A set of n items.
ol_obj_t ol_obj_new_set(size_t n, ol_obj_t *items);
void ol_obj_set_store(ol_obj_t self_in, ol_obj_t item);

// Lists: a header with a separately allocated, growable item array.
#pragma once

#include "py/obj.h"

struct ol_obj_list_t {
    ol_obj_base_t base;
    size_t alloc;
    size_t len;
    ol_obj_t *items;
};

ol_obj_t ol_obj_new_list(size_t n, const ol_obj_t *items);
ol_obj_t ol_obj_list_append(ol_obj_t self_in, ol_obj_t arg);

// Attribute tuples: a tuple whose items can also be read by field name. The
// item array is followed by a pointer to the n interned-string field names;
// everything else is the tuple's own behaviour.
#pragma once

#include "py/objtuple.h"

extern const ol_obj_type_t ol_type_attrtuple;

template <size_t N>
struct ol_rom_obj_attrtuple_t {
    ol_obj_base_t base;
    size_t len;
    ol_rom_obj_t items[N];
    const uint16_t *fields;
};

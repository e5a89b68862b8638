// Enumeration members: constant objects that carry their value and name and
// print as module.Class.MEMBER; code compares them by identity.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/objdict.h"

struct vl_enum_obj_t {
    ol_obj_base_t base;
    int16_t value;
    uint16_t name;  // interned member name
};

// Prints "%q.%q.%q": module, the member's class, the member.
void vl_enum_print_in(const ol_print_t *print, qstr module, ol_obj_t member);
// The member of the class's locals whose value is value, or None.
ol_obj_t vl_enum_find(const ol_obj_dict_t *locals, int value);

#define VL_ENUM_MEMBER(type, value, name) {{&(type)}, (value), (name)}

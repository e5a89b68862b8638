// Constant property records for native classes: a getter, and optionally a
// setter, as function objects in read-only memory.
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

struct vl_rom_property_t {
    ol_obj_base_t base;
    ol_rom_obj_t proxy[3];  // getter, setter, deleter (None where absent)
};
static_assert(sizeof(vl_rom_property_t) == sizeof(ol_obj_property_t));

#define VL_PROPERTY_GETTER(name, getter)                                                                        \
    constexpr vl_rom_property_t name = {                                                                        \
        {&ol_type_property}, {OL_ROM_PTR(getter), OL_ROM_WORD(ol_const_none), OL_ROM_WORD(ol_const_none)}}
#define VL_PROPERTY_GETSET(name, getter, setter)                                                                \
    constexpr vl_rom_property_t name = {                                                                        \
        {&ol_type_property}, {OL_ROM_PTR(getter), OL_ROM_PTR(setter), OL_ROM_WORD(ol_const_none)}}

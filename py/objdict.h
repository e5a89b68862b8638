// The dict record that other layers build directly: a header and a map. A
// dict's map is a hash table, an OrderedDict's an ordered array, and a dict in
// flash (a module's globals, a class's methods) a fixed ordered table.
#pragma once

#include "py/map.h"
#include "py/obj.h"

struct ol_obj_dict_t {
    ol_obj_base_t base;
    ol_map_t map;
};

extern const ol_obj_type_t ol_type_dict;

// Fixed and ordered, with no table.
extern const ol_obj_dict_t ol_const_empty_dict_obj;
inline ol_obj_t ol_const_empty_dict() { return ol_obj_from_ptr(&ol_const_empty_dict_obj); }

// A constant dict over a constant table of ol_rom_map_elem_t:
//   constexpr ol_rom_map_elem_t foo_locals_table[] = {
//       {OL_ROM_QSTR(OL_QSTR_read), OL_ROM_PTR(&foo_read_obj)},
//   };
//   OL_DEFINE_CONST_DICT(foo_locals_dict, foo_locals_table);
#define OL_DEFINE_CONST_DICT(dict_name, table_name) \
    constexpr ol_obj_dict_t dict_name = {{&ol_type_dict}, ol_map_fixed(table_name)}

// A new dict whose hash table has exactly n slots.
ol_obj_t ol_obj_new_dict(size_t n);
// Stores value under key, keeping an existing equal key; returns the dict.
ol_obj_t ol_obj_dict_store(ol_obj_t self_in, ol_obj_t key, ol_obj_t value);
inline ol_map_t *ol_obj_dict_get_map(ol_obj_t self_in) { return &ol_obj_to_ptr<ol_obj_dict_t>(self_in)->map; }
// Raises TypeError (no message) when the dict's map is constant.
void ol_ensure_not_fixed(const ol_obj_dict_t *dict);

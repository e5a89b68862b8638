// The dict record that other layers build directly: a header and a map. A
// dict's map is a hash table, an OrderedDict's an ordered array, and a dict in
// flash (a module's globals, a class's methods) a fixed ordered table. Also the
// dictionary views and their iterator.
#pragma once

#include "py/map.h"
#include "py/obj.h"

struct ol_obj_dict_t {
    ol_obj_base_t base;
    ol_map_t map;
};

enum ol_dict_view_kind_t : uint8_t {
    OL_DICT_VIEW_ITEMS = 0,
    OL_DICT_VIEW_KEYS = 1,
    OL_DICT_VIEW_VALUES = 2,
};

struct ol_obj_dict_view_t {
    ol_obj_base_t base;
    ol_obj_t dict;
    ol_dict_view_kind_t kind;
};

// Built in the caller's iterator storage.
struct ol_obj_dict_view_it_t {
    ol_obj_base_t base;
    ol_dict_view_kind_t kind;
    ol_obj_t dict;
    size_t cur;
};

extern const ol_obj_type_t ol_type_dict;
extern const ol_obj_type_t ol_type_ordereddict;
extern const ol_obj_type_t ol_type_dict_view;
extern const ol_obj_type_t ol_type_dict_view_it;
extern const qstr ol_dict_view_names[3];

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
void ol_obj_dict_init(ol_obj_dict_t *dict, size_t n);
size_t ol_obj_dict_len(ol_obj_t self_in);
// Raises KeyError with the key when it is absent.
ol_obj_t ol_obj_dict_get(ol_obj_t self_in, ol_obj_t key);
// Stores value under key, keeping an existing equal key; returns the dict.
ol_obj_t ol_obj_dict_store(ol_obj_t self_in, ol_obj_t key, ol_obj_t value);
// Raises KeyError with the key when it is absent; returns the dict.
ol_obj_t ol_obj_dict_delete(ol_obj_t self_in, ol_obj_t key);
// Same type, same table size, slot for slot; never fixed.
ol_obj_t ol_obj_dict_copy(ol_obj_t self_in);
inline ol_map_t *ol_obj_dict_get_map(ol_obj_t self_in) { return &ol_obj_to_ptr<ol_obj_dict_t>(self_in)->map; }
// True for dict, OrderedDict and their subclasses (the dict constructor).
bool ol_obj_is_dict_or_ordereddict(ol_obj_t o);
// Raises TypeError (no message) when the dict's map is constant.
void ol_ensure_not_fixed(const ol_obj_dict_t *dict);
// Every live entry of a map from slot *cur on, or null at the end; *cur is
// left after the entry.
ol_map_elem_t *ol_obj_dict_iter_next(const ol_map_t *map, size_t *cur);

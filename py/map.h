// Maps and sets: the key/value table behind dicts, namespaces and keyword
// arguments, either an open-addressing hash table or an array kept in insertion
// order, plus the constant ordered tables in flash; and the hash set of objects.
// Iteration is slot order, so the table sizes, probe and delete rules are part of
// what programs see.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// A key of OL_OBJ_NULL marks an empty slot, OL_OBJ_SENTINEL a deleted one.
struct ol_map_elem_t {
    ol_obj_t key;
    ol_obj_t value;
};

// A constant entry in flash, with the layout of ol_map_elem_t.
struct ol_rom_map_elem_t {
    ol_rom_obj_t key;
    ol_rom_obj_t value;
};
static_assert(sizeof(ol_rom_map_elem_t) == sizeof(ol_map_elem_t));
static_assert(offsetof(ol_rom_map_elem_t, value) == offsetof(ol_map_elem_t, value));

// The words of constant entries: an interned string, a small int, another
// constant word (None, True...) or a pointer to a constant object.
#define OL_ROM_QSTR(q) ol_rom_obj_t(ol_obj_new_qstr(q))
#define OL_ROM_INT(v) ol_rom_obj_t(ol_obj_new_small_int(v))
#define OL_ROM_WORD(o) ol_rom_obj_t(o)
#define OL_ROM_PTR(p) ol_rom_obj_t(static_cast<const void *>(p))

enum ol_map_lookup_kind_t {
    OL_MAP_LOOKUP = 0,
    OL_MAP_LOOKUP_ADD_IF_NOT_FOUND = 1,
    OL_MAP_LOOKUP_REMOVE_IF_FOUND = 2,
    // Sets only: toggles membership.
    OL_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND = 3,
};

struct ol_map_t {
    // Every key ever added was an interned string, so keys compare as words.
    size_t all_keys_are_qstrs : 1;
    // The table is constant (possibly in flash): plain lookups only.
    size_t is_fixed : 1;
    // The table is an array in insertion order, searched linearly.
    size_t is_ordered : 1;
    size_t used : 29;
    size_t alloc;
    // A fixed map's table is constant data; the two views share one word.
    union {
        ol_map_elem_t *table;
        const ol_rom_map_elem_t *rom_table;
    };
};
static_assert(sizeof(ol_map_t) == 12);

// A fixed map over a constant table, for constant initialisers.
constexpr ol_map_t ol_map_fixed(const ol_rom_map_elem_t *table, size_t n) {
    ol_map_t map{};
    map.all_keys_are_qstrs = 1;
    map.is_fixed = 1;
    map.is_ordered = 1;
    map.used = n;
    map.alloc = n;
    map.rom_table = table;
    return map;
}
template <size_t N>
constexpr ol_map_t ol_map_fixed(const ol_rom_map_elem_t (&table)[N]) {
    return ol_map_fixed(table, N);
}

// True for a live entry: neither empty nor deleted.
inline bool ol_map_slot_is_filled(const ol_map_t *map, size_t pos) {
    ol_obj_t key = map->table[pos].key;
    return key != OL_OBJ_NULL && key != OL_OBJ_SENTINEL;
}

// The hash-table size for at least x slots.
size_t ol_get_hash_alloc_greater_or_equal_to(size_t x);

void ol_map_init(ol_map_t *map, size_t n);
void ol_map_init_fixed_table(ol_map_t *map, size_t n, const ol_rom_map_elem_t *table);
void ol_map_deinit(ol_map_t *map);
void ol_map_clear(ol_map_t *map);
// The entry for key, or null. An added entry has value OL_OBJ_NULL for the
// caller to fill. A removed entry's value stays in the returned slot (for an
// ordered map the slot just past the end) and the caller must clear it, so the
// table does not keep the value alive.
ol_map_elem_t *ol_map_lookup(ol_map_t *map, ol_obj_t key, ol_map_lookup_kind_t kind);
void ol_map_rehash(ol_map_t *map);

struct ol_set_t {
    size_t alloc;
    size_t used;
    ol_obj_t *table;
};

inline bool ol_set_slot_is_filled(const ol_set_t *set, size_t pos) {
    ol_obj_t key = set->table[pos];
    return key != OL_OBJ_NULL && key != OL_OBJ_SENTINEL;
}

void ol_set_init(ol_set_t *set, size_t n);
// The stored key (added, found or removed), or OL_OBJ_NULL. Kind bit 0 adds an
// absent key, bit 1 removes a present one.
ol_obj_t ol_set_lookup(ol_set_t *set, ol_obj_t key, ol_map_lookup_kind_t kind);
void ol_set_rehash(ol_set_t *set);
// Removes and returns the live key in the lowest slot, or OL_OBJ_NULL if empty.
ol_obj_t ol_set_remove_first(ol_set_t *set);
void ol_set_clear(ol_set_t *set);

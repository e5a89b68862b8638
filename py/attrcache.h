// The (type, name) cache of attribute and method lookup.
//
// An entry remembers, for one type and one name, which dictionaries the
// lookup visits and where the name sits in each: the slot its probe starts at
// (for the table size seen then) or, in a constant table, its index. Using an
// entry re-reads those slots in the live tables, so assigning, deleting or
// adding a class attribute anywhere (through the class, through an alias of
// its dict, in a base) needs no notice: the next use sees it. What an entry
// cannot check is that its type is the one it was made for, so entries go when
// their type's block dies (py/heapcache.h).
//
// The lookup of run-time classes (their instances, the class itself, super)
// walks the bases; that of built-in types only reads the type's own
// dictionary. The two never share an entry: the type's instance flag keeps
// them apart.
#pragma once

#include "py/map.h"
#include "py/obj.h"

// How one dictionary of a lookup is read again.
enum : uint8_t {
    OL_ATTR_STEP_PROBE,     // a hash table: probe from home, valid for tables of alloc slots
    OL_ATTR_STEP_CONSTANT,  // a table that never changes: the name is at index home, or absent (alloc 0)
};

struct ol_attr_cache_step_t {
    const ol_obj_type_t *type;  // whose dictionary
    const ol_map_t *map;
    uint8_t kind;
    uint8_t alloc;
    uint8_t home;
    uint8_t slot;  // where the probe last found the name
};

// Dictionaries a lookup may visit and still be remembered.
constexpr size_t OL_ATTR_CACHE_STEPS = 3;

struct ol_attr_cache_entry_t {
    const ol_obj_type_t *type;  // null: free
    qstr attr;
    uint8_t hash;          // the name's map hash
    uint8_t member_alloc;  // instances' members of this many slots (0: none seen) ...
    uint8_t member_home;   // ... start the name's probe here
    uint8_t member_slot;   // ... and last found it here
    uint8_t n_steps;       // 0: the class side is not known
    bool complete;         // the steps are the whole lookup: found nowhere means absent
    bool own_table;        // one step, a hash table of the type's own (never empty
                           // again) holding the name, and the name is not __dict__
    ol_attr_cache_step_t steps[OL_ATTR_CACHE_STEPS];
};

constexpr size_t OL_ATTR_CACHE_SIZE = 128;
extern ol_attr_cache_entry_t ol_attr_cache[OL_ATTR_CACHE_SIZE];

// The entry for (type, attr), taken over (emptied) if it held another pair.
ol_attr_cache_entry_t *ol_attr_cache_claim_slow(ol_attr_cache_entry_t *e, const ol_obj_type_t *type, qstr attr);
inline ol_attr_cache_entry_t *ol_attr_cache_claim(const ol_obj_type_t *type, qstr attr) {
    uint32_t h = (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(type)) ^ (attr << 4)) * 2654435761u;
    ol_attr_cache_entry_t *e = &ol_attr_cache[h >> (32 - 7)];
    static_assert(OL_ATTR_CACHE_SIZE == 1u << 7);
    if (e->type == type && e->attr == attr) {
        return e;
    }
    return ol_attr_cache_claim_slow(e, type, attr);
}

// The slot of attr in a hash table of interned-string keys, probed from the
// home the entry keeps for tables of that size; *slot notes where it was
// found. Sets *known false (and returns null) when the table cannot be read
// this way.
inline ol_map_elem_t *ol_attr_cache_probe(const ol_map_t *map, uint8_t hash, uint8_t *alloc_seen, uint8_t *home,
                                          uint8_t *slot, ol_obj_t key, bool *known) {
    size_t alloc = map->alloc;
    if (alloc == 0) {
        *known = true;
        return nullptr;
    }
    // Large tables (their side index) and tables whose keys compare by value
    // are left to the map.
    if (map->is_ordered || !map->all_keys_are_qstrs || alloc >= 128) {
        *known = false;
        return nullptr;
    }
    if (alloc != *alloc_seen) {
        // The slot noted for another size may lie beyond this table.
        *alloc_seen = static_cast<uint8_t>(alloc);
        *home = static_cast<uint8_t>(hash % alloc);
        *slot = *home;
    }
    *known = true;
    ol_map_elem_t *table = map->table;
    size_t pos = *home;
    for (size_t n = alloc; n > 0; n--) {
        ol_obj_t k = table[pos].key;
        if (k == key) {
            *slot = static_cast<uint8_t>(pos);
            return &table[pos];
        }
        if (k == OL_OBJ_NULL) {
            return nullptr;
        }
        if (++pos == alloc) {
            pos = 0;
        }
    }
    return nullptr;
}

// The class side of an entry: true when it answers, with *holder and *elem the
// dictionary entry found (elem null: found nowhere).
bool ol_attr_cache_answer(ol_attr_cache_entry_t *e, const ol_obj_type_t **holder, ol_map_elem_t **elem);
// Records the lookup of a run-time class through its bases, after it ran.
void ol_attr_cache_learn_bases(const ol_obj_type_t *type, qstr attr);
// Records the lookup of a built-in type's own dictionary, after it ran.
void ol_attr_cache_learn_own(const ol_obj_type_t *type, qstr attr);

// The collector's notices (py/heapcache.cpp).
void ol_attr_cache_forget(const void *lo, const void *hi);
void ol_attr_cache_after_sweep();
void ol_attr_cache_reset();

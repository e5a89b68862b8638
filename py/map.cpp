// Maps and sets: open addressing with linear probing over a fixed list of table
// sizes, the ordered array form, and the hash set. Tables are heap blocks owned
// by their map; fixed tables are constant data and are never written or freed.
#include "py/map.h"

#include <cstring>

#include "py/map_index.h"
#include "py/misc.h"
#include "py/runtime.h"
#include "py/state.h"

// Hash tables grow through these sizes; mostly primes, so that keys with evenly
// spaced hashes (small ints) still spread over the slots.
static constexpr uint16_t hash_allocation_sizes[] = {
    0, 2, 4, 6, 8, 10, 12, 17, 23, 29, 37, 47, 59, 73, 97, 127, 167, 223, 293, 389,
    521, 691, 919, 1223, 1627, 2161, 3229, 4831, 7243, 10861, 16273, 24407, 36607, 54907,
};
static_assert(OL_ARRAY_SIZE(hash_allocation_sizes) == 34);

// An ordered map's array grows by this many entries at a time.
constexpr size_t ORDERED_MAP_GROWTH = 4;

size_t ol_get_hash_alloc_greater_or_equal_to(size_t x) {
    for (uint16_t size : hash_allocation_sizes) {
        if (size >= x) {
            return size;
        }
    }
    // Beyond the list, grow by half and keep the size odd.
    return (x + x / 2) | 1;
}

// The one-byte hash of an interned key, inlined here because every global and
// attribute lookup needs it. The names built into the firmware (those of the
// built-in types' methods and attributes, of the builtins, and of many a
// program's own names) are in the two constant pools, found by number alone;
// names made at run time sit in the newest pools.
static inline uint32_t interned_hash(qstr q) {
    if (q < OL_QSTRnumber_of) {
        return q < OL_QSTRnumber_of_static ? ol_qstr_const_pool_static.hashes[q]
                                           : ol_qstr_const_pool.hashes[q - OL_QSTRnumber_of_static];
    }
    const qstr_pool_t *pool = OL_STATE_VM(last_pool);
    while (q < pool->total_prev_len) {
        pool = qstr_pool_prev(pool);
    }
    return pool->hashes[q - pool->total_prev_len];
}

// The hash that places a key: an interned string's stored byte, otherwise the
// unary hash operation, taken as an unsigned 32-bit number so that negative
// hashes start their probe far up the table.
static uint32_t key_hash(ol_obj_t key) {
    if (ol_obj_is_qstr(key)) {
        return interned_hash(ol_obj_qstr_value(key));
    }
    ol_obj_t h = ol_obj_hash(key);
    if (!ol_obj_is_small_int(h)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("unsupported type for %q: '%s'"),
                                static_cast<qstr>(OL_QSTR___hash__), ol_obj_get_type_str(key));
    }
    return static_cast<uint32_t>(ol_obj_small_int_value(h));
}

// Slots the current lookup of a large map has stepped over; a long walk asks
// for a side index. Only the large-map path counts (the probes are templates
// on it), so that the lookups of small maps touch no shared state.
static size_t probe_steps;

static ol_map_elem_t *map_table_new(size_t n) {
    // m_new zero-fills, so every slot starts empty.
    return m_new<ol_map_elem_t>(n);
}

void ol_map_init(ol_map_t *map, size_t n) {
    map->alloc = 0;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
    map->is_ordered = 0;
    map->table = nullptr;
    // Filled in only after the table exists, so a failed allocation leaves an
    // empty map rather than one claiming slots it does not have.
    map->table = map_table_new(n);
    map->alloc = n;
}

void ol_map_init_fixed_table(ol_map_t *map, size_t n, const ol_rom_map_elem_t *table) {
    *map = ol_map_fixed(table, n);
}

void ol_map_deinit(ol_map_t *map) {
    if (!map->is_fixed) {
        m_del(map->table);
    }
    map->used = 0;
    map->alloc = 0;
    map->table = nullptr;
}

void ol_map_clear(ol_map_t *map) {
    ol_map_deinit(map);
    map->all_keys_are_qstrs = 1;
    map->is_fixed = 0;
}

void ol_map_rehash(ol_map_t *map) {
    size_t old_alloc = map->alloc;
    size_t new_alloc = ol_get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    ol_map_elem_t *old_table = map->table;
    ol_map_elem_t *new_table = map_table_new(new_alloc);
    map->alloc = new_alloc;
    map->used = 0;
    map->all_keys_are_qstrs = 1;
    map->table = new_table;
    // old_table is a local that points at its block's head, so it stays alive
    // while the hashing of the keys below allocates.
    for (size_t i = 0; i < old_alloc; i++) {
        ol_obj_t key = old_table[i].key;
        if (key != OL_OBJ_NULL && key != OL_OBJ_SENTINEL) {
            ol_map_lookup(map, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = old_table[i].value;
        }
    }
    // The caller adds its key by the map's own probe after this, so an index
    // that the re-adding built would miss it.
    ol_map_index_drop(map);
    m_del(old_table);
}

static ol_map_elem_t *map_add_at(ol_map_t *map, ol_map_elem_t *slot, ol_obj_t key) {
    map->used++;
    slot->key = key;
    slot->value = OL_OBJ_NULL;
    if (!ol_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
    return slot;
}

// Where a key was last found in an ordered map by word comparison (the method
// tables of the native types, the builtins): a hint taken only while the
// entry it names, inside the map's used entries, still holds the key, which
// is the only entry that can (keys are unique), so no change of the map needs
// to tell it.
namespace {
struct ordered_hint_t {
    const ol_map_t *map;
    ol_obj_t key;
    size_t index;
};
constexpr size_t ORDERED_HINTS = 32;
ordered_hint_t ordered_hints[ORDERED_HINTS];
}  // namespace

static ol_map_elem_t *ordered_lookup(ol_map_t *map, ol_obj_t key, ol_map_lookup_kind_t kind,
                                     bool compare_only_words) {
    if (compare_only_words && kind == OL_MAP_LOOKUP) {
        // Native method tables: a linear word search that runs no Python code.
        // Four keys per step: the builtins table is long and every name that
        // is not a global (an exception class, len, range) is found in it.
        ol_map_elem_t *table = map->table;
        size_t n = map->used;
        ordered_hint_t *hint =
            &ordered_hints[(ol_obj_word(key) ^ (reinterpret_cast<uintptr_t>(map) >> 3)) % ORDERED_HINTS];
        if (hint->map == map && hint->key == key && hint->index < n && table[hint->index].key == key) {
            return &table[hint->index];
        }
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ol_obj_t k0 = table[i].key, k1 = table[i + 1].key, k2 = table[i + 2].key, k3 = table[i + 3].key;
            if (k0 == key || k1 == key || k2 == key || k3 == key) {
                break;
            }
        }
        for (; i < n; i++) {
            if (table[i].key == key) {
                *hint = {map, key, i};
                return &table[i];
            }
        }
        return nullptr;
    }
restart:
    for (size_t i = 0; i < map->used; i++) {
        ol_map_elem_t *table = map->table;
        bool match = table[i].key == key || (!compare_only_words && ol_obj_equal(table[i].key, key));
        if (map->table != table || i >= map->used) {
            // An __eq__ method changed the map under us: start again.
            goto restart;
        }
        if (!match) {
            continue;
        }
        ol_map_elem_t *elem = &table[i];
        if (kind != OL_MAP_LOOKUP_REMOVE_IF_FOUND) {
            return elem;
        }
        // The removed value is handed back in the slot just past the new end,
        // which is free once the tail has moved down.
        ol_obj_t value = elem->value;
        map->used--;
        std::memmove(elem, elem + 1, (map->used - i) * sizeof(ol_map_elem_t));
        elem = &table[map->used];
        elem->key = OL_OBJ_NULL;
        elem->value = value;
        return elem;
    }
    if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    if (map->used == map->alloc) {
        size_t new_alloc = map->alloc + ORDERED_MAP_GROWTH;
        map->table = m_renew(map->table, new_alloc);
        std::memset(&map->table[map->alloc], 0, ORDERED_MAP_GROWTH * sizeof(ol_map_elem_t));
        map->alloc = new_alloc;
    }
    return map_add_at(map, &map->table[map->used], key);
}

// hash % d for a one-byte hash without a division: the quotient is
// (h * ceil(2^24 / d)) >> 24, exact for h < 2^8 and d < 2^16 since the rounding
// error of the reciprocal times h stays below 2^24 / d.
static constexpr uint32_t reciprocal_of(uint32_t d) { return ((uint32_t{1} << 24) + d - 1) / d; }
struct byte_reciprocals_t {
    uint32_t m[256];
};
static constexpr byte_reciprocals_t make_byte_reciprocals() {
    byte_reciprocals_t r{};
    for (uint32_t d = 1; d < 256; d++) {
        r.m[d] = reciprocal_of(d);
    }
    return r;
}
static constexpr byte_reciprocals_t byte_reciprocals = make_byte_reciprocals();
static constexpr bool byte_reciprocals_exact() {
    for (uint32_t d = 1; d < 256; d++) {
        for (uint32_t h = 0; h < 256; h++) {
            if (h - ((h * byte_reciprocals.m[d]) >> 24) * d != h % d) {
                return false;
            }
        }
    }
    return true;
}
static_assert(byte_reciprocals_exact());

static inline size_t byte_hash_mod(uint32_t h, size_t alloc) {
    if (h < alloc) {
        return h;
    }
    return h - ((h * byte_reciprocals.m[alloc]) >> 24) * alloc;
}

// Globals, attributes and keyword arguments: an interned key in a hash table of
// interned keys. Word comparison cannot run Python code, so the table stays put
// and the probe needs none of the general path's restart checks. Returns null
// when the answer needs the general path (a full table on add).
template <bool count_steps>
static inline ol_map_elem_t *qstr_hash_lookup(ol_map_t *map, ol_obj_t key, ol_map_lookup_kind_t kind,
                                              bool *done) {
    size_t alloc = map->alloc;
    ol_map_elem_t *table = map->table;
    size_t start = byte_hash_mod(interned_hash(ol_obj_qstr_value(key)), alloc);
    size_t pos = start;
    ol_map_elem_t *avail = nullptr;
    *done = true;
    for (;;) {
        ol_map_elem_t *slot = &table[pos];
        ol_obj_t k = slot->key;
        if (k == key) {
            return slot;
        }
        if (k == OL_OBJ_NULL) {
            if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            return map_add_at(map, avail != nullptr ? avail : slot, key);
        }
        if (k == OL_OBJ_SENTINEL && avail == nullptr) {
            avail = slot;
        }
        if constexpr (count_steps) {
            probe_steps++;
        }
        if (++pos == alloc) {
            pos = 0;
        }
        if (pos == start) {
            if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            if (avail != nullptr) {
                return map_add_at(map, avail, key);
            }
            *done = false;
            return nullptr;
        }
    }
}

template <bool count_steps>
static ol_map_elem_t *map_lookup_general(ol_map_t *map, ol_obj_t key, ol_map_lookup_kind_t kind);

static ol_map_elem_t *map_lookup_large(ol_map_t *map, ol_obj_t key, ol_map_lookup_kind_t kind);

ol_map_elem_t *ol_map_lookup(ol_map_t *map, ol_obj_t key, ol_map_lookup_kind_t kind) {
    // The common case first, so that it pays for no more than its own probe;
    // fixed and ordered maps, other keys and removal take the general path,
    // and large maps (whose size test shares the empty-table one) their own.
    size_t alloc = map->alloc;
    if (map->all_keys_are_qstrs && !map->is_ordered && !map->is_fixed && alloc - 1 < OL_MAP_INDEX_MIN_ALLOC - 1 &&
        ol_obj_is_qstr(key) && (kind == OL_MAP_LOOKUP || kind == OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
        bool done;
        ol_map_elem_t *slot = qstr_hash_lookup<false>(map, key, kind, &done);
        if (done) {
            return slot;
        }
    }
    if (alloc >= OL_MAP_INDEX_MIN_ALLOC) {
        return map_lookup_large(map, key, kind);
    }
    return map_lookup_general<false>(map, key, kind);
}

// Large hash maps go through their side index when they have one, and count
// their probes when they do not.
__attribute__((noinline)) static ol_map_elem_t *map_lookup_large(ol_map_t *map, ol_obj_t key,
                                                                 ol_map_lookup_kind_t kind) {
    if (map->is_ordered || map->is_fixed) {
        return map_lookup_general<false>(map, key, kind);
    }
    ol_map_index_t *ix = ol_map_index_of(map);
    if (ix != nullptr) {
        bool handled;
        ol_map_elem_t *slot = ol_map_index_lookup(map, ix, key, kind, &handled);
        if (handled) {
            return slot;
        }
    }
    probe_steps = 0;
    const ol_map_elem_t *table = map->table;
    ol_map_elem_t *slot = nullptr;
    bool done = false;
    if (map->all_keys_are_qstrs && ol_obj_is_qstr(key) &&
        (kind == OL_MAP_LOOKUP || kind == OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)) {
        slot = qstr_hash_lookup<true>(map, key, kind, &done);
    }
    if (!done) {
        slot = map_lookup_general<true>(map, key, kind);
    }
    if (map->table != table) {
        // Grown: the re-added keys may have built an index that the key added
        // after them bypassed.
        ol_map_index_drop(map);
    }
    const ol_map_elem_t *looked_up = map->table;
    ol_map_index_note_probe(map, probe_steps, kind == OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    if (map->table != looked_up) {
        // A finaliser run by the index's allocation changed the map: the
        // slot may be stale, so find the (added) key again.
        return ol_map_lookup(map, key, kind);
    }
    return slot;
}

template <bool count_steps>
__attribute__((noinline)) static ol_map_elem_t *map_lookup_general(ol_map_t *map, ol_obj_t key,
                                                                   ol_map_lookup_kind_t kind) {
    // Callers that mutate refuse fixed maps first: their tables are in flash.
    OL_ASSERT(!map->is_fixed || kind == OL_MAP_LOOKUP);
    OL_ASSERT(kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);

    bool compare_only_words = false;
    if (map->all_keys_are_qstrs) {
        if (ol_obj_is_qstr(key)) {
            compare_only_words = true;
        } else if (ol_obj_is_type(key, &ol_type_str)) {
            // A str with the text of an interned key must find it: compare by
            // value, without interning the text just for the lookup.
        } else if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            // Only strings can equal interned-string keys.
            return nullptr;
        } else {
            compare_only_words = true;
        }
    }

    if (map->is_ordered) {
        return ordered_lookup(map, key, kind, compare_only_words);
    }

    uint32_t hash = 0;
    bool hashed = false;
restart:
    if (map->alloc == 0) {
        if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
            return nullptr;
        }
        ol_map_rehash(map);
    }
    if (!hashed) {
        hash = key_hash(key);
        hashed = true;
    }
    size_t start = hash % map->alloc;
    size_t pos = start;
    ol_map_elem_t *table = map->table;
    ol_map_elem_t *avail = nullptr;
    for (;;) {
        ol_map_elem_t *slot = &table[pos];
        if (slot->key == OL_OBJ_NULL) {
            if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            return map_add_at(map, avail != nullptr ? avail : slot, key);
        }
        if (slot->key == OL_OBJ_SENTINEL) {
            if (avail == nullptr) {
                avail = slot;
            }
        } else if (slot->key == key || (!compare_only_words && ol_obj_equal(slot->key, key))) {
            if (map->table != table) {
                // An __eq__ method changed the map under us: the slot is stale.
                goto restart;
            }
            if (kind == OL_MAP_LOOKUP_REMOVE_IF_FOUND) {
                map->used--;
                // A slot before an empty one ends no probe chain, so it can be
                // empty too; otherwise later keys are reached through it.
                slot->key = table[(pos + 1) % map->alloc].key == OL_OBJ_NULL ? OL_OBJ_NULL : OL_OBJ_SENTINEL;
            }
            return slot;
        } else if (map->table != table) {
            goto restart;
        }
        if constexpr (count_steps) {
            probe_steps++;
        }
        if (++pos == map->alloc) {
            pos = 0;
        }
        if (pos == start) {
            if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
                return nullptr;
            }
            if (avail != nullptr) {
                return map_add_at(map, avail, key);
            }
            ol_map_rehash(map);
            goto restart;
        }
    }
}

// ---------------------------------------------------------------------------
// Sets.

void ol_set_init(ol_set_t *set, size_t n) {
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
    set->table = m_new<ol_obj_t>(n);
    set->alloc = n;
}

void ol_set_rehash(ol_set_t *set) {
    size_t old_alloc = set->alloc;
    size_t new_alloc = ol_get_hash_alloc_greater_or_equal_to(old_alloc + 1);
    ol_obj_t *old_table = set->table;
    ol_obj_t *new_table = m_new<ol_obj_t>(new_alloc);
    set->alloc = new_alloc;
    set->used = 0;
    set->table = new_table;
    for (size_t i = 0; i < old_alloc; i++) {
        ol_obj_t key = old_table[i];
        if (key != OL_OBJ_NULL && key != OL_OBJ_SENTINEL) {
            ol_set_lookup(set, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
        }
    }
    m_del(old_table);
}

// Empties slot pos of a set by the same rule as maps.
static void set_remove_at(ol_set_t *set, size_t pos) {
    set->used--;
    set->table[pos] = set->table[(pos + 1) % set->alloc] == OL_OBJ_NULL ? OL_OBJ_NULL : OL_OBJ_SENTINEL;
}

ol_obj_t ol_set_lookup(ol_set_t *set, ol_obj_t key, ol_map_lookup_kind_t kind) {
    bool add = (kind & OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) != 0;
    bool remove = (kind & OL_MAP_LOOKUP_REMOVE_IF_FOUND) != 0;
    uint32_t hash = 0;
    bool hashed = false;
restart:
    if (set->alloc == 0) {
        if (!add) {
            return OL_OBJ_NULL;
        }
        ol_set_rehash(set);
    }
    if (!hashed) {
        hash = key_hash(key);
        hashed = true;
    }
    size_t start = hash % set->alloc;
    size_t pos = start;
    ol_obj_t *table = set->table;
    ol_obj_t *avail = nullptr;
    for (;;) {
        ol_obj_t elem = table[pos];
        if (elem == OL_OBJ_NULL) {
            if (!add) {
                return OL_OBJ_NULL;
            }
            *(avail != nullptr ? avail : &table[pos]) = key;
            set->used++;
            return key;
        }
        if (elem == OL_OBJ_SENTINEL) {
            if (avail == nullptr) {
                avail = &table[pos];
            }
        } else {
            bool equal = ol_obj_equal(elem, key);
            if (set->table != table) {
                goto restart;
            }
            if (equal) {
                if (remove) {
                    set_remove_at(set, pos);
                }
                return elem;
            }
        }
        pos = (pos + 1) % set->alloc;
        if (pos == start) {
            if (!add) {
                return OL_OBJ_NULL;
            }
            if (avail != nullptr) {
                *avail = key;
                set->used++;
                return key;
            }
            ol_set_rehash(set);
            goto restart;
        }
    }
}

ol_obj_t ol_set_remove_first(ol_set_t *set) {
    for (size_t pos = 0; pos < set->alloc; pos++) {
        if (ol_set_slot_is_filled(set, pos)) {
            ol_obj_t elem = set->table[pos];
            set_remove_at(set, pos);
            return elem;
        }
    }
    return OL_OBJ_NULL;
}

void ol_set_clear(ol_set_t *set) {
    m_del(set->table);
    set->alloc = 0;
    set->used = 0;
    set->table = nullptr;
}

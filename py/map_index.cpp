// The side index of large hash maps (see map_index.h). One leaf block per
// index: the header, the entries (linear probing with tombstones) and the
// live-slot bitmap with its summary of full words.
#include "py/map_index.h"

#include <cstring>

#include "py/gc.h"
#include "py/heapcache.h"
#include "py/misc.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/qstr.h"
#include "py/state.h"

struct ol_map_index_t {
    uint32_t alloc;      // slots of the indexed table
    uint32_t n_entries;  // about 1.25 per slot of the table
    uint32_t n_tombs;    // deleted entries
    uint32_t n_words;    // words of the live bitmap
    uint32_t *entries;   // 0 empty, TOMB deleted, else tag << SLOT_BITS | (slot + 1)
    uint32_t *live;      // bit per slot; the bits past alloc are set
    uint32_t *full;      // bit per live word that is all ones
};

namespace {

constexpr uint32_t SLOT_BITS = 20;
constexpr uint32_t SLOT_MASK = (uint32_t{1} << SLOT_BITS) - 1;
constexpr uint32_t TOMB = 0xffffffff;
constexpr size_t MAX_ALLOC = SLOT_MASK - 2;

struct registry_entry_t {
    const ol_map_elem_t *table;  // null: unused
    bool unindexable;            // a key of another type: no index for this table
};

constexpr size_t N_INDEXES = 8;
registry_entry_t registry[N_INDEXES];
// Entries of the registry in use: while none is, the collector's notices and
// the drops on every table growth cost one test.
size_t n_registered;
// Beside the registry so the collector can take them as one root run.
ol_map_index_t *indexes[N_INDEXES];
size_t next_victim;
// Slots walked by long probes of unindexed tables, spent on building indexes.
size_t probe_credit;

constexpr size_t LONG_PROBE = 32;

uint32_t fnv(const byte *data, size_t len) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < len; i++) {
        h = (h ^ data[i]) * 16777619u;
    }
    return h;
}

// The full-width hash of a key whose equality is plain (str by text, small
// ints by value), or false for any other key.
bool full_hash(ol_obj_t key, uint32_t *h) {
    if (ol_obj_is_qstr(key)) {
        size_t len;
        const byte *data = qstr_data(ol_obj_qstr_value(key), &len);
        *h = fnv(data, len);
        return true;
    }
    if (ol_obj_is_type(key, &ol_type_str)) {
        size_t len;
        const byte *data = ol_obj_str_get_data_no_check(key, &len);
        *h = fnv(data, len);
        return true;
    }
    if (ol_obj_is_small_int(key)) {
        uint32_t v = static_cast<uint32_t>(ol_obj_small_int_value(key));
        v ^= v >> 16;
        *h = v * 0x45d9f3bu;
        return true;
    }
    return false;
}

// Equality of two indexable keys, which never runs Python code.
bool same_key(ol_obj_t a, ol_obj_t b) {
    if (a == b) {
        return true;
    }
    if (ol_obj_is_small_int(a) || ol_obj_is_small_int(b) || (ol_obj_is_qstr(a) && ol_obj_is_qstr(b))) {
        return false;
    }
    size_t la, lb;
    const byte *da = ol_obj_str_get_data_no_check(a, &la);
    const byte *db = ol_obj_str_get_data_no_check(b, &lb);
    return la == lb && std::memcmp(da, db, la) == 0;
}

uint32_t tag_of(uint32_t h) { return h >> SLOT_BITS; }
uint32_t start_of(const ol_map_index_t *ix, uint32_t h) { return (h ^ (h >> 15)) % ix->n_entries; }
uint32_t next_entry(const ol_map_index_t *ix, uint32_t pos) { return pos + 1 == ix->n_entries ? 0 : pos + 1; }

bool is_live_key(ol_obj_t k) { return k != OL_OBJ_NULL && k != OL_OBJ_SENTINEL; }

void set_live(ol_map_index_t *ix, size_t slot) {
    uint32_t w = static_cast<uint32_t>(slot / 32);
    ix->live[w] |= uint32_t{1} << (slot % 32);
    if (ix->live[w] == 0xffffffff) {
        ix->full[w / 32] |= uint32_t{1} << (w % 32);
    }
}

void clear_live(ol_map_index_t *ix, size_t slot) {
    uint32_t w = static_cast<uint32_t>(slot / 32);
    ix->live[w] &= ~(uint32_t{1} << (slot % 32));
    ix->full[w / 32] &= ~(uint32_t{1} << (w % 32));
}

// The first slot in [from, to) that holds no live key, or SIZE_MAX. Full
// words of the bitmap are stepped over 32 at a time through the summary.
size_t first_free_in(const ol_map_index_t *ix, size_t from, size_t to) {
    while (from < to) {
        size_t w = from / 32;
        uint32_t free_bits = ~ix->live[w] & (0xffffffffu << (from % 32));
        if (free_bits != 0) {
            size_t slot = w * 32 + static_cast<size_t>(__builtin_ctz(free_bits));
            return slot < to ? slot : SIZE_MAX;
        }
        size_t nw = w + 1;
        for (;;) {
            if (nw >= ix->n_words) {
                return SIZE_MAX;
            }
            uint32_t not_full = ~ix->full[nw / 32] & (0xffffffffu << (nw % 32));
            if (not_full != 0) {
                nw = (nw / 32) * 32 + static_cast<size_t>(__builtin_ctz(not_full));
                break;
            }
            nw = (nw / 32 + 1) * 32;
        }
        from = nw * 32;
    }
    return SIZE_MAX;
}

void insert_entry(ol_map_index_t *ix, uint32_t h, size_t slot) {
    uint32_t pos = start_of(ix, h);
    while (ix->entries[pos] != 0 && ix->entries[pos] != TOMB) {
        pos = next_entry(ix, pos);
    }
    if (ix->entries[pos] == TOMB) {
        ix->n_tombs--;
    }
    ix->entries[pos] = (tag_of(h) << SLOT_BITS) | static_cast<uint32_t>(slot + 1);
}

// The entry position that holds slot, found from the hash of the slot's key.
uint32_t entry_of_slot(const ol_map_index_t *ix, uint32_t h, size_t slot) {
    uint32_t want = (tag_of(h) << SLOT_BITS) | static_cast<uint32_t>(slot + 1);
    uint32_t pos = start_of(ix, h);
    while (ix->entries[pos] != want) {
        OL_ASSERT(ix->entries[pos] != 0);
        pos = next_entry(ix, pos);
    }
    return pos;
}

// Fills the entries and bitmap from the table; false if a key is not indexable.
bool fill(ol_map_index_t *ix, const ol_map_t *map) {
    std::memset(ix->entries, 0, (ix->n_entries + ix->n_words + (ix->n_words + 31) / 32) * sizeof(uint32_t));
    ix->n_tombs = 0;
    for (size_t w = map->alloc / 32; w < ix->n_words; w++) {
        ix->live[w] = map->alloc % 32 != 0 && w == map->alloc / 32 ? 0xffffffffu << (map->alloc % 32) : 0xffffffffu;
        if (ix->live[w] == 0xffffffff) {
            ix->full[w / 32] |= uint32_t{1} << (w % 32);
        }
    }
    for (size_t i = 0; i < map->alloc; i++) {
        ol_obj_t k = map->table[i].key;
        if (!is_live_key(k)) {
            continue;
        }
        uint32_t h;
        if (!full_hash(k, &h)) {
            return false;
        }
        insert_entry(ix, h, i);
        set_live(ix, i);
    }
    return true;
}

int registry_slot(const ol_map_elem_t *table) {
    for (size_t i = 0; i < N_INDEXES; i++) {
        if (registry[i].table == table) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void drop(size_t i, bool free_now) {
    ol_map_index_t *ix = indexes[i];
    if (registry[i].table != nullptr) {
        n_registered--;
    }
    registry[i] = {nullptr, false};
    indexes[i] = nullptr;
    if (free_now && ix != nullptr) {
        m_free(ix);
    }
}

void build(ol_map_t *map, bool may_collect) {
    if (map->alloc > MAX_ALLOC) {
        return;
    }
    // At most 0.8 entries per index slot keeps the linear probes short.
    uint32_t n_entries = static_cast<uint32_t>(map->alloc + map->alloc / 4 + 1);
    uint32_t n_words = static_cast<uint32_t>((map->alloc + 31) / 32);
    size_t bytes = sizeof(ol_map_index_t) + (n_entries + n_words + (n_words + 31) / 32) * sizeof(uint32_t);
    size_t i = next_victim;
    next_victim = (next_victim + 1) % N_INDEXES;
    drop(i, true);
    // Plain lookups never collected before the index existed, and callers
    // may rely on that, so for them the index takes only room the heap has
    // (or can borrow) without a collection. An add may collect anyway (it may
    // grow the table), so it may collect for the index too. Without room the
    // map works unindexed.
    uint16_t auto_collect = OL_STATE_MEM(gc_auto_collect_enabled);
    if (!may_collect) {
        OL_STATE_MEM(gc_auto_collect_enabled) = 0;
    }
    const ol_map_elem_t *table = map->table;
    ol_map_index_t *ix = static_cast<ol_map_index_t *>(gc_alloc(bytes, GC_ALLOC_FLAG_DO_NOT_COLLECT));
    OL_STATE_MEM(gc_auto_collect_enabled) = auto_collect;
    if (ix == nullptr || map->table != table) {
        // No room, or a finaliser run by the collection changed the map.
        m_free(ix);
        return;
    }
    ix->alloc = static_cast<uint32_t>(map->alloc);
    ix->n_entries = n_entries;
    ix->n_words = n_words;
    ix->entries = reinterpret_cast<uint32_t *>(ix + 1);
    ix->live = ix->entries + n_entries;
    ix->full = ix->live + n_words;
    registry[i].table = map->table;
    n_registered++;
    if (fill(ix, map)) {
        indexes[i] = ix;
    } else {
        registry[i].unindexable = true;
        m_free(ix);
    }
}

}  // namespace

ol_map_index_t *ol_map_index_of(const ol_map_t *map) {
    int i = registry_slot(map->table);
    return i < 0 ? nullptr : indexes[i];
}

void ol_map_index_note_probe(ol_map_t *map, size_t steps, bool may_collect) {
    if (steps < LONG_PROBE || map->alloc < OL_MAP_INDEX_MIN_ALLOC || map->is_ordered || map->is_fixed) {
        return;
    }
    if (registry_slot(map->table) >= 0) {
        return;  // indexed, or known to hold keys the index cannot take
    }
    // Build only once the walking has cost as much as building, so a program
    // that touches many large maps in turn pays at most twice its walks.
    probe_credit += steps;
    if (probe_credit >= map->alloc) {
        probe_credit = 0;
        build(map, may_collect);
    }
}

ol_map_elem_t *ol_map_index_lookup(ol_map_t *map, ol_map_index_t *ix, ol_obj_t key, ol_map_lookup_kind_t kind,
                                   bool *handled) {
    uint32_t h;
    *handled = false;
    if (!full_hash(key, &h)) {
        if (kind != OL_MAP_LOOKUP) {
            // A key of another type may come in (or take an equal key out,
            // as 1.0 does 1): the index cannot follow.
            drop(static_cast<size_t>(registry_slot(map->table)), true);
        }
        return nullptr;
    }
    if (map->all_keys_are_qstrs && !ol_obj_is_qstr(key) && !ol_obj_is_type(key, &ol_type_str) &&
        kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        *handled = true;
        return nullptr;  // only strings can equal interned-string keys
    }
    *handled = true;
    ol_map_elem_t *table = map->table;
    uint32_t tag = tag_of(h);
    uint32_t pos = start_of(ix, h);
    for (;;) {
        uint32_t e = ix->entries[pos];
        if (e == 0) {
            break;
        }
        if (e != TOMB && (e >> SLOT_BITS) == tag) {
            size_t slot = (e & SLOT_MASK) - 1;
            if (same_key(table[slot].key, key)) {
                if (kind == OL_MAP_LOOKUP_REMOVE_IF_FOUND) {
                    map->used--;
                    table[slot].key = table[(slot + 1) % map->alloc].key == OL_OBJ_NULL ? OL_OBJ_NULL : OL_OBJ_SENTINEL;
                    ix->entries[pos] = TOMB;
                    clear_live(ix, slot);
                    if (++ix->n_tombs > ix->n_entries / 4) {
                        fill(ix, map);
                    }
                }
                return &table[slot];
            }
        }
        pos = next_entry(ix, pos);
    }
    if (kind != OL_MAP_LOOKUP_ADD_IF_NOT_FOUND) {
        return nullptr;
    }
    // Absent: the map's probe would stop at the first slot from the key's own
    // start that holds no live key (a deleted one is taken before an empty).
    uint32_t own;
    if (ol_obj_is_qstr(key)) {
        own = qstr_hash(ol_obj_qstr_value(key));
    } else {
        ol_obj_t oh = ol_obj_hash(key);
        own = static_cast<uint32_t>(ol_obj_small_int_value(oh));
    }
    size_t start = own % map->alloc;
    size_t slot = first_free_in(ix, start, map->alloc);
    if (slot == SIZE_MAX) {
        slot = first_free_in(ix, 0, start);
    }
    if (slot == SIZE_MAX) {
        *handled = false;  // full: the map's own path grows the table
        return nullptr;
    }
    ol_map_elem_t *elem = &table[slot];
    map->used++;
    elem->key = key;
    elem->value = OL_OBJ_NULL;
    if (!ol_obj_is_qstr(key)) {
        map->all_keys_are_qstrs = 0;
    }
    insert_entry(ix, h, slot);
    set_live(ix, slot);
    return elem;
}

void ol_map_index_slot_clearing(ol_map_t *map, size_t pos) {
    int i = registry_slot(map->table);
    if (i < 0 || indexes[i] == nullptr) {
        return;
    }
    ol_map_index_t *ix = indexes[i];
    uint32_t h;
    full_hash(map->table[pos].key, &h);
    ix->entries[entry_of_slot(ix, h, pos)] = TOMB;
    clear_live(ix, pos);
    if (++ix->n_tombs > ix->n_entries / 4) {
        fill(ix, map);
    }
}

void ol_map_index_drop(ol_map_t *map) {
    if (n_registered == 0) {
        return;
    }
    int i = registry_slot(map->table);
    if (i >= 0) {
        drop(static_cast<size_t>(i), true);
    }
}

void ol_map_index_collect_roots() {
    gc_collect_root(reinterpret_cast<void **>(indexes), N_INDEXES);
}

void ol_map_index_forget(const void *lo, const void *hi) {
    if (n_registered == 0) {
        return;
    }
    for (size_t i = 0; i < N_INDEXES; i++) {
        const void *t = registry[i].table;
        if (t != nullptr && t >= lo && t < hi) {
            drop(i, true);
        }
    }
}

void ol_map_index_reset() {
    for (size_t i = 0; i < N_INDEXES; i++) {
        drop(i, false);
    }
    probe_credit = 0;
}

void ol_map_index_after_sweep() {
    for (size_t i = 0; i < N_INDEXES; i++) {
        if (registry[i].table != nullptr && !gc_ptr_in_use(registry[i].table)) {
            drop(i, false);
        }
    }
}

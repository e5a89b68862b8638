// The side index of large hash maps. A map's own hash of a str is one byte, so
// a map of many str keys forms one long probe run, and finding a key (or the
// first free slot for a new one) walks that run. The index finds both without
// walking it: a second hash table from a full-width hash of the key to its
// slot, and a bitmap of the live slots. Entries still land exactly in the slot
// the map's probing rules give them; the index only finds that slot sooner.
//
// An index is kept for a few tables at a time, keyed by the table's address,
// and only for tables whose keys are all str or small ints. It is built once
// the long probes of such tables have cost as much as building it would, and
// dropped when its table is freed (heapcache.h) or a key of another type
// arrives.
#pragma once

#include "py/map.h"

// Tables smaller than this are probed directly.
constexpr size_t OL_MAP_INDEX_MIN_ALLOC = 128;

struct ol_map_index_t;

// The index of map's table, or null.
ol_map_index_t *ol_map_index_of(const ol_map_t *map);
// Lookup through the index, with ol_map_lookup's meaning for a hash map;
// *handled is false when the key's type needs the map's own probe.
ol_map_elem_t *ol_map_index_lookup(ol_map_t *map, ol_map_index_t *ix, ol_obj_t key, ol_map_lookup_kind_t kind,
                                   bool *handled);
// A probe of `steps` slots ran in map without the index; may_collect says
// whether building an index may collect (it may run finalisers).
void ol_map_index_note_probe(ol_map_t *map, size_t steps, bool may_collect);
// Slot pos of map is about to lose its key by a direct write (not through
// ol_map_lookup).
void ol_map_index_slot_clearing(ol_map_t *map, size_t pos);
// Forgets map's index, if it has one.
void ol_map_index_drop(ol_map_t *map);
// The live index blocks, for the collector.
void ol_map_index_collect_roots();

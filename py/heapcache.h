// Caches that remember heap addresses (where a long text's characters lie, the
// side index of a large map, the types of the attribute lookup cache). The
// collector tells them when blocks die, so that no cache outlives the block it
// describes: a freed block may come back with other contents at the same
// address.
#pragma once

#include <cstddef>

// The bytes [lo, hi) were freed or cut off a block.
void ol_heap_caches_forget(const void *lo, const void *hi);
// A sweep has freed every unreachable block; drop what described them.
void ol_heap_caches_after_sweep();
// A new heap: forget everything.
void ol_heap_caches_reset();

// The str character-index cache and the map side indexes, called from the two
// functions above.
void str_index_cache_forget(const void *lo, const void *hi);
void str_index_cache_after_sweep();
void ol_map_index_forget(const void *lo, const void *hi);
void ol_map_index_after_sweep();
void ol_map_index_reset();

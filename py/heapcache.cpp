// Fans the collector's notices out to the caches that hold heap addresses.
#include "py/heapcache.h"

#include "py/attrcache.h"

#include <cstdint>

void ol_heap_caches_forget(const void *lo, const void *hi) {
    str_index_cache_forget(lo, hi);
    ol_map_index_forget(lo, hi);
    ol_attr_cache_forget(lo, hi);
}

void ol_heap_caches_after_sweep() {
    str_index_cache_after_sweep();
    ol_map_index_after_sweep();
    ol_attr_cache_after_sweep();
}

void ol_heap_caches_reset() {
    str_index_cache_forget(nullptr, reinterpret_cast<const void *>(~uintptr_t{0}));
    ol_map_index_reset();
    ol_attr_cache_reset();
}

// The collected heap: 16-byte blocks in areas, each with its allocation,
// finaliser and collect tables; conservative mark and sweep.
#pragma once

#include "py/misc.h"

// Heap allocation flags.
enum : uint8_t {
    GC_ALLOC_FLAG_HAS_FINALISER = 1,
    GC_ALLOC_FLAG_DO_NOT_COLLECT = 2,
};

void gc_init(void *start, void *end);
void gc_deinit();
bool gc_alloc_possible();
void *gc_alloc(size_t n_bytes, unsigned int alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
size_t gc_nbytes(const void *ptr);
void gc_collect();
void gc_lock();
void gc_unlock();
bool gc_is_locked();

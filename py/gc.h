// The collected heap: 16-byte blocks in areas, each with its allocation,
// finaliser and collect tables; conservative mark and sweep. Only a word that
// addresses the first byte of an allocation keeps it alive: a pointer into the
// middle of an object retains nothing.
#pragma once

#include "py/misc.h"
#include "py/obj.h"

constexpr size_t BYTES_PER_BLOCK = 16;

// Heap allocation flags.
enum : uint8_t {
    GC_ALLOC_FLAG_HAS_FINALISER = 1,
    GC_ALLOC_FLAG_DO_NOT_COLLECT = 2,
};

struct gc_info_t {
    size_t total;     // pool bytes of all areas
    size_t used;      // bytes in head and tail blocks
    size_t free;      // bytes in free blocks
    size_t max_free;  // longest run of free blocks, in blocks
    size_t num_1block;
    size_t num_2block;
    size_t max_block;      // longest allocation, in blocks
    size_t max_new_split;  // largest block the port heap could give a new area
};

void gc_init(void *start, void *end);
void gc_add(void *start, void *end);
void gc_deinit();
bool gc_alloc_possible();
void *gc_alloc(size_t n_bytes, unsigned int alloc_flags);
void gc_free(void *ptr);
void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move);
// Bytes of the allocation that ptr heads (whole blocks), 0 if it heads none.
size_t gc_nbytes(const void *ptr);

// A full collection over every root of the system.
void gc_collect();
// The pieces of a collection; root-marking hooks call gc_collect_root and
// gc_collect_ptr.
void gc_collect_start();
void gc_collect_root(void **ptrs, size_t len);
void gc_collect_ptr(void *ptr);
void gc_collect_end();
void gc_sweep_all();

// Explicit locks nest; while locked nothing is allocated or freed.
void gc_lock();
void gc_unlock();
bool gc_is_locked();
bool gc_ptr_on_heap(const void *ptr);
// ptr lies in an allocated block (head or tail) of some area.
bool gc_ptr_in_use(const void *ptr);
void gc_info(gc_info_t *info);

// Heap size needed for an area holding b blocks, its record included.
constexpr size_t gc_compute_heap_size(size_t b) {
    return ((b + 3) / 4 * 65 + ((b + 3) / 4 * 4 + 7) / 8 * 2 + 68) & ~static_cast<size_t>(15);
}

// Roots outside the interpreter state (gc_collect_port_roots and its kin),
// gathered by gc_collect after the machine stack, are port obligations.
#include "py/port_obligations.h"

// Runs the finaliser (`__del__`) of an unreachable object with a non-null type.
// The collector calls it under a handler with the heap locked. It loads
// `__del__` through the type's attr slot (for instances of classes, the full
// method lookup) and calls what it gets through that object's call slot.
void gc_call_finaliser(ol_obj_t obj);

// Verifies the tables of every area (a failure is a programming error). Runs
// after each collection when VELMORA_GC_CHECK is set.
void gc_check();

#if VELMORA_GC_FAULT_INJECTION
// Lets the next n allocations succeed and makes the one after them fail as if
// the heap were full (no collection, no growth); a negative n cancels.
void gc_fail_alloc_after(int n);
#endif

// Allocation front end of the collected heap: the m_malloc family with its
// raise-on-failure forms and the MemoryError messages.
#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"

// The heap flags for the front end's.
static unsigned gc_flags_of(uint8_t flags) {
    unsigned gc_flags = 0;
    // The sense is inverted: the front end asks for scanning, while the heap flag is set when
    // scanning was not asked for.
    if (!(flags & OL_MALLOC_SCAN)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    if (flags & OL_MALLOC_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    // OL_MALLOC_RAISE has no heap counterpart; m_malloc_helper acts on it itself.
    return gc_flags;
}

// gc_alloc gives null for a zero size, which raises nothing.
void *m_malloc_helper(size_t num_bytes, uint8_t flags) {
    void *p = gc_alloc(num_bytes, gc_flags_of(flags));
    // Without OL_MALLOC_RAISE the caller gets the null and must check for it.
    if (p == nullptr && num_bytes != 0 && (flags & OL_MALLOC_RAISE)) {
        m_malloc_fail(num_bytes);
    }
    return p;
}

// Passes no heap flags, unlike m_malloc_helper with flags of 0, which sets
// GC_ALLOC_FLAG_DO_NOT_COLLECT.
void *m_malloc(size_t n) {
    void *p = gc_alloc(n, 0);
    if (p == nullptr && n != 0) {
        m_malloc_fail(n);
    }
    return p;
}

// Does no clearing of its own; the contents are whatever gc_alloc hands out.
void *m_malloc0(size_t n) { return m_malloc(n); }
void *m_malloc_maybe(size_t n) { return gc_alloc(n, 0); }

void *m_malloc_without_collect(size_t n) {
    void *p = gc_alloc(n, GC_ALLOC_FLAG_DO_NOT_COLLECT);
    if (p == nullptr && n != 0) {
        m_malloc_fail(n);
    }
    return p;
}

void *m_malloc_maybe_without_collect(size_t n) { return gc_alloc(n, GC_ALLOC_FLAG_DO_NOT_COLLECT); }

void *m_realloc_maybe(void *ptr, size_t n, bool allow_move) { return gc_realloc(ptr, n, allow_move); }

// The block may move, so the caller must use the returned pointer. A null result for size 0 is not
// treated as a failure.
void *m_realloc(void *ptr, size_t n) {
    void *p = gc_realloc(ptr, n, true);
    if (p == nullptr && n != 0) {
        m_malloc_fail(n);
    }
    return p;
}

void m_free(void *ptr) { gc_free(ptr); }

void m_malloc_fail(size_t num_bytes) {
    // A locked heap gets its own message, since the requested size is not the cause there.
    if (gc_is_locked()) {
        ol_raise_msg(&ol_type_MemoryError, OL_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    // The cast matches the %u that the variadic call reads.
    ol_raise_msg_varg(&ol_type_MemoryError, OL_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
                      static_cast<unsigned>(num_bytes));
}

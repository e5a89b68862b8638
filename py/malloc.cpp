// Allocation front end of the collected heap: the m_malloc family with its
// raise-on-failure forms and the MemoryError messages.
#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"

void *m_malloc_helper(size_t num_bytes, uint8_t flags) {
    if (num_bytes == 0) {
        return nullptr;
    }
    unsigned gc_flags = 0;
    if (!(flags & OL_MALLOC_SCAN)) {
        gc_flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    if (flags & OL_MALLOC_FINALISER) {
        gc_flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    void *p = gc_alloc(num_bytes, gc_flags);
    if (p == nullptr && (flags & OL_MALLOC_RAISE)) {
        m_malloc_fail(num_bytes);
    }
    return p;
}

void *m_malloc(size_t n) { return m_malloc_helper(n, OL_MALLOC_RAISE | OL_MALLOC_SCAN); }
void *m_malloc0(size_t n) { return m_malloc_helper(n, OL_MALLOC_RAISE | OL_MALLOC_SCAN); }
void *m_malloc_maybe(size_t n) { return m_malloc_helper(n, OL_MALLOC_SCAN); }
void *m_malloc_without_collect(size_t n) { return m_malloc_helper(n, OL_MALLOC_RAISE); }
void *m_malloc_maybe_without_collect(size_t n) { return m_malloc_helper(n, 0); }

void *m_realloc_maybe(void *ptr, size_t n, bool allow_move) { return gc_realloc(ptr, n, allow_move); }

void *m_realloc(void *ptr, size_t n) {
    void *p = gc_realloc(ptr, n, true);
    if (p == nullptr && n != 0) {
        m_malloc_fail(n);
    }
    return p;
}

void m_free(void *ptr) { gc_free(ptr); }

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        ol_raise_msg(&ol_type_MemoryError, OL_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    ol_raise_msg_varg(&ol_type_MemoryError, OL_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
                      static_cast<unsigned>(num_bytes));
}

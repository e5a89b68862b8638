// Allocation front end of the collected heap: the m_malloc family with its
// raise-on-failure forms.
// FIXME: until the collected heap is in place these go to the C library and
// nothing is collected; gc_init and gc_deinit only mark a run active.
#include <cstdlib>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/runtime.h"

static bool heap_active;

void gc_init(void *, void *) { heap_active = true; }
void gc_deinit() { heap_active = false; }
bool gc_alloc_possible() { return heap_active; }
bool gc_is_locked() { return false; }

void *m_malloc_helper(size_t num_bytes, uint8_t flags) {
    if (num_bytes == 0) {
        return nullptr;
    }
    void *p = std::calloc(1, num_bytes);
    if (p == nullptr && (flags & OL_MALLOC_RAISE)) {
        m_malloc_fail(num_bytes);
    }
    return p;
}

void *m_malloc(size_t n) { return m_malloc_helper(n, OL_MALLOC_RAISE | OL_MALLOC_SCAN); }
void *m_malloc0(size_t n) { return m_malloc(n); }
void *m_malloc_maybe(size_t n) { return m_malloc_helper(n, OL_MALLOC_SCAN); }
void *m_malloc_without_collect(size_t n) { return m_malloc_helper(n, OL_MALLOC_RAISE); }
void *m_malloc_maybe_without_collect(size_t n) { return m_malloc_helper(n, 0); }

void *m_realloc_maybe(void *ptr, size_t n, bool allow_move) {
    if (n == 0) {
        std::free(ptr);
        return nullptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    return std::realloc(ptr, n);
}

void *m_realloc(void *ptr, size_t n) {
    void *p = m_realloc_maybe(ptr, n, true);
    if (p == nullptr && n != 0) {
        m_malloc_fail(n);
    }
    return p;
}

void m_free(void *ptr) { std::free(ptr); }

void m_malloc_fail(size_t num_bytes) {
    if (gc_is_locked()) {
        ol_raise_msg(&ol_type_MemoryError, OL_ERROR_TEXT("memory allocation failed, heap is locked"));
    }
    ol_raise_msg_varg(&ol_type_MemoryError, OL_ERROR_TEXT("memory allocation failed, allocating %u bytes"),
                      static_cast<unsigned>(num_bytes));
}

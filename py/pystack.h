// The Python stack: a bump allocator for interpreter frames, released in the
// reverse order of allocation. Its live part is a root of the collector.
// Allocation and release are inline: every byte-code call takes one frame.
#pragma once

#include "py/misc.h"
#include "py/state.h"

// Frames are rounded up to this many bytes.
constexpr size_t OL_PYSTACK_ALIGN = 8;

void ol_pystack_init(void *start, void *end);
[[noreturn]] void ol_pystack_raise_exhausted();

// Raises RuntimeError("pystack exhausted") when n_bytes do not fit.
inline void *ol_pystack_alloc(size_t n_bytes) {
    size_t rounded = (n_bytes + OL_PYSTACK_ALIGN - 1) & ~(OL_PYSTACK_ALIGN - 1);
    byte *cur = OL_STATE_THREAD(pystack_cur);
    // Compared as a size so that a huge request cannot wrap the pointer.
    if (rounded < n_bytes || rounded > static_cast<size_t>(OL_STATE_THREAD(pystack_end) - cur)) {
        ol_pystack_raise_exhausted();
    }
    OL_STATE_THREAD(pystack_cur) = cur + rounded;
    return cur;
}

// Releases ptr and everything allocated after it.
inline void ol_pystack_free(void *ptr) {
    byte *p = static_cast<byte *>(ptr);
    OL_ASSERT(p >= OL_STATE_THREAD(pystack_start) && p <= OL_STATE_THREAD(pystack_cur));
    OL_STATE_THREAD(pystack_cur) = p;
}

size_t ol_pystack_usage();
size_t ol_pystack_limit();

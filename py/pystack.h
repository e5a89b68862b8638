// The Python stack: a bump allocator for interpreter frames, released in the
// reverse order of allocation. Its live part is a root of the collector.
#pragma once

#include "py/misc.h"

// Frames are rounded up to this many bytes.
constexpr size_t OL_PYSTACK_ALIGN = 8;

void ol_pystack_init(void *start, void *end);
// Raises RuntimeError("pystack exhausted") when n_bytes do not fit.
void *ol_pystack_alloc(size_t n_bytes);
// Releases ptr and everything allocated after it.
void ol_pystack_free(void *ptr);
size_t ol_pystack_usage();
size_t ol_pystack_limit();

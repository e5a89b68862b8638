// The Python stack: a bump allocator for frames and packed call arguments,
// released in reverse order of allocation.
#pragma once

#include <cstddef>

void ol_pystack_init(void *start, void *end);
// n_bytes rounded up to a multiple of 8; raises RuntimeError "pystack
// exhausted" when the stack would pass its end.
void *ol_pystack_alloc(size_t n_bytes);
// Frees ptr and everything allocated after it.
void ol_pystack_free(void *ptr);

// The C library arena as the runner and the tests size and inspect it.
#pragma once

#include <cstddef>

// The board's free RAM.
constexpr size_t SIM_LIBC_HEAP_DEFAULT_SIZE = 479328;

// Sets the arena size from its next use on; only while no block is handed
// out (false otherwise). 0 is the default size.
bool sim_libc_heap_set_size(size_t bytes);
size_t sim_libc_heap_get_size();
// Bytes handed out (headers included) and live blocks.
size_t sim_libc_heap_get_used();
size_t sim_libc_heap_get_block_count();
size_t sim_libc_heap_largest_free();
void sim_libc_heap_region(void **start, void **end);

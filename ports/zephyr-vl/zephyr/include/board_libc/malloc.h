// The board's C library allocator, whose arena takes all of the board's free
// RAM. On this host it is a bounded arena of its own, apart from the host
// process's allocator, so that running out of memory happens where it would
// on the board.
#pragma once

#include <cstddef>

namespace board_libc {
void *malloc(size_t size);
void *realloc(void *block, size_t size);
void free(void *block);
}  // namespace board_libc

// The free RAM region of the board (from the end of the firmware's static
// data to the end of RAM), which the C library's arena occupies.
void board_free_ram_region(void **start, void **end);

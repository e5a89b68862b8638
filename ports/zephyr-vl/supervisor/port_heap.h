// Extras of this port's heap for the simulator and its tests: the size of the
// C library arena the port heap lives in (the board's free RAM by default) and
// how much of it is handed out.
#pragma once

#include <cstddef>

#include "supervisor/port_heap.h"

// The free RAM of the board: what the heap may use unless a test says otherwise.
constexpr size_t PORT_HEAP_DEFAULT_SIZE = 479328;

// Sets the arena size used from the next port_heap_init on. Only possible while
// no block is handed out (false otherwise); the current arena is released.
bool port_heap_set_size(size_t bytes);
size_t port_heap_get_size();
// Bytes handed out, headers included, and the number of live blocks.
size_t port_heap_get_used();
size_t port_heap_get_block_count();
// The largest block the arena could still hand out (the port heap's own
// answer is the board's fixed one).
size_t port_heap_get_arena_largest_free();

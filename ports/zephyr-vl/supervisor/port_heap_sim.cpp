// The simulator's extras of the port heap: the C library arena's controls.
#include "ports/zephyr-vl/supervisor/port_heap.h"

#include "ports/zephyr-vl/zephyr/sim/libc_heap_sim.h"

bool port_heap_set_size(size_t bytes) { return sim_libc_heap_set_size(bytes); }
size_t port_heap_get_size() { return sim_libc_heap_get_size(); }
size_t port_heap_get_used() { return sim_libc_heap_get_used(); }
size_t port_heap_get_block_count() { return sim_libc_heap_get_block_count(); }
size_t port_heap_get_arena_largest_free() { return sim_libc_heap_largest_free(); }

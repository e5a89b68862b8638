// The port heap: memory that outlives an interpreter run (heap areas, the
// Python stack, display and USB buffers). The collected heap grows from it and
// asks how large a block it could still get.
#pragma once

#include <cstddef>

void port_heap_init();
// dma_capable is accepted for the board's drivers; every block of this port is.
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *block);
void *port_realloc(void *block, size_t size, bool dma_capable);
// The largest request port_malloc could satisfy now.
size_t port_heap_get_largest_free_size();

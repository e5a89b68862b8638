// The port heap: memory that outlives an interpreter run (heap areas, the
// Python stack, display and USB buffers). The collected heap grows from it and
// asks how large a block it could still get.
#pragma once

#include <cstddef>

// port_malloc, port_free and port_heap_get_largest_free_size.
#include "py/port_obligations.h"

void port_heap_init();
void *port_realloc(void *block, size_t size, bool dma_capable);

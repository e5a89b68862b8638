// The port heap: memory that outlives an interpreter run. On this board the C
// library's allocator already owns all free RAM, so the port heap is that
// allocator, and its largest free block is answered with a fixed 65536.
#include "supervisor/port_heap.h"

#include <board_libc/malloc.h>
#include <zephyr/sys/printk.h>

#include <cstdint>

namespace {

// The region the C library's arena occupies, when it occupies the free RAM.
uintptr_t zephyr_malloc_bottom;
uintptr_t zephyr_malloc_top;
bool heap_ready;

constexpr size_t MIN_REGION = 1024;
constexpr size_t C_LIBRARY_LARGEST_FREE = 65536;

}  // namespace

void port_heap_init() {
    if (heap_ready) {
        return;
    }
    heap_ready = true;
    // Where the C library's arena lies shows in where a block comes from.
    void *probe = board_libc::malloc(32);
    board_libc::free(probe);
    void *start;
    void *end;
    board_free_ram_region(&start, &end);
    uintptr_t bottom = reinterpret_cast<uintptr_t>(start);
    uintptr_t top = reinterpret_cast<uintptr_t>(end);
    if (top - bottom < MIN_REGION) {
        printk("Skipping region because the linker filled it up.\n");
        return;
    }
    uintptr_t p = reinterpret_cast<uintptr_t>(probe);
    if (p >= bottom && p < top) {
        zephyr_malloc_bottom = bottom;
        zephyr_malloc_top = top;
        printk("Skipping region because Zephyr malloc is within bounds\n");
        return;
    }
    // A second allocator over free RAM the C library does not own is never
    // needed on this board; its blocks come from the C library too.
    printk("Init heap at %p - %p with size %d\n", start, end, static_cast<int>(top - bottom));
}

void *port_malloc(size_t size, bool) { return board_libc::malloc(size); }

void port_free(void *block) {
    if (block != nullptr) {
        board_libc::free(block);
    }
}

void *port_realloc(void *block, size_t size, bool dma_capable) {
    if (block == nullptr) {
        return port_malloc(size, dma_capable);
    }
    return board_libc::realloc(block, size);
}

size_t port_heap_get_largest_free_size() { return C_LIBRARY_LARGEST_FREE; }

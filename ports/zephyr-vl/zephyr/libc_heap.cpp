// The board's C library allocator: one bounded arena, as large as the
// board's free RAM, cut into blocks with a 16-byte header that records the
// block's size and its physical predecessor's, so that freeing merges
// neighbours. It serialises itself: the main and the USB threads both use it.
#include <board_libc/malloc.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/libc_heap_sim.h"

using byte = unsigned char;

#if VELMORA_SANITIZE
#include <sanitizer/asan_interface.h>
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Blocks and their payloads start on 16 bytes, the alignment the collected
// heap's areas need.
constexpr size_t ALIGN = 16;
constexpr uint32_t MAGIC_USED = 0x55534544;
constexpr uint32_t MAGIC_FREE = 0x46524545;

struct block_header_t {
    uint32_t size;       // whole block, header included; a multiple of ALIGN
    uint32_t prev_size;  // size of the block just before, 0 for the first
    uint32_t magic;
    uint32_t unused;
};
static_assert(sizeof(block_header_t) == ALIGN);
// The smallest block worth splitting off: a header and one unit of payload.
constexpr size_t MIN_BLOCK = sizeof(block_header_t) + ALIGN;

struct arena_state_t {
    byte *arena;
    size_t arena_size;   // bytes in use as blocks (a multiple of ALIGN)
    size_t wanted_size;  // arena size for the next set-up; 0 = the default
    size_t used;
    size_t blocks;
};
arena_state_t heap;
pthread_mutex_t heap_mutex = PTHREAD_MUTEX_INITIALIZER;
struct guard_t {
    guard_t() { pthread_mutex_lock(&heap_mutex); }
    ~guard_t() { pthread_mutex_unlock(&heap_mutex); }
};

// A pointer that is no block of the arena is a programming error that would
// corrupt it: stop at once.
void check(bool ok) {
    if (!ok) {
        std::fputs("C library heap: bad block\n", stderr);
        std::abort();
    }
}

byte *arena_end() { return heap.arena + heap.arena_size; }

block_header_t *header_of(void *payload) {
    return reinterpret_cast<block_header_t *>(static_cast<byte *>(payload) - sizeof(block_header_t));
}
void *payload_of(block_header_t *b) { return reinterpret_cast<byte *>(b) + sizeof(block_header_t); }
block_header_t *next_of(block_header_t *b) {
    byte *n = reinterpret_cast<byte *>(b) + b->size;
    return n < arena_end() ? reinterpret_cast<block_header_t *>(n) : nullptr;
}
block_header_t *prev_of(block_header_t *b) {
    return b->prev_size ? reinterpret_cast<block_header_t *>(reinterpret_cast<byte *>(b) - b->prev_size) : nullptr;
}

// Headers live inside what may be poisoned payload of a free neighbour, so
// each is made addressable before it is written.
void write_header(block_header_t *b, uint32_t size, uint32_t prev_size, uint32_t magic) {
    ARENA_UNPOISON(b, sizeof(block_header_t));
    b->size = size;
    b->prev_size = prev_size;
    b->magic = magic;
    b->unused = 0;
}

void set_prev_size_of_next(block_header_t *b) {
    block_header_t *n = next_of(b);
    if (n != nullptr) {
        n->prev_size = b->size;
    }
}

void mark_free(block_header_t *b) {
    b->magic = MAGIC_FREE;
    ARENA_POISON(payload_of(b), b->size - sizeof(block_header_t));
}

// Cuts b down to size bytes when the rest is large enough to be a block; the
// rest becomes a free block merged with a free follower.
void split(block_header_t *b, size_t size) {
    if (b->size - size < MIN_BLOCK) {
        return;
    }
    block_header_t *rest = reinterpret_cast<block_header_t *>(reinterpret_cast<byte *>(b) + size);
    write_header(rest, b->size - static_cast<uint32_t>(size), static_cast<uint32_t>(size), MAGIC_FREE);
    b->size = static_cast<uint32_t>(size);
    block_header_t *after = next_of(rest);
    if (after != nullptr && after->magic == MAGIC_FREE) {
        rest->size += after->size;
        ARENA_POISON(after, sizeof(block_header_t));
    }
    set_prev_size_of_next(rest);
    mark_free(rest);
}

// Merges a free block with free neighbours; returns the merged block.
block_header_t *coalesce(block_header_t *b) {
    block_header_t *n = next_of(b);
    if (n != nullptr && n->magic == MAGIC_FREE) {
        b->size += n->size;
        ARENA_POISON(n, sizeof(block_header_t));
    }
    block_header_t *p = prev_of(b);
    if (p != nullptr && p->magic == MAGIC_FREE) {
        p->size += b->size;
        ARENA_POISON(b, sizeof(block_header_t));
        b = p;
    }
    set_prev_size_of_next(b);
    return b;
}

// A freed or resized pointer must be a live block of this arena: anything else
// is a programming error that would corrupt the arena.
block_header_t *checked_header(void *block) {
    byte *p = static_cast<byte *>(block);
    check(heap.arena != nullptr && p >= heap.arena + sizeof(block_header_t) && p < arena_end());
    check(reinterpret_cast<uintptr_t>(p) % ALIGN == 0);
    block_header_t *b = header_of(block);
    check(b->magic == MAGIC_USED);
    return b;
}

size_t block_size_for(size_t size) {
    if (size == 0) {
        size = 1;
    }
    if (size > heap.arena_size) {
        return 0;
    }
    return (size + ALIGN - 1) / ALIGN * ALIGN + sizeof(block_header_t);
}

void arena_init() {
    if (heap.arena != nullptr) {
        return;
    }
    size_t size = heap.wanted_size ? heap.wanted_size : SIM_LIBC_HEAP_DEFAULT_SIZE;
    size = size / ALIGN * ALIGN;
    if (size < MIN_BLOCK) {
        size = MIN_BLOCK;
    }
    heap.arena = static_cast<byte *>(std::aligned_alloc(ALIGN, size));
    if (heap.arena == nullptr) {
        std::abort();
    }
    heap.arena_size = size;
    heap.used = 0;
    heap.blocks = 0;
    block_header_t *first = reinterpret_cast<block_header_t *>(heap.arena);
    write_header(first, static_cast<uint32_t>(size), 0, MAGIC_FREE);
    mark_free(first);
}

}  // namespace

bool sim_libc_heap_set_size(size_t bytes) {
    guard_t g;
    if (heap.blocks != 0) {
        return false;
    }
    if (heap.arena != nullptr) {
        ARENA_UNPOISON(heap.arena, heap.arena_size);
        std::free(heap.arena);
        heap.arena = nullptr;
    }
    heap.wanted_size = bytes;
    return true;
}

size_t sim_libc_heap_get_size() {
    guard_t g;
    arena_init();
    return heap.arena_size;
}

size_t sim_libc_heap_get_used() {
    guard_t g;
    return heap.used;
}

size_t sim_libc_heap_get_block_count() {
    guard_t g;
    return heap.blocks;
}

void sim_libc_heap_region(void **start, void **end) {
    guard_t g;
    arena_init();
    *start = heap.arena;
    *end = arena_end();
}

namespace {

void *arena_malloc(size_t size) {
    arena_init();
    size_t need = block_size_for(size);
    if (need == 0) {
        return nullptr;
    }
    for (block_header_t *b = reinterpret_cast<block_header_t *>(heap.arena); b != nullptr; b = next_of(b)) {
        if (b->magic != MAGIC_FREE || b->size < need) {
            continue;
        }
        split(b, need);
        b->magic = MAGIC_USED;
        ARENA_UNPOISON(payload_of(b), b->size - sizeof(block_header_t));
        heap.used += b->size;
        heap.blocks++;
        return payload_of(b);
    }
    return nullptr;
}

void arena_free(void *block) {
    if (block == nullptr) {
        return;
    }
    block_header_t *b = checked_header(block);
    heap.used -= b->size;
    heap.blocks--;
    mark_free(b);
    coalesce(b);
}

}  // namespace

void *board_libc::malloc(size_t size) {
    guard_t g;
    return arena_malloc(size);
}

void board_libc::free(void *block) {
    guard_t g;
    arena_free(block);
}

void *board_libc::realloc(void *block, size_t size) {
    guard_t g;
    if (block == nullptr) {
        return arena_malloc(size);
    }
    block_header_t *b = checked_header(block);
    size_t need = block_size_for(size);
    if (need == 0) {
        return nullptr;
    }
    size_t old_size = b->size;
    if (need <= b->size) {
        split(b, need);
        heap.used -= old_size - b->size;
        return block;
    }
    block_header_t *n = next_of(b);
    if (n != nullptr && n->magic == MAGIC_FREE && b->size + n->size >= need) {
        ARENA_UNPOISON(n, n->size);
        b->size += n->size;
        set_prev_size_of_next(b);
        split(b, need);
        heap.used += b->size - old_size;
        return block;
    }
    void *moved = arena_malloc(size);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, block, old_size - sizeof(block_header_t));
    arena_free(block);
    return moved;
}

size_t sim_libc_heap_largest_free() {
    guard_t g;
    arena_init();
    size_t largest = 0;
    for (block_header_t *b = reinterpret_cast<block_header_t *>(heap.arena); b != nullptr; b = next_of(b)) {
        if (b->magic == MAGIC_FREE && b->size - sizeof(block_header_t) > largest) {
            largest = b->size - sizeof(block_header_t);
        }
    }
    return largest;
}

void board_free_ram_region(void **start, void **end) { sim_libc_heap_region(start, end); }

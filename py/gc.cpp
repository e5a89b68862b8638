// The collected heap: area set-up, first-fit allocation with its search hints,
// growth by areas borrowed from the port heap, free and resize, and the mark,
// finalise and sweep phases of a collection. The roots are gathered elsewhere
// (gc_collect); this file only knows the tables.
//
// Invariants: below 4 x gc_last_free_atb_index every block of an area is in
// use; no block above gc_last_used_block is; the mark state exists only while
// a collection runs.
#include "py/gc.h"

#include <algorithm>
#include <cstring>

#include "py/gc_tables.h"
#include "py/heapcache.h"

#include "py/nlr.h"
#include "py/print.h"
#include "py/state.h"
#include "py/port_obligations.h"

#if VELMORA_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

static_assert(sizeof(ol_state_mem_area_t) == 36, "an added area's record sits in its first bytes");

namespace {

using namespace gc_tables;

// Each allocation-table byte costs itself, half a byte in each bit table and
// the 64 pool bytes of its four blocks.
constexpr size_t BITS_PER_ATB_BYTE_WITH_POOL = 528;

// In the sanitizer build freed blocks are poisoned until they are allocated
// again, so that reading or writing memory the collector has taken back (a
// stale pointer into a reallocated buffer) is reported where it happens.
#if VELMORA_SANITIZE
inline void gc_poison(void *p, size_t n) { ASAN_POISON_MEMORY_REGION(p, n); }
inline void gc_unpoison(void *p, size_t n) { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#else
inline void gc_poison(void *, size_t) {}
inline void gc_unpoison(void *, size_t) {}
#endif

constexpr uint16_t LOCK_COLLECTING = 1;
constexpr uint16_t LOCK_STEP = 2;

uint16_t &lock_depth() { return OL_STATE_THREAD(gc_lock_depth); }
bool collecting() { return lock_depth() & LOCK_COLLECTING; }
ol_state_mem_area_t *first_area() { return &OL_STATE_MEM(area); }

size_t area_blocks(const ol_state_mem_area_t *a) { return a->gc_alloc_table_byte_len * BLOCKS_PER_ATB; }

block_state_t atb_get(const ol_state_mem_area_t *a, size_t block) {
    return static_cast<block_state_t>((a->gc_alloc_table_start[block / BLOCKS_PER_ATB] >> (2 * (block % BLOCKS_PER_ATB))) & 3);
}
void atb_set(ol_state_mem_area_t *a, size_t block, block_state_t state) {
    byte &b = a->gc_alloc_table_start[block / BLOCKS_PER_ATB];
    unsigned shift = 2 * (block % BLOCKS_PER_ATB);
    b = static_cast<byte>((b & ~(3u << shift)) | (static_cast<unsigned>(state) << shift));
}

bool bit_get(const byte *table, size_t block) { return (table[block / BLOCKS_PER_FTB] >> (block % BLOCKS_PER_FTB)) & 1; }
void bit_set(byte *table, size_t block) { table[block / BLOCKS_PER_FTB] |= static_cast<byte>(1u << (block % BLOCKS_PER_FTB)); }
void bit_clear(byte *table, size_t block) { table[block / BLOCKS_PER_FTB] &= static_cast<byte>(~(1u << (block % BLOCKS_PER_FTB))); }

byte *block_ptr(const ol_state_mem_area_t *a, size_t block) { return a->gc_pool_start + block * BYTES_PER_BLOCK; }

// Blocks [first, first + count) of free blocks become one allocation: a head
// and its tails. Whole bytes of tails are written at once.
void atb_allocate(ol_state_mem_area_t *a, size_t first, size_t count) {
    byte *atb = a->gc_alloc_table_start;
    atb[first / BLOCKS_PER_ATB] |= static_cast<byte>(AT_HEAD << (2 * (first % BLOCKS_PER_ATB)));
    size_t b = first + 1;
    size_t end = first + count;
    for (; b < end && b % BLOCKS_PER_ATB != 0; b++) {
        atb[b / BLOCKS_PER_ATB] |= static_cast<byte>(AT_TAIL << (2 * (b % BLOCKS_PER_ATB)));
    }
    size_t whole = (end - b) / BLOCKS_PER_ATB;
    if (whole != 0) {
        std::memset(atb + b / BLOCKS_PER_ATB, TAILS_BYTE, whole);
        b += whole * BLOCKS_PER_ATB;
    }
    for (; b < end; b++) {
        atb[b / BLOCKS_PER_ATB] |= static_cast<byte>(AT_TAIL << (2 * (b % BLOCKS_PER_ATB)));
    }
}

// Blocks [first, first + count) become free.
void atb_release(ol_state_mem_area_t *a, size_t first, size_t count) {
    byte *atb = a->gc_alloc_table_start;
    size_t b = first;
    size_t end = first + count;
    for (; b < end && b % BLOCKS_PER_ATB != 0; b++) {
        atb[b / BLOCKS_PER_ATB] &= static_cast<byte>(~(3u << (2 * (b % BLOCKS_PER_ATB))));
    }
    size_t whole = (end - b) / BLOCKS_PER_ATB;
    if (whole != 0) {
        std::memset(atb + b / BLOCKS_PER_ATB, 0, whole);
        b += whole * BLOCKS_PER_ATB;
    }
    for (; b < end; b++) {
        atb[b / BLOCKS_PER_ATB] &= static_cast<byte>(~(3u << (2 * (b % BLOCKS_PER_ATB))));
    }
    gc_poison(block_ptr(a, first), count * BYTES_PER_BLOCK);
}

// The span of addresses the pools of all areas lie in, [heap_lo, heap_lo +
// heap_span): most words a collection looks at fail this one test. Empty
// while there is no heap.
uintptr_t heap_lo;
uintptr_t heap_span;

// The areas' pools as a small table, largest first (the heap doubles as it
// grows, so the last areas hold most blocks): finding the area of an address
// reads no area record. Areas beyond the table are found in the list.
constexpr size_t AREA_TABLE_SIZE = 16;
struct area_range_t {
    uintptr_t start;
    size_t len;
    ol_state_mem_area_t *area;
};
area_range_t area_table[AREA_TABLE_SIZE];
// The entry of the area found last: neighbouring objects mostly share an area.
area_range_t last_area_found;
size_t area_table_len;
bool area_table_complete;

void update_heap_bounds() {
    uintptr_t lo = UINTPTR_MAX;
    uintptr_t hi = 0;
    area_table_len = 0;
    area_table_complete = true;
    if (OL_STATE_MEM(gc_last_free_area) != nullptr) {
        for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
            if (a->gc_pool_end <= a->gc_pool_start) {
                continue;
            }
            uintptr_t start = reinterpret_cast<uintptr_t>(a->gc_pool_start);
            size_t len = static_cast<size_t>(a->gc_pool_end - a->gc_pool_start);
            lo = std::min(lo, start);
            hi = std::max(hi, start + len);
            if (area_table_len == AREA_TABLE_SIZE) {
                area_table_complete = false;
                continue;
            }
            size_t i = area_table_len++;
            for (; i > 0 && area_table[i - 1].len < len; i--) {
                area_table[i] = area_table[i - 1];
            }
            area_table[i] = {start, len, a};
        }
    }
    heap_lo = lo < hi ? lo : 0;
    heap_span = lo < hi ? hi - lo : 0;
    last_area_found = {};
}

bool in_heap_bounds(uintptr_t p) { return p - heap_lo < heap_span; }

// The area whose pool holds p, or null.
inline ol_state_mem_area_t *area_of(uintptr_t p) {
    if (!in_heap_bounds(p)) {
        return nullptr;
    }
    if (p - last_area_found.start < last_area_found.len) {
        return last_area_found.area;
    }
    for (size_t i = 0; i < area_table_len; i++) {
        if (p - area_table[i].start < area_table[i].len) {
            last_area_found = area_table[i];
            return area_table[i].area;
        }
    }
    if (!area_table_complete) {
        for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
            if (p >= reinterpret_cast<uintptr_t>(a->gc_pool_start) && p < reinterpret_cast<uintptr_t>(a->gc_pool_end)) {
                return a;
            }
        }
    }
    return nullptr;
}

// The area and block a 16-byte aligned pool address falls on, or false.
bool find_block(const void *ptr, ol_state_mem_area_t **area, size_t *block) {
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    if (p % BYTES_PER_BLOCK != 0) {
        return false;
    }
    ol_state_mem_area_t *a = area_of(p);
    if (a == nullptr) {
        return false;
    }
    *area = a;
    *block = (p - reinterpret_cast<uintptr_t>(a->gc_pool_start)) / BYTES_PER_BLOCK;
    return true;
}

// Blocks of the allocation whose head is `block`: the head and the tails
// after it. The word holding the head answers for allocations of up to a
// dozen blocks; longer ones go on a word, then a byte, of tails at a time.
inline __attribute__((always_inline)) size_t extent(const ol_state_mem_area_t *a, size_t block) {
    const byte *atb = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    size_t i = block / BLOCKS_PER_ATB;
    if (i + 4 > len) {
        size_t b = block + 1;
        while (b < area_blocks(a) && ((atb[b / BLOCKS_PER_ATB] >> (2 * (b % BLOCKS_PER_ATB))) & 3) == AT_TAIL) {
            b++;
        }
        return b - block;
    }
    // The fields after the head, tails turned to zero; the bits shifted in
    // at the top turn non-zero and end the count.
    unsigned k = block % BLOCKS_PER_ATB;
    uint32_t t = (load_word(atb + i) >> (2 * k + 2)) ^ ALL_TAILS;
    unsigned tails = static_cast<unsigned>(__builtin_ctz(t)) / 2;
    if (tails < 4 * BLOCKS_PER_ATB - 1 - k) {
        return tails + 1;
    }
    i += 4;
    while (i + 4 <= len && load_word(atb + i) == ALL_TAILS) {
        i += 4;
    }
    while (i < len && atb[i] == TAILS_BYTE) {
        i++;
    }
    size_t b = i * BLOCKS_PER_ATB;
    if (i < len) {
        for (unsigned bits = atb[i]; (bits & 3) == AT_TAIL; bits >>= 2) {
            b++;
        }
    }
    return b - block;
}

void setup_area(ol_state_mem_area_t *area, byte *start, byte *end) {
    end = reinterpret_cast<byte *>(reinterpret_cast<uintptr_t>(end) & ~static_cast<uintptr_t>(BYTES_PER_BLOCK - 1));
    size_t len = end > start ? static_cast<size_t>(end - start) : 0;
    size_t atb = len > 1 ? (len - 1) * 8 / BITS_PER_ATB_BYTE_WITH_POOL : 0;
    // The bit tables round up to whole bytes, so for some lengths the formula
    // leaves them one byte short of the pool; such an area gives up a byte.
    auto tables_end = [&](size_t a) { return start + a + 1 + 2 * ((a * BLOCKS_PER_ATB + 7) / 8); };
    while (atb > 0 && tables_end(atb) > end - atb * BLOCKS_PER_ATB * BYTES_PER_BLOCK) {
        atb--;
    }
    size_t bit_table_len = (atb * BLOCKS_PER_ATB + 7) / 8;
    area->next = nullptr;
    area->gc_alloc_table_start = start;
    area->gc_alloc_table_byte_len = atb;
    area->gc_finaliser_table_start = start + atb + 1;
    area->gc_collect_table_start = area->gc_finaliser_table_start + bit_table_len;
    area->gc_pool_end = end;
    area->gc_pool_start = end - atb * BLOCKS_PER_ATB * BYTES_PER_BLOCK;
    area->gc_last_free_atb_index = 0;
    area->gc_last_used_block = 0;
    if (atb > 0) {
        std::memset(start, 0, static_cast<size_t>(tables_end(atb) - start));
    }
}

#if VELMORA_GC_FAULT_INJECTION
int fail_after = -1;
#endif

// Search hints for multi-block allocations, kept beside the area records
// (whose layout is fixed): per area and per run length 2..16 (the last class
// also serving longer runs), a block before which no free run of at least
// that length starts. A search starts there instead of at the front of the
// area, which in a long-running program is full of short holes; the run it
// finds is still the first fit. A free lowers the hints of the lengths the
// run it joins now reaches, sweeps recompute them.
constexpr size_t HINT_CLASSES = 16;
constexpr size_t HINT_AREAS = 8;
constexpr size_t BACK_WALK_LIMIT = 64;

// Longer requests keep a few (length, block) pairs of their own: no free run
// of at least that length starts before that block.
constexpr size_t LONG_HINTS = 4;

struct multi_hint_t {
    const ol_state_mem_area_t *area;  // null: unused
    size_t no_run_before[HINT_CLASSES];
    size_t long_len[LONG_HINTS];  // 0: unused
    size_t long_no_run_before[LONG_HINTS];
    size_t long_next;
};
multi_hint_t multi_hints[HINT_AREAS];

size_t hint_class(size_t n) { return (n > HINT_CLASSES + 1 ? HINT_CLASSES + 1 : n) - 2; }
size_t hint_class_min(size_t c) { return c + 2; }

multi_hint_t *last_hints;  // the entry found last: most searches are in one area

multi_hint_t *hints_of(const ol_state_mem_area_t *a, bool create) {
    if (last_hints != nullptr && last_hints->area == a) {
        return last_hints;
    }
    multi_hint_t *unused = nullptr;
    for (multi_hint_t &h : multi_hints) {
        if (h.area == a) {
            last_hints = &h;
            return &h;
        }
        if (h.area == nullptr && unused == nullptr) {
            unused = &h;
        }
    }
    if (!create || unused == nullptr) {
        return nullptr;
    }
    *unused = {};
    unused->area = a;
    last_hints = unused;
    return unused;
}

// Where a search for n blocks may start: no run of n or more starts before.
size_t hint_start(const multi_hint_t *h, size_t n) {
    size_t from = h->no_run_before[hint_class(n)];
    if (n <= HINT_CLASSES) {
        return from;
    }
    for (size_t i = 0; i < LONG_HINTS; i++) {
        if (h->long_len[i] != 0 && h->long_len[i] <= n && h->long_no_run_before[i] > from) {
            from = h->long_no_run_before[i];
        }
    }
    return from;
}

// After a search for n blocks from a valid start: no run of n or more starts
// before `at` (past the run found, which the caller allocates, or the end of
// the area).
void raise_hints(multi_hint_t *h, size_t n, size_t at) {
    // Only the request's own class: the longer ones are left to their own
    // searches and the sweep, so that an allocation pays one store.
    size_t c = hint_class(n);
    if (hint_class_min(c) >= n && h->no_run_before[c] < at) {
        h->no_run_before[c] = at;
    }
    if (n <= HINT_CLASSES) {
        return;
    }
    size_t slot = h->long_next;
    for (size_t i = 0; i < LONG_HINTS; i++) {
        if (h->long_len[i] == n) {
            slot = i;
        }
    }
    if (slot == h->long_next) {
        h->long_next = (h->long_next + 1) % LONG_HINTS;
    }
    h->long_len[slot] = n;
    h->long_no_run_before[slot] = at;
}

// Blocks [first, first + count) became free. The free run they now belong to
// starts at or after `start` and is `run` blocks long (SIZE_MAX: long enough
// for every hint); the hints of the lengths it reaches come down to its start.
// A run of one block reaches none, so freeing a block between used ones costs
// two table reads.
void lower_hints(ol_state_mem_area_t *a, size_t first, size_t count) {
    size_t start = first;
    size_t end = first + count;
    if (count == 1) {
        bool before_free = start > 0 && atb_get(a, start - 1) == AT_FREE;
        bool after_free = end < area_blocks(a) && atb_get(a, end) == AT_FREE;
        if (!before_free && !after_free) {
            return;
        }
    }
    multi_hint_t *h = hints_of(a, false);
    if (h == nullptr) {
        return;
    }
    size_t run = SIZE_MAX;
    bool start_found = true;
    for (size_t walked = 0; start > 0 && atb_get(a, start - 1) == AT_FREE; walked++) {
        if (walked == BACK_WALK_LIMIT) {
            start = a->gc_last_free_atb_index * BLOCKS_PER_ATB;  // every block below is in use
            start_found = false;
            break;
        }
        start--;
    }
    if (start_found) {
        // Forwards only as far as the longest class needs.
        size_t max = area_blocks(a);
        while (end < max && end - start <= HINT_CLASSES && atb_get(a, end) == AT_FREE) {
            end++;
        }
        if (end - start <= HINT_CLASSES) {
            run = end - start;
        }
    }
    for (size_t c = 0; c < HINT_CLASSES && hint_class_min(c) <= run; c++) {
        if (h->no_run_before[c] > start) {
            h->no_run_before[c] = start;
        }
    }
    if (run == SIZE_MAX) {
        for (size_t &bound : h->long_no_run_before) {
            if (bound > start) {
                bound = start;
            }
        }
    }
}

// The first-fit search of one area for n blocks from block `from`: the last
// block of the first run of n free blocks starting there or later. Free and
// used words are passed over whole; the rest goes a byte at a time through
// the byte's free runs.
bool search_area(const ol_state_mem_area_t *a, size_t n, size_t from, size_t *end_block) {
    const byte *atb = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    size_t i = from / BLOCKS_PER_ATB;
    size_t run = 0;  // free blocks right before byte i
    // One byte's four-bit free mask against the run carried into it.
    auto step = [&](unsigned f) {
        const byte_runs_t &r = BYTE_RUNS[f];
        if (run + r.low >= n) {
            *end_block = i * BLOCKS_PER_ATB - run + n - 1;
            return true;
        }
        unsigned fit = n == 2 ? r.fit2 : n == 3 ? r.fit3 : 4;
        if (fit < 4) {
            *end_block = i * BLOCKS_PER_ATB + fit + n - 1;
            return true;
        }
        run = f == 0xf ? run + 4 : r.high;
        return false;
    };
    if (i < len && from % BLOCKS_PER_ATB != 0) {
        // The blocks before `from` in its byte count as used.
        if (step(free_mask(atb[i]) & (0xfu << (from % BLOCKS_PER_ATB)) & 0xfu)) {
            return true;
        }
        i++;
    }
    while (i + 4 <= len) {
        uint32_t w = load_word(atb + i);
        if (w == 0) {
            run += 4 * BLOCKS_PER_ATB;
            i += 4;
            if (run >= n) {
                *end_block = i * BLOCKS_PER_ATB - run + n - 1;
                return true;
            }
        } else if (free_fields_word(w) == 0) {
            run = 0;
            i += 4;
        } else {
            for (size_t word_end = i + 4; i < word_end; i++) {
                if (step(free_mask(atb[i]))) {
                    return true;
                }
            }
        }
    }
    for (; i < len; i++) {
        if (step(free_mask(atb[i]))) {
            return true;
        }
    }
    return false;
}

// The first free block from byte `i` on, or SIZE_MAX.
size_t search_one(const ol_state_mem_area_t *a, size_t i) {
    const byte *atb = a->gc_alloc_table_start;
    size_t len = a->gc_alloc_table_byte_len;
    for (; i + 4 <= len; i += 4) {
        uint32_t f = free_fields_word(load_word(atb + i));
        if (f != 0) {
            return i * BLOCKS_PER_ATB + static_cast<size_t>(__builtin_ctz(f)) / 2;
        }
    }
    for (; i < len; i++) {
        unsigned f = free_fields_byte(atb[i]);
        if (f != 0) {
            return i * BLOCKS_PER_ATB + static_cast<size_t>(__builtin_ctz(f)) / 2;
        }
    }
    return SIZE_MAX;
}

// First fit from the search hints; returns the area and the run's last block.
// Kept out of gc_alloc: inlined, its hint work changed gc_alloc's frame so that
// the collection it may start found stale object addresses on the stack and
// kept whole dead trees alive (half as many collections again in a program
// that builds and drops trees).
__attribute__((noinline)) bool find_free_run(size_t n, ol_state_mem_area_t **found, size_t *end_block) {
    for (ol_state_mem_area_t *a = OL_STATE_MEM(gc_last_free_area); a != nullptr; a = a->next) {
        if (n == 1) {
            size_t b = search_one(a, a->gc_last_free_atb_index);
            if (b != SIZE_MAX) {
                *found = a;
                *end_block = b;
                return true;
            }
            // The area is full: single-block searches skip it until a free.
            a->gc_last_free_atb_index = a->gc_alloc_table_byte_len;
            continue;
        }
        size_t from = a->gc_last_free_atb_index * BLOCKS_PER_ATB;
        multi_hint_t *h = hints_of(a, true);
        if (h != nullptr) {
            size_t hinted = hint_start(h, n);
            if (hinted > from) {
                from = hinted;
            }
        }
        if (search_area(a, n, from, end_block)) {
            *found = a;
            if (h != nullptr) {
                raise_hints(h, n, *end_block + 1);
            }
            return true;
        }
        if (h != nullptr) {
            raise_hints(h, n, area_blocks(a));
        }
    }
    return false;
}

size_t total_blocks() {
    size_t n = 0;
    for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
        n += area_blocks(a);
    }
    return n;
}

// Borrows an area for n more blocks, as large as the whole heap if the port
// heap has room for that.
bool grow(size_t n) {
    size_t needed = gc_compute_heap_size(n);
    size_t avail = port_heap_get_largest_free_size();
    if (needed > avail) {
        return false;
    }
    size_t size = gc_compute_heap_size(total_blocks());
    if (size < needed) {
        size = needed;
    }
    if (size > avail) {
        size = avail;
    }
    byte *p = static_cast<byte *>(port_malloc(size, false));
    if (p == nullptr) {
        return false;
    }
    gc_add(p, p + size);
    return true;
}

// The single-block search hints after blocks from first_freed on were freed.
void free_after_hint(ol_state_mem_area_t *area, size_t first_freed) {
    if (area != OL_STATE_MEM(gc_last_free_area)) {
        OL_STATE_MEM(gc_last_free_area) = first_area();
    }
    if (first_freed / BLOCKS_PER_ATB < area->gc_last_free_atb_index) {
        area->gc_last_free_atb_index = first_freed / BLOCKS_PER_ATB;
    }
}

// Marks the block a candidate word addresses, if it is an unmarked head;
// returns whether it did. Most words fail the first two tests.
inline bool mark_candidate(void *word, ol_state_mem_area_t **area, size_t *block) {
    uintptr_t p = reinterpret_cast<uintptr_t>(word);
    if (p % BYTES_PER_BLOCK != 0 || !in_heap_bounds(p)) {
        return false;
    }
    ol_state_mem_area_t *a = area_of(p);
    if (a == nullptr) {
        return false;
    }
    size_t b = (p - reinterpret_cast<uintptr_t>(a->gc_pool_start)) / BYTES_PER_BLOCK;
    byte &bits = a->gc_alloc_table_start[b / BLOCKS_PER_ATB];
    unsigned shift = 2 * (b % BLOCKS_PER_ATB);
    if (((bits >> shift) & 3) != AT_HEAD) {
        return false;
    }
    bits = static_cast<byte>(bits | (AT_MARK << shift));
    *area = a;
    *block = b;
    return true;
}

// Traces everything reachable from a marked block, depth first with the
// bounded mark stack. A block that finds the stack full stays marked but
// untraced; gc_collect_end rescans for those.
void mark_subtree(ol_state_mem_area_t *area, size_t block) {
    size_t sp = 0;
    for (;;) {
        if (bit_get(area->gc_collect_table_start, block)) {
            void **words = reinterpret_cast<void **>(block_ptr(area, block));
            void **end = words + extent(area, block) * BYTES_PER_BLOCK / sizeof(void *);
            auto consider = [&sp](void *word) {
                ol_state_mem_area_t *child_area;
                size_t child;
                if (!mark_candidate(word, &child_area, &child)) {
                    return;
                }
                if (sp < OL_GC_STACK_SIZE) {
                    OL_STATE_MEM(gc_area_stack)[sp] = child_area;
                    OL_STATE_MEM(gc_block_stack)[sp] = child;
                    sp++;
                } else {
                    OL_STATE_MEM(gc_stack_overflow) = 1;
                }
            };
            // A block is four words: one loop step per block.
            static_assert(BYTES_PER_BLOCK == 4 * sizeof(void *));
            for (; words < end; words += 4) {
                consider(words[0]);
                consider(words[1]);
                consider(words[2]);
                consider(words[3]);
            }
        }
        if (sp == 0) {
            return;
        }
        sp--;
        area = OL_STATE_MEM(gc_area_stack)[sp];
        block = OL_STATE_MEM(gc_block_stack)[sp];
    }
}

// After a mark-stack overflow: traces again from every marked block.
void rescan_marked() {
    for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
        size_t bytes = std::min(a->gc_last_used_block / BLOCKS_PER_ATB + 1, a->gc_alloc_table_byte_len);
        for (size_t i = 0; i < bytes; i++) {
            if (i + 4 <= bytes && mark_fields_word(load_word(a->gc_alloc_table_start + i)) == 0) {
                i += 3;
                continue;
            }
            for (size_t k = 0; k < BLOCKS_PER_ATB; k++) {
                size_t block = i * BLOCKS_PER_ATB + k;
                if (atb_get(a, block) == AT_MARK) {
                    mark_subtree(a, block);
                }
            }
        }
    }
}

void print_finaliser_exception(ol_obj_t exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // FIXME: print the traceback too once exceptions can print one.
        ol_obj_print_helper(&ol_plat_print, exc, PRINT_EXC);
        ol_print_str(&ol_plat_print, "\n");
        nlr_pop();
    }
}

// A finaliser's exception is printed and the collection goes on.
__attribute__((noinline)) void call_finaliser_protected(ol_obj_t obj) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        gc_call_finaliser(obj);
        nlr_pop();
    } else {
        print_finaliser_exception(nlr.ret_val);
    }
}

// Unreachable objects with a finaliser get it called while their memory is
// still intact; the collecting bit keeps the heap locked meanwhile. Words of
// the finaliser table without a bit set are passed over whole.
void run_finalisers() {
    for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
        byte *ftb = a->gc_finaliser_table_start;
        size_t bytes = std::min(a->gc_last_used_block / BLOCKS_PER_FTB + 1, (area_blocks(a) + 7) / BLOCKS_PER_FTB);
        for (size_t i = 0; i < bytes; i++) {
            while (i + 4 <= bytes && load_word(ftb + i) == 0) {
                i += 4;
            }
            if (i == bytes) {
                break;
            }
            for (unsigned bits = ftb[i], k = 0; bits != 0; bits >>= 1, k++) {
                size_t block = i * BLOCKS_PER_FTB + k;
                // A finaliser that ran before may have freed this block.
                if (!(bits & 1) || !bit_get(ftb, block) || atb_get(a, block) != AT_HEAD) {
                    continue;
                }
                ol_obj_base_t *obj = reinterpret_cast<ol_obj_base_t *>(block_ptr(a, block));
                if (obj->type != nullptr) {
                    call_finaliser_protected(ol_obj_from_ptr(obj));
                }
                bit_clear(ftb, block);
            }
        }
    }
}

// The free runs of an area as a sweep leaves them, in order: the first free
// block and, per hint class, the first run long enough. Done once both are
// known, after which the sweep stops telling it.
struct run_tracker_t {
    multi_hint_t *hints;
    size_t next_class;  // classes below are set; they fill in order of length
    size_t first_free;
    size_t run_start;
    size_t run_len;
    bool done;

    void free_blocks(size_t b, size_t n) {
        if (run_len == 0) {
            run_start = b;
        }
        run_len += n;
    }
    // The four blocks from b as the sweep left them, by their free mask.
    void byte_after_sweep(size_t b, unsigned free) {
        if (free == 0xf) {
            free_blocks(b, BLOCKS_PER_ATB);
            return;
        }
        for (size_t k = 0; k < BLOCKS_PER_ATB; k++, free >>= 1) {
            if (free & 1) {
                free_blocks(b + k, 1);
            } else {
                end_run();
            }
        }
    }
    void end_run() {
        if (run_len == 0) {
            return;
        }
        if (first_free == SIZE_MAX) {
            first_free = run_start;
        }
        if (hints != nullptr) {
            while (next_class < HINT_CLASSES && hint_class_min(next_class) <= run_len) {
                hints->no_run_before[next_class++] = run_start;
            }
        }
        run_len = 0;
        done = hints == nullptr || next_class == HINT_CLASSES;
    }
};

// Sweeps one area a word or a byte of the allocation table at a time: words
// of free blocks stay, words of tails go with the allocation they continue,
// and every other byte goes through the sweep table. Returns whether any
// block is still in use.
bool sweep_area(ol_state_mem_area_t *a, run_tracker_t &runs) {
    byte *atb = a->gc_alloc_table_start;
    size_t bytes = std::min(a->gc_last_used_block / BLOCKS_PER_ATB + 1, a->gc_alloc_table_byte_len);
    if (a->gc_alloc_table_byte_len == 0) {
        bytes = 0;
    }
    size_t last_used = 0;
    bool in_use = false;
    unsigned freeing = 0;
    for (size_t i = 0; i < bytes;) {
        if (i + 4 <= bytes) {
            uint32_t w = load_word(atb + i);
            if (w == 0 || w == ALL_TAILS) {
                // A stretch of such words: free blocks, or tails.
                size_t j = i + 4;
                while (j + 4 <= bytes && load_word(atb + j) == w) {
                    j += 4;
                }
                size_t first = i * BLOCKS_PER_ATB;
                size_t count = (j - i) * BLOCKS_PER_ATB;
                if (w == ALL_TAILS && !freeing) {
                    in_use = true;
                    last_used = j * BLOCKS_PER_ATB - 1;
                    if (!runs.done) {
                        runs.end_run();
                    }
                } else {
                    if (w == ALL_TAILS) {
                        std::memset(atb + i, 0, j - i);
                        gc_poison(block_ptr(a, first), count * BYTES_PER_BLOCK);
                    }
                    freeing = freeing && w == ALL_TAILS;
                    if (!runs.done) {
                        runs.free_blocks(first, count);
                    }
                }
                i = j;
                continue;
            }
        }
        for (size_t word_end = std::min(i + 4, bytes); i < word_end; i++) {
            byte old = atb[i];
            uint16_t step = SWEEP_STEP[(freeing << 8) | old];
            byte now = static_cast<byte>(step);
            freeing = step >> 8;
            if (now != old) {
                atb[i] = now;
#if VELMORA_SANITIZE
                unsigned freed = free_mask(now) & ~free_mask(old);
                for (size_t k = 0; k < BLOCKS_PER_ATB; k++) {
                    if ((freed >> k) & 1) {
                        gc_poison(block_ptr(a, i * BLOCKS_PER_ATB + k), BYTES_PER_BLOCK);
                    }
                }
#endif
            }
            if (now != 0) {
                in_use = true;
                last_used = i * BLOCKS_PER_ATB + last_used_in_byte(now);
            }
            if (!runs.done) {
                runs.byte_after_sweep(i * BLOCKS_PER_ATB, free_mask(now));
            }
        }
    }
    // Everything past the last block that may have been in use is free.
    size_t swept = bytes * BLOCKS_PER_ATB;
    if (swept < area_blocks(a)) {
        runs.free_blocks(swept, area_blocks(a) - swept);
    }
    runs.end_run();
    a->gc_last_used_block = last_used;
    return in_use;
}

void sweep() {
    ol_state_mem_area_t *prev = nullptr;
    for (ol_state_mem_area_t *a = first_area(); a != nullptr;) {
        run_tracker_t runs{hints_of(a, true), 0, SIZE_MAX, 0, 0, false};
        bool in_use = sweep_area(a, runs);
        if (runs.hints != nullptr) {
            for (size_t c = runs.next_class; c < HINT_CLASSES; c++) {
                runs.hints->no_run_before[c] = area_blocks(a);
            }
            for (size_t i = 0; i < LONG_HINTS; i++) {
                runs.hints->long_len[i] = 0;
            }
        }
        // The single-block search may start at the first free block.
        a->gc_last_free_atb_index = (runs.first_free == SIZE_MAX ? area_blocks(a) : runs.first_free) / BLOCKS_PER_ATB;
        ol_state_mem_area_t *next = a->next;
        if (a != first_area() && !in_use) {
            prev->next = next;
            if (runs.hints != nullptr) {
                runs.hints->area = nullptr;
            }
            gc_unpoison(a, reinterpret_cast<byte *>(block_ptr(a, area_blocks(a))) - reinterpret_cast<byte *>(a));
            port_free(a);
        } else {
            prev = a;
        }
        a = next;
    }
    update_heap_bounds();
}

}  // namespace

void gc_init(void *start, void *end) {
    setup_area(first_area(), static_cast<byte *>(start), static_cast<byte *>(end));
    lock_depth() = 0;
    OL_STATE_MEM(gc_stack_overflow) = 0;
    OL_STATE_MEM(gc_auto_collect_enabled) = 1;
#if VELMORA_GC_FAULT_INJECTION
    fail_after = -1;  // an injection armed by the previous run ends with it
#endif
    OL_STATE_MEM(gc_last_free_area) = first_area();
    for (multi_hint_t &h : multi_hints) {
        h.area = nullptr;
    }
    last_hints = nullptr;
    update_heap_bounds();
    ol_heap_caches_reset();
}

void gc_add(void *start, void *end) {
    ol_state_mem_area_t *area = static_cast<ol_state_mem_area_t *>(start);
    setup_area(area, static_cast<byte *>(start) + sizeof(ol_state_mem_area_t), static_cast<byte *>(end));
    ol_state_mem_area_t *last = first_area();
    while (last->next != nullptr) {
        last = last->next;
    }
    last->next = area;
    update_heap_bounds();
}

void gc_deinit() {
    if (!gc_alloc_possible()) {
        return;
    }
    gc_sweep_all();
    for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
        gc_unpoison(block_ptr(a, 0), area_blocks(a) * BYTES_PER_BLOCK);
    }
    std::memset(first_area(), 0, sizeof(ol_state_mem_area_t));
    OL_STATE_MEM(gc_last_free_area) = nullptr;
    update_heap_bounds();
}

bool gc_alloc_possible() { return OL_STATE_MEM(gc_last_free_area) != nullptr; }

namespace {

// Finishes an allocation of the n blocks from `start` whose table entries
// already say head and tails: the flags, the bounds, the zeroed contents.
// (Free blocks never carry a finaliser bit: the bit goes when its allocation
// is freed or finalised.)
inline void *take_blocks(ol_state_mem_area_t *area, size_t start, size_t n, unsigned alloc_flags) {
    size_t end = start + n - 1;
    if (area->gc_last_used_block < end) {
        area->gc_last_used_block = end;
    }
    byte *p = block_ptr(area, start);
    gc_unpoison(p, n * BYTES_PER_BLOCK);
    if (n <= 8) {
        // Short ones block by block: no call.
        for (size_t k = 0; k < n; k++) {
            std::memset(p + k * BYTES_PER_BLOCK, 0, BYTES_PER_BLOCK);
        }
    } else {
        std::memset(p, 0, n * BYTES_PER_BLOCK);
    }
    if (alloc_flags & GC_ALLOC_FLAG_HAS_FINALISER) {
        bit_set(area->gc_finaliser_table_start, start);
    }
    if (alloc_flags & GC_ALLOC_FLAG_DO_NOT_COLLECT) {
        bit_clear(area->gc_collect_table_start, start);
    } else {
        bit_set(area->gc_collect_table_start, start);
    }
    return p;
}

// Up to this many blocks, a request whose length's hint points at a long
// enough free run takes it at once: no run that long starts before the hint,
// so it is the first fit.
constexpr size_t HINTED_MAX = 8;

inline void *take_hinted(ol_state_mem_area_t *area, size_t n, unsigned alloc_flags) {
    multi_hint_t *h = last_hints;
    if (h == nullptr || h->area != area) {
        return nullptr;
    }
    size_t &hint = h->no_run_before[hint_class(n)];
    size_t from = std::max(hint, area->gc_last_free_atb_index * BLOCKS_PER_ATB);
    size_t i = from / BLOCKS_PER_ATB;
    if (i + 4 > area->gc_alloc_table_byte_len) {
        return nullptr;
    }
    byte *atb = area->gc_alloc_table_start + i;
    uint32_t w = load_word(atb);
    unsigned shift = 2 * (from % BLOCKS_PER_ATB);
    uint32_t fields = (1u << (2 * n)) - 1;
    if ((w >> shift) & fields) {
        return nullptr;
    }
    // A head (01) and n - 1 tails (10): the tail pattern less one.
    store_word(atb, w | (((ALL_TAILS & fields) - 1) << shift));
    hint = from + n;
    return take_blocks(area, from, n, alloc_flags);
}

// Every allocation the fast path of gc_alloc does not take: the searches,
// the collection and the growth of the heap.
__attribute__((noinline)) void *alloc_slow(size_t n_bytes, unsigned int alloc_flags) {
    size_t n = n_bytes / BYTES_PER_BLOCK + (n_bytes % BYTES_PER_BLOCK != 0);
    if (n == 0 || lock_depth() != 0) {
        return nullptr;
    }
    if (OL_STATE_MEM(gc_last_free_area) == nullptr) {
        reset_into_safe_mode(SAFE_MODE_GC_ALLOC_OUTSIDE_VM);
    }
#if VELMORA_GC_FAULT_INJECTION
    if (fail_after >= 0 && fail_after-- == 0) {
        return nullptr;
    }
#endif
    bool collected = !OL_STATE_MEM(gc_auto_collect_enabled);
#if VELMORA_GC_STRESS
    // A program that disabled automatic collection gets none here either.
    if (!collected) {
        gc_collect();
        collected = true;
    }
#endif
    bool grown = false;
    ol_state_mem_area_t *area;
    size_t end;
    while (!find_free_run(n, &area, &end)) {
        if (!collected) {
            gc_collect();
            collected = true;
        } else if (!grown && grow(n)) {
            grown = true;
        } else {
            return nullptr;
        }
    }
    size_t start = end - n + 1;
    if (n == 1) {
        OL_STATE_MEM(gc_last_free_area) = area;
        area->gc_last_free_atb_index = (end + 1) / BLOCKS_PER_ATB;
    }
    atb_allocate(area, start, n);
    return take_blocks(area, start, n, alloc_flags);
}

}  // namespace

void *gc_alloc(size_t n_bytes, unsigned int alloc_flags) {
    // The common cases, with the heap neither locked nor stressed: one block,
    // free in the first word from where the single-block search would start;
    // a few blocks where the hint of their length points.
    ol_state_mem_area_t *area = OL_STATE_MEM(gc_last_free_area);
    bool fast = !VELMORA_GC_STRESS && lock_depth() == 0 && area != nullptr;
#if VELMORA_GC_FAULT_INJECTION
    fast = fast && fail_after < 0;
#endif
    if (n_bytes == 0) {
        return nullptr;
    }
    if (fast && n_bytes <= BYTES_PER_BLOCK) {
        // The first free block among the sixteen from where the search starts.
        size_t i = area->gc_last_free_atb_index;
        if (i + 4 <= area->gc_alloc_table_byte_len) {
            byte *atb = area->gc_alloc_table_start + i;
            uint32_t w = load_word(atb);
            uint32_t free = free_fields_word(w);
            if (free != 0) {
                unsigned shift = static_cast<unsigned>(__builtin_ctz(free));
                size_t block = i * BLOCKS_PER_ATB + shift / 2;
                store_word(atb, w | (AT_HEAD << shift));
                area->gc_last_free_atb_index = (block + 1) / BLOCKS_PER_ATB;
                return take_blocks(area, block, 1, alloc_flags);
            }
        }
    } else if (fast && n_bytes <= HINTED_MAX * BYTES_PER_BLOCK) {
        if (void *p = take_hinted(area, (n_bytes + BYTES_PER_BLOCK - 1) / BYTES_PER_BLOCK, alloc_flags)) {
            return p;
        }
    }
    return alloc_slow(n_bytes, alloc_flags);
}

void gc_free(void *ptr) {
    if (ptr == nullptr || lock_depth() >= LOCK_STEP) {
        return;
    }
    ol_state_mem_area_t *area;
    size_t block;
    bool on_heap = find_block(ptr, &area, &block);
    OL_ASSERT(on_heap);
    if (!on_heap) {
        return;
    }
    block_state_t state = atb_get(area, block);
    OL_ASSERT(state == AT_HEAD || (collecting() && state == AT_MARK));
    bit_clear(area->gc_finaliser_table_start, block);
    free_after_hint(area, block);
    size_t n = extent(area, block);
    atb_release(area, block, n);
    lower_hints(area, block, n);
    ol_heap_caches_forget(ptr, block_ptr(area, block + n));
}

size_t gc_nbytes(const void *ptr) {
    ol_state_mem_area_t *area;
    size_t block;
    if (!find_block(ptr, &area, &block)) {
        return 0;
    }
    block_state_t state = atb_get(area, block);
    if (state != AT_HEAD && state != AT_MARK) {
        return 0;
    }
    return extent(area, block) * BYTES_PER_BLOCK;
}

void *gc_realloc(void *ptr, size_t n_bytes, bool allow_move) {
    if (ptr == nullptr) {
        return gc_alloc(n_bytes, 0);
    }
    if (n_bytes == 0) {
        gc_free(ptr);
        return nullptr;
    }
    if (lock_depth() != 0) {
        return nullptr;
    }
    ol_state_mem_area_t *area;
    size_t block;
    bool on_heap = find_block(ptr, &area, &block);
    OL_ASSERT(on_heap && atb_get(area, block) == AT_HEAD);
    if (!on_heap) {
        return nullptr;
    }
    size_t new_blocks = n_bytes / BYTES_PER_BLOCK + (n_bytes % BYTES_PER_BLOCK != 0);
    size_t n_blocks = extent(area, block);
    if (new_blocks == n_blocks) {
        return ptr;
    }
    if (new_blocks < n_blocks) {
        atb_release(area, block + new_blocks, n_blocks - new_blocks);
        free_after_hint(area, block + new_blocks);
        lower_hints(area, block + new_blocks, n_blocks - new_blocks);
        ol_heap_caches_forget(block_ptr(area, block + new_blocks), block_ptr(area, block + n_blocks));
        return ptr;
    }
    // The free blocks right after it, as many as the new size needs.
    size_t n_free = 0;
    for (size_t b = block + n_blocks, max = area_blocks(area); b < max && n_blocks + n_free < new_blocks; b++) {
        if (atb_get(area, b) != AT_FREE) {
            break;
        }
        n_free++;
    }
    if (new_blocks <= n_blocks + n_free) {
        for (size_t b = block + n_blocks; b < block + new_blocks; b++) {
            atb_set(area, b, AT_TAIL);
        }
        if (area->gc_last_used_block < block + new_blocks - 1) {
            area->gc_last_used_block = block + new_blocks - 1;
        }
        gc_unpoison(block_ptr(area, block + n_blocks), (new_blocks - n_blocks) * BYTES_PER_BLOCK);
        std::memset(block_ptr(area, block + n_blocks), 0, (new_blocks - n_blocks) * BYTES_PER_BLOCK);
        return ptr;
    }
    if (!allow_move) {
        return nullptr;
    }
    unsigned flags = 0;
    if (bit_get(area->gc_finaliser_table_start, block)) {
        flags |= GC_ALLOC_FLAG_HAS_FINALISER;
    }
    if (!bit_get(area->gc_collect_table_start, block)) {
        flags |= GC_ALLOC_FLAG_DO_NOT_COLLECT;
    }
    void *moved = gc_alloc(n_bytes, flags);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, ptr, n_blocks * BYTES_PER_BLOCK);
    gc_free(ptr);
    return moved;
}

void gc_collect_start() {
    OL_ASSERT(!collecting());
    lock_depth() |= LOCK_COLLECTING;
    OL_STATE_MEM(gc_stack_overflow) = 0;
}

void gc_collect_ptr(void *ptr) {
    ol_state_mem_area_t *area;
    size_t block;
    if (mark_candidate(ptr, &area, &block)) {
        mark_subtree(area, block);
    }
}

// Also the walk of the machine stack, which reads sanitizer redzones too, so
// it is not instrumented. The first two tests of a candidate are inline: most
// root words are no heap address.
__attribute__((no_sanitize("address", "undefined"))) void gc_collect_root(void **ptrs, size_t len) {
    for (size_t i = 0; i < len; i++) {
        uintptr_t p = reinterpret_cast<uintptr_t>(ptrs[i]);
        if (p % BYTES_PER_BLOCK == 0 && in_heap_bounds(p)) {
            gc_collect_ptr(ptrs[i]);
        }
    }
}

void gc_collect_end() {
    while (OL_STATE_MEM(gc_stack_overflow)) {
        OL_STATE_MEM(gc_stack_overflow) = 0;
        rescan_marked();
    }
    run_finalisers();
    sweep();
    ol_heap_caches_after_sweep();
    // The sweep left each area's search hints at its first free block.
    OL_STATE_MEM(gc_last_free_area) = first_area();
    lock_depth() &= static_cast<uint16_t>(~LOCK_COLLECTING);
#if VELMORA_GC_CHECK
    gc_check();
#endif
}

void gc_sweep_all() {
    gc_collect_start();
    gc_collect_end();
}

void gc_lock() { lock_depth() += LOCK_STEP; }

void gc_unlock() {
    OL_ASSERT(lock_depth() >= LOCK_STEP);
    lock_depth() -= LOCK_STEP;
}

bool gc_is_locked() { return lock_depth() != 0; }

bool gc_ptr_on_heap(const void *ptr) { return area_of(reinterpret_cast<uintptr_t>(ptr)) != nullptr; }

bool gc_ptr_in_use(const void *ptr) {
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    ol_state_mem_area_t *a = area_of(p);
    return a != nullptr && atb_get(a, (p - reinterpret_cast<uintptr_t>(a->gc_pool_start)) / BYTES_PER_BLOCK) != AT_FREE;
}

void gc_info(gc_info_t *info) {
    std::memset(info, 0, sizeof(*info));
    info->max_new_split = port_heap_get_largest_free_size();
    if (!gc_alloc_possible()) {
        return;
    }
    size_t run_alloc = 0;
    auto close_alloc_run = [&]() {
        info->num_1block += run_alloc == 1;
        info->num_2block += run_alloc == 2;
        if (run_alloc > info->max_block) {
            info->max_block = run_alloc;
        }
        run_alloc = 0;
    };
    for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
        info->total += static_cast<size_t>(a->gc_pool_end - a->gc_pool_start);
        size_t run_free = 0;
        for (size_t block = 0; block < area_blocks(a); block++) {
            block_state_t state = atb_get(a, block);
            if (state == AT_TAIL) {
                run_alloc++;
                info->used++;
                continue;
            }
            close_alloc_run();
            if (state == AT_FREE) {
                info->free++;
                if (++run_free > info->max_free) {
                    info->max_free = run_free;
                }
            } else {
                run_free = 0;
                run_alloc = 1;
                info->used++;
            }
        }
        close_alloc_run();
    }
    info->used *= BYTES_PER_BLOCK;
    info->free *= BYTES_PER_BLOCK;
}

void gc_check() {
    if (!gc_alloc_possible()) {
        return;
    }
    for (ol_state_mem_area_t *a = first_area(); a != nullptr; a = a->next) {
        OL_ASSERT(a->gc_pool_end - a->gc_pool_start ==
                  static_cast<ptrdiff_t>(area_blocks(a) * BYTES_PER_BLOCK));
        OL_ASSERT(a->gc_collect_table_start + (area_blocks(a) + 7) / 8 <= a->gc_pool_start);
        OL_ASSERT(a->gc_last_free_atb_index <= a->gc_alloc_table_byte_len);
        block_state_t prev = AT_FREE;
        for (size_t block = 0; block < area_blocks(a); block++) {
            block_state_t state = atb_get(a, block);
            OL_ASSERT(state != AT_TAIL || prev != AT_FREE);
            OL_ASSERT(collecting() || state != AT_MARK);
            OL_ASSERT(state == AT_FREE || block <= a->gc_last_used_block);
            OL_ASSERT(!bit_get(a->gc_finaliser_table_start, block) || state == AT_HEAD || state == AT_MARK);
            OL_ASSERT(state != AT_FREE || block >= a->gc_last_free_atb_index * BLOCKS_PER_ATB);
            prev = state;
        }
    }
}

#if VELMORA_GC_FAULT_INJECTION
void gc_fail_alloc_after(int n) { fail_after = n; }
#endif

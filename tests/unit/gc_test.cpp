// The collected heap: block sizes, what keeps a block alive (head pointers in
// roots and scanned blocks, nothing else), marking past the mark stack's
// depth, growth from the port heap and its return, finalisers under a locked
// heap, resizing in place, the statistics and the failure paths.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <vector>

#include "py/objexcept.h"
#include "py/runtime.h"
#include "tests/unit/gc_support.h"

class GcTest : public InterpreterTest {};

TEST_F(GcTest, RequestsTakeWholeBlocks) {
    struct Case {
        size_t bytes;
        size_t blocks;
    };
    const Case cases[] = {{1, 1}, {15, 1}, {16, 1}, {17, 2}, {32, 2}, {33, 3}, {1000, 63}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        gc_info_t before, after;
        gc_info(&before);
        void *p = m_malloc(c.bytes);
        gc_info(&after);
        EXPECT_EQ(gc_nbytes(p), c.blocks * BYTES_PER_BLOCK);
        EXPECT_EQ(after.used - before.used, c.blocks * BYTES_PER_BLOCK);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % BYTES_PER_BLOCK, 0u);
        m_free(p);
    }
    EXPECT_EQ(m_malloc(0), nullptr);
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    EXPECT_EQ(raised_by([] { m_malloc(0); }), OL_OBJ_NULL);
}

TEST_F(GcTest, BlocksComeZeroFilledAfterReuse) {
    byte *p = static_cast<byte *>(m_malloc(48));
    std::memset(p, 0xab, 48);
    m_free(p);
    byte *q = static_cast<byte *>(m_malloc(48));
    ASSERT_EQ(q, p);  // first fit finds the same run again
    for (size_t i = 0; i < 48; i++) {
        ASSERT_EQ(q[i], 0) << i;
    }
}

// Allocates a 32-byte block and returns a word `offset` bytes into it; the
// block itself is returned hidden.
__attribute__((noinline)) static uintptr_t alloc_and_offset(size_t offset, uintptr_t *hidden) {
    byte *p = static_cast<byte *>(m_malloc(32));
    *hidden = hide(p);
    return reinterpret_cast<uintptr_t>(p + offset);
}

TEST_F(GcTest, OnlyAPointerToTheFirstByteRetains) {
    struct Case {
        size_t offset;
        bool retained;
    };
    const Case cases[] = {{0, true}, {4, false}, {15, false}, {16, false}, {28, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        uintptr_t hidden;
        volatile uintptr_t held = alloc_and_offset(c.offset, &hidden);
        collect();
        EXPECT_EQ(is_live_hidden(hidden), c.retained);
        EXPECT_NE(held, 0u);
        if (is_live_hidden(hidden)) {
            m_free(unhide(hidden));
        }
    }
}

// Returns a hidden 16-byte block whose only reference is stored by `place`.
template <typename F>
__attribute__((noinline)) static uintptr_t alloc_into(F place) {
    void *p = m_malloc(16);
    place(p);
    return hide(p);
}

// Static storage outside the interpreter state is not a root.
static void *leaf_holder;

TEST_F(GcTest, EachKindOfRootRetains) {
    void **frame = static_cast<void **>(ol_pystack_alloc(16));
    struct Case {
        const char *name;
        void (*store)(void *p, void **frame);
        bool retained;
    };
    const Case cases[] = {
        {"state root run", [](void *p, void **) { OL_STATE_VM(ol_sys_path) = ol_obj_from_ptr(p); }, true},
        {"last word of the root run", [](void *p, void **) { OL_STATE_VM(vfs_mount_table) = p; }, true},
        {"interned-text chunk", [](void *p, void **) { OL_STATE_VM(qstr_last_chunk) = static_cast<char *>(p); }, true},
        {"python stack", [](void *p, void **f) { f[1] = p; }, true},
        {"python stack above its top", [](void *p, void **f) { f[4] = p; }, false},
        {"static storage", [](void *p, void **) { leaf_holder = p; }, false},
        {"a scanned block", [](void *p, void **) { OL_STATE_VM(cwd) = ol_obj_from_ptr(m_malloc(16)); ol_obj_to_ptr<void *>(OL_STATE_VM(cwd))[2] = p; }, true},
        {"a leaf block", [](void *p, void **) { OL_STATE_VM(cwd) = ol_obj_from_ptr(m_malloc_without_collect(16)); ol_obj_to_ptr<void *>(OL_STATE_VM(cwd))[2] = p; }, false},
    };
    char *saved_chunk = OL_STATE_VM(qstr_last_chunk);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uintptr_t h = alloc_into([&](void *p) { c.store(p, frame); });
        collect();
        EXPECT_EQ(is_live_hidden(h), c.retained);
        OL_STATE_VM(ol_sys_path) = OL_OBJ_NULL;
        OL_STATE_VM(vfs_mount_table) = nullptr;
        OL_STATE_VM(qstr_last_chunk) = saved_chunk;
        OL_STATE_VM(cwd) = OL_OBJ_NULL;
        frame[1] = nullptr;
        frame[4] = nullptr;
        leaf_holder = nullptr;
        collect();
        EXPECT_FALSE(is_live_hidden(h));
    }
    ol_pystack_free(frame);
}

struct node_t {
    node_t *next;
    node_t *child;
    uint32_t value;
    uint32_t check;
};
static_assert(sizeof(node_t) == BYTES_PER_BLOCK);

__attribute__((noinline)) static node_t *new_node(node_t *next, uint32_t value) {
    node_t *n = static_cast<node_t *>(m_malloc(sizeof(node_t)));
    n->next = next;
    n->value = value;
    n->check = ~value;
    return n;
}

// More children than the mark stack holds: the ones that find it full are
// marked but traced only by the rescan, and their own children depend on it.
constexpr size_t FAN_WIDTH = 5 * OL_GC_STACK_SIZE;

__attribute__((noinline)) static void build_fan(std::vector<uintptr_t> *grandchildren) {
    node_t **fan = static_cast<node_t **>(m_malloc(FAN_WIDTH * sizeof(node_t *)));
    OL_STATE_VM(cwd) = ol_obj_from_ptr(fan);
    for (uint32_t i = 0; i < FAN_WIDTH; i++) {
        fan[i] = new_node(nullptr, i);
        fan[i]->child = new_node(nullptr, 1000 + i);
        fan[i]->child->child = new_node(nullptr, 2000 + i);
        grandchildren->push_back(hide(fan[i]->child->child));
    }
}

__attribute__((noinline)) static void check_fan(const std::vector<uintptr_t> &grandchildren) {
    node_t **kept = ol_obj_to_ptr<node_t *>(OL_STATE_VM(cwd));
    for (uint32_t i = 0; i < FAN_WIDTH; i++) {
        ASSERT_TRUE(is_live(kept[i]->child)) << i;
        ASSERT_TRUE(is_live_hidden(grandchildren[i])) << i;
        ASSERT_EQ(kept[i]->child->child->value, 2000 + i);
        ASSERT_EQ(kept[i]->child->child->check, ~(2000 + i));
    }
}

TEST_F(GcTest, MarkingGoesBeyondTheMarkStack) {
    std::vector<uintptr_t> grandchildren;
    build_fan(&grandchildren);
    collect();
    check_fan(grandchildren);
    OL_STATE_VM(cwd) = OL_OBJ_NULL;
    collect();
    for (uintptr_t h : grandchildren) {
        ASSERT_FALSE(is_live_hidden(h));
    }
}

// A heap filled to the last block with two interleaved linked lists, one
// reachable and one not: a collection keeps every node of the first intact
// and frees every node of the second.
class FullHeapTest : public LimitedPortHeapTest {
   protected:
    void SetUp() override {
        heap_size_ = 8192;
        // Room for the first area and the Python stack with their headers,
        // and less than the smallest area could take.
        port_heap_size_ = heap_size_ + pystack_size_ + 2 * 16 + 64;
        LimitedPortHeapTest::SetUp();
    }
};

TEST_F(FullHeapTest, CollectionKeepsTheReachableAndFreesTheRest) {
    gc_info_t base;
    gc_info(&base);
    std::vector<uintptr_t> kept, dropped;
    for (uint32_t i = 0;; i++) {
        node_t **list = reinterpret_cast<node_t **>(i % 2 ? &OL_STATE_VM(cwd) : &OL_STATE_VM(ol_sys_path));
        node_t *n = static_cast<node_t *>(m_malloc_maybe(sizeof(node_t)));
        if (n == nullptr) {
            break;
        }
        n->next = *list;
        n->value = i;
        n->check = ~i;
        *list = n;
        (i % 2 ? dropped : kept).push_back(hide(n));
    }
    gc_info_t full;
    gc_info(&full);
    EXPECT_EQ(full.free, 0u);
    EXPECT_EQ(OL_STATE_MEM(area).next, nullptr) << "the port heap had no room for a second area";
    ASSERT_GT(dropped.size(), 200u);

    OL_STATE_VM(cwd) = OL_OBJ_NULL;
    collect();
    for (uintptr_t h : dropped) {
        ASSERT_FALSE(is_live_hidden(h));
    }
    for (size_t k = 0; k < kept.size(); k++) {
        node_t *n = unhide<node_t>(kept[k]);
        ASSERT_TRUE(is_live(n));
        ASSERT_EQ(n->check, ~n->value);
        ASSERT_EQ(n->next, k == 0 ? nullptr : unhide<node_t>(kept[k - 1]));
    }
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(after.used, full.used - dropped.size() * BYTES_PER_BLOCK);
    OL_STATE_VM(ol_sys_path) = OL_OBJ_NULL;
}

// A full area, once blocks in it are freed, gives them out again: the hints a
// failed search left at the area's end come back down.
TEST_F(FullHeapTest, AFullAreaGivesOutWhatIsFreedInIt) {
    OL_STATE_MEM(gc_auto_collect_enabled) = 0;  // so nothing is collected meanwhile
    std::vector<byte *> blocks;
    while (byte *p = static_cast<byte *>(m_malloc_maybe(16))) {
        blocks.push_back(p);
    }
    ASSERT_EQ(OL_STATE_MEM(area).next, nullptr);
    ASSERT_GT(blocks.size(), 300u);
    EXPECT_EQ(m_malloc_maybe(32), nullptr);
    EXPECT_EQ(m_malloc_maybe(16), nullptr);
    size_t k = blocks.size() / 2;
    while (blocks[k + 1] != blocks[k] + 16) {
        k++;
    }
    m_free(blocks[k + 1]);
    m_free(blocks[k]);
    EXPECT_EQ(m_malloc_maybe(32), blocks[k]);
    // Single blocks come back lowest first, then the area is full again.
    m_free(blocks[k + 40]);
    m_free(blocks[3]);
    EXPECT_EQ(m_malloc_maybe(16), blocks[3]);
    EXPECT_EQ(m_malloc_maybe(16), blocks[k + 40]);
    EXPECT_EQ(m_malloc_maybe(16), nullptr);
    gc_check();
    OL_STATE_MEM(gc_auto_collect_enabled) = 1;
}

// Growth: with a first area of 8 KiB and a port heap of 48 KiB, the heap adds
// areas (the first as large as the whole heap) until the port heap cannot
// hold even the smallest one, then raises; empty areas go back.
class GrowthTest : public LimitedPortHeapTest {
   protected:
    void SetUp() override {
        heap_size_ = 8192;
        LimitedPortHeapTest::SetUp();
    }
};

TEST_F(GrowthTest, AreasAreAddedUpToThePortHeapAndReturnedWhenEmpty) {
    size_t port_blocks = port_heap_get_block_count();
    gc_info_t first;
    gc_info(&first);
    ol_obj_t exc = raised_by([] {
        for (;;) {
            new_node(reinterpret_cast<node_t *>(ol_obj_to_ptr<void>(OL_STATE_VM(ol_sys_path))), 1)->child = nullptr;
            OL_STATE_VM(ol_sys_path) = ol_obj_from_ptr(
                new_node(reinterpret_cast<node_t *>(ol_obj_to_ptr<void>(OL_STATE_VM(ol_sys_path))), 2));
        }
    });
    ASSERT_NE(exc, OL_OBJ_NULL);
    // With no room left the exception cannot hold its message.
    EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_MemoryError));
    // No room is left for the area the heap would ask for next.
    gc_info_t full;
    gc_info(&full);
    size_t next_area = std::min(gc_compute_heap_size(full.total / 16), port_heap_get_largest_free_size());
    EXPECT_LT(port_heap_get_arena_largest_free(), next_area);

    ol_state_mem_area_t *second = OL_STATE_MEM(area).next;
    ASSERT_NE(second, nullptr);
    EXPECT_GE(second->gc_alloc_table_byte_len, OL_STATE_MEM(area).gc_alloc_table_byte_len);
    gc_info_t grown;
    gc_info(&grown);
    EXPECT_GT(grown.total, 3 * first.total);
    EXPECT_GT(port_heap_get_block_count(), port_blocks + 1);

    OL_STATE_VM(ol_sys_path) = OL_OBJ_NULL;
    collect();
    EXPECT_EQ(OL_STATE_MEM(area).next, nullptr);
    EXPECT_EQ(port_heap_get_block_count(), port_blocks);
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(after.total, first.total);
    EXPECT_EQ(after.max_new_split, first.max_new_split);
}

TEST_F(GrowthTest, WithoutAutomaticCollectionAFullHeapGrows) {
    OL_STATE_MEM(gc_auto_collect_enabled) = 0;
    gc_info_t start;
    gc_info(&start);
    // Garbage that a collection would reclaim fills the first area.
    while (OL_STATE_MEM(area).next == nullptr) {
        m_malloc(64);
    }
    gc_info_t grown;
    gc_info(&grown);
    EXPECT_GE(grown.used, start.total - 64);
    OL_STATE_MEM(gc_auto_collect_enabled) = 1;
    collect();
    EXPECT_EQ(OL_STATE_MEM(area).next, nullptr);
}

TEST_F(GcTest, AnAddedAreaHoldsWhatItWasSizedFor) {
    size_t port_blocks = port_heap_get_block_count();
    for (size_t blocks : {1u, 2u, 3u, 4u, 5u, 63u, 64u, 65u, 511u, 1000u}) {
        SCOPED_TRACE(blocks);
        size_t size = gc_compute_heap_size(blocks);
        byte *p = static_cast<byte *>(port_malloc(size, false));
        ASSERT_NE(p, nullptr);
        gc_add(p, p + size);
        ol_state_mem_area_t *a = &OL_STATE_MEM(area);
        while (a->next != nullptr) {
            a = a->next;
        }
        ASSERT_EQ(a, reinterpret_cast<ol_state_mem_area_t *>(p));
        EXPECT_GE(a->gc_alloc_table_byte_len * 4, blocks);
        EXPECT_EQ(a->gc_pool_end, reinterpret_cast<byte *>(reinterpret_cast<uintptr_t>(p + size) & ~15u));
        EXPECT_EQ(a->gc_pool_end - a->gc_pool_start, static_cast<ptrdiff_t>(a->gc_alloc_table_byte_len * 64));
        gc_check();
        collect();  // nothing lives in it, so it goes back
        EXPECT_EQ(port_heap_get_block_count(), port_blocks);
    }
    static_assert(gc_compute_heap_size(512) == 8512);
}

TEST_F(GcTest, TheFirstAreaFollowsTheLayoutFormula) {
    gc_deinit();
    for (size_t len : {528u, 1000u, 8192u, 8193u, 65536u}) {
        SCOPED_TRACE(len);
        std::memset(heap_, 0xee, len);
        gc_init(heap_, heap_ + len);
        const ol_state_mem_area_t &a = OL_STATE_MEM(area);
        size_t end = len & ~15u;
        size_t atb = (end - 1) * 8 / 528;
        EXPECT_EQ(a.gc_alloc_table_byte_len, atb);
        EXPECT_EQ(a.gc_finaliser_table_start, reinterpret_cast<byte *>(heap_) + atb + 1);
        EXPECT_EQ(a.gc_collect_table_start, a.gc_finaliser_table_start + (4 * atb + 7) / 8);
        EXPECT_EQ(a.gc_pool_end, reinterpret_cast<byte *>(heap_) + end);
        for (byte *t = a.gc_alloc_table_start; t < a.gc_collect_table_start + (4 * atb + 7) / 8; t++) {
            ASSERT_EQ(*t, 0);
        }
        gc_deinit();
    }
    gc_init(heap_, heap_ + heap_size_);
    qstr_init();
}

// ---------------------------------------------------------------------------
// Finalisers, through a native type whose __del__ is a C++ function.

struct fin_obj_t {
    ol_obj_base_t base;
    uint32_t mode;
    void *buffer;
    uint32_t id;
};

enum : uint32_t { FIN_RECORD, FIN_ALLOCATE, FIN_RAISE, FIN_FREE_BUFFER };

struct fin_log_t {
    std::vector<uint32_t> ids;
    ol_obj_t alloc_exc;
    bool was_locked;
};
static fin_log_t fin_log;

static ol_obj_t fin_del(ol_obj_t, size_t n_args, size_t, const ol_obj_t *args) {
    EXPECT_EQ(n_args, 1u);
    fin_obj_t *self = ol_obj_to_ptr<fin_obj_t>(args[0]);
    fin_log.ids.push_back(self->id);
    fin_log.was_locked = gc_is_locked();
    switch (self->mode) {
        case FIN_ALLOCATE:
            fin_log.alloc_exc = raised_by([] { m_malloc(16); });
            break;
        case FIN_RAISE:
            ol_raise_ValueError(OL_ERROR_TEXT("empty"));
        case FIN_FREE_BUFFER:
            m_free(self->buffer);
            break;
        default:
            break;
    }
    return ol_const_none;
}

OL_DEFINE_CONST_OBJ_TYPE(fin_del_fun_type, OL_QSTR___del__, OL_TYPE_FLAG_NONE, call, fin_del);
static const ol_obj_base_t fin_del_fun = {&fin_del_fun_type};

static void fin_attr(ol_obj_t self, qstr attr, ol_obj_t *dest) {
    if (attr == OL_QSTR___del__ && dest[0] == OL_OBJ_NULL) {
        dest[0] = ol_obj_from_ptr(&fin_del_fun);
        dest[1] = self;
    }
}
OL_DEFINE_CONST_OBJ_TYPE(fin_type, OL_QSTR_index, OL_TYPE_FLAG_NONE, attr, fin_attr);

// Each new object is held by a root until drop_fins, so that it cannot be
// collected, as it would be under collection stress, before the test means it.
__attribute__((noinline)) static uintptr_t new_fin(uint32_t id, uint32_t mode) {
    fin_obj_t *o = static_cast<fin_obj_t *>(ol_obj_malloc_with_finaliser_helper(sizeof(fin_obj_t), &fin_type));
    o->id = id;
    o->mode = mode;
    OL_STATE_VM(repl_line_history)[id % 8] = ol_obj_from_ptr(o);
    o->buffer = m_malloc(40);
    return hide(o);
}

static void drop_fins() {
    for (ol_obj_t &slot : OL_STATE_VM(repl_line_history)) {
        slot = OL_OBJ_NULL;
    }
}

class FinaliserTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        fin_log = {};
        // Starting the interpreter leaves addresses of its blocks in the dead
        // stack where the test's own frame will lie, in slots the test never
        // writes; a block freed since and given to a test object would look
        // referenced from there.
        scrub_stack();
    }
};

TEST_F(FinaliserTest, UnreachableObjectsAreFinalisedOnceWithTheHeapLocked) {
    uintptr_t kept = new_fin(1, FIN_RECORD);
    uintptr_t lost = new_fin(2, FIN_RECORD);
    // A block marked for finalising whose type was never set is skipped.
    uintptr_t untyped = hide(m_malloc_helper(16, OL_MALLOC_SCAN | OL_MALLOC_FINALISER));
    drop_fins();
    OL_STATE_VM(cwd) = ol_obj_from_ptr(unhide(kept));
    collect();
    EXPECT_EQ(fin_log.ids, std::vector<uint32_t>{2});
    EXPECT_TRUE(fin_log.was_locked);
    EXPECT_FALSE(gc_is_locked());
    EXPECT_FALSE(is_live_hidden(lost));
    EXPECT_FALSE(is_live_hidden(untyped));
    EXPECT_TRUE(is_live_hidden(kept));
    collect();
    EXPECT_EQ(fin_log.ids, std::vector<uint32_t>{2});

    // Tearing the heap down finalises what is still alive.
    gc_deinit();
    EXPECT_EQ(fin_log.ids, (std::vector<uint32_t>{2, 1}));
    EXPECT_FALSE(gc_alloc_possible());
    gc_init(heap_, heap_ + heap_size_);
    qstr_init();
}

TEST_F(FinaliserTest, AllocatingInAFinaliserRaisesAndFreeingWorks) {
    uintptr_t allocating = new_fin(1, FIN_ALLOCATE);
    uintptr_t freeing = new_fin(2, FIN_FREE_BUFFER);
    uintptr_t buffer = hide(unhide<fin_obj_t>(freeing)->buffer);
    gc_info_t before;
    gc_info(&before);
    drop_fins();
    collect();
    EXPECT_EQ(fin_log.ids, (std::vector<uint32_t>{1, 2}));
    ASSERT_NE(fin_log.alloc_exc, OL_OBJ_NULL);
    // The heap cannot hold the message while it is locked; the emergency
    // exception carries the class alone.
    EXPECT_TRUE(ol_obj_exception_match(fin_log.alloc_exc, &ol_type_MemoryError));
    EXPECT_FALSE(is_live_hidden(buffer));
    EXPECT_FALSE(is_live_hidden(allocating));
    gc_info_t after;
    gc_info(&after);
    EXPECT_EQ(before.used - after.used, 2 * (16 + 48));
    (void)freeing;
}

TEST_F(FinaliserTest, AFinaliserThatRaisesIsReportedAndTheCollectionGoesOn) {
    uintptr_t raising = new_fin(1, FIN_RAISE);
    uintptr_t after = new_fin(2, FIN_RECORD);
    drop_fins();
    testing::internal::CaptureStdout();
    collect();
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // Raised with the heap locked, the exception has no room for its message.
    EXPECT_NE(out.find("ValueError"), std::string::npos) << out;
    EXPECT_EQ(fin_log.ids, (std::vector<uint32_t>{1, 2}));
    EXPECT_FALSE(is_live_hidden(raising));
    EXPECT_FALSE(is_live_hidden(after));
    EXPECT_FALSE(gc_is_locked());
}

// Grows a finalised object past its buffer, which makes it move.
__attribute__((noinline)) static uintptr_t new_moved_fin(uint32_t id) {
    fin_obj_t *o = unhide<fin_obj_t>(new_fin(id, FIN_RECORD));
    fin_obj_t *moved = static_cast<fin_obj_t *>(m_realloc(o, 200));
    EXPECT_NE(moved, o);
    EXPECT_EQ(moved->id, id);
    EXPECT_FALSE(is_live(o));
    drop_fins();
    return hide(moved);
}

TEST_F(FinaliserTest, AMovedBlockKeepsItsFinaliser) {
    uintptr_t h = new_moved_fin(7);
    collect();
    EXPECT_EQ(fin_log.ids, std::vector<uint32_t>{7});
    EXPECT_FALSE(is_live_hidden(h));
}

// Allocations of many sizes side by side, every other one unreachable (and
// then the other way round): the sweep, which passes over whole words of tails
// and of free blocks, frees exactly the unreachable ones with all their tails,
// leaves the others whole and intact, and finalises an object that lies after
// long stretches without finalisers.
namespace {
constexpr size_t SWEEP_SIZES[] = {1, 17, 40, 3, 64, 2, 16, 33, 4, 5, 100, 1, 15, 48};

// Fills each block with its own byte; keeps those of the given parity in
// `holder` and returns the others hidden.
__attribute__((noinline)) std::vector<uintptr_t> lay_out(void **holder, size_t parity) {
    std::vector<uintptr_t> dropped;
    for (size_t i = 0; i < std::size(SWEEP_SIZES); i++) {
        byte *p = static_cast<byte *>(m_malloc_without_collect(SWEEP_SIZES[i] * BYTES_PER_BLOCK));
        std::memset(p, static_cast<int>(0x41 + i), SWEEP_SIZES[i] * BYTES_PER_BLOCK);
        if (i % 2 == parity) {
            holder[i] = p;
        } else {
            dropped.push_back(hide(p));
        }
    }
    return dropped;
}
}  // namespace

// Whether the kept blocks are whole and hold their bytes.
__attribute__((noinline)) static bool kept_intact(void **holder, size_t parity) {
    for (size_t i = parity; i < std::size(SWEEP_SIZES); i += 2) {
        byte *p = static_cast<byte *>(holder[i]);
        if (gc_nbytes(p) != SWEEP_SIZES[i] * BYTES_PER_BLOCK) {
            return false;
        }
        for (size_t k = 0; k < SWEEP_SIZES[i] * BYTES_PER_BLOCK; k++) {
            if (p[k] != 0x41 + i) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(FinaliserTest, TheSweepFreesExactlyTheUnreachable) {
    for (size_t parity = 0; parity < 2; parity++) {
        SCOPED_TRACE(parity);
        // Laid out without collections, so no dropped block is reused.
        OL_STATE_MEM(gc_auto_collect_enabled) = 0;
        void **holder = static_cast<void **>(m_malloc(sizeof(SWEEP_SIZES)));
        OL_STATE_VM(cwd) = ol_obj_from_ptr(holder);
        std::vector<uintptr_t> dropped = lay_out(holder, parity);
        uintptr_t fin = new_fin(9, FIN_RECORD);
        OL_STATE_MEM(gc_auto_collect_enabled) = 1;
        drop_fins();
        fin_log.ids.clear();
        collect();
        EXPECT_EQ(fin_log.ids, std::vector<uint32_t>{9});
        EXPECT_FALSE(is_live_hidden(fin));
        for (size_t d = 0; d < dropped.size(); d++) {
            EXPECT_FALSE(is_live_hidden(dropped[d])) << "dropped " << d;
        }
        EXPECT_TRUE(kept_intact(holder, parity));
        gc_check();
        // Emptied first, so that a stale copy of it keeps nothing of the next round.
        std::memset(holder, 0, sizeof(SWEEP_SIZES));
        OL_STATE_VM(cwd) = OL_OBJ_NULL;
        collect();
    }
}

// ---------------------------------------------------------------------------
// Resizing, freeing, locking.

TEST_F(GcTest, ResizingKeepsTheAddressWhenItCan) {
    byte *p = static_cast<byte *>(m_malloc(64));
    std::memset(p, 7, 64);
    EXPECT_EQ(m_realloc(p, 20), p);
    EXPECT_EQ(gc_nbytes(p), 32u);
    EXPECT_EQ(m_realloc(p, 100), p);  // the blocks it gave up are still free
    EXPECT_EQ(gc_nbytes(p), 112u);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[40], 0);  // grown bytes come zeroed
    EXPECT_EQ(m_realloc(p, 112), p);

    void *blocker = m_malloc(16);
    ASSERT_EQ(blocker, p + 112);
    EXPECT_EQ(m_realloc_maybe(p, 200, false), nullptr);
    EXPECT_EQ(gc_nbytes(p), 112u);
    byte *q = static_cast<byte *>(m_realloc(p, 200));
    EXPECT_NE(q, p);
    EXPECT_EQ(q[0], 7);
    EXPECT_FALSE(is_live(p));
    EXPECT_EQ(m_realloc(q, 0), nullptr);
    EXPECT_FALSE(is_live(q));
    byte *fresh = static_cast<byte *>(m_realloc(nullptr, 10));
    EXPECT_EQ(gc_nbytes(fresh), 16u);
    m_free(fresh);
    m_free(blocker);
}

TEST_F(GcTest, ALockedHeapNeitherAllocatesNorFrees) {
    void *p = m_malloc(16);
    gc_lock();
    gc_lock();
    EXPECT_TRUE(gc_is_locked());
    EXPECT_EQ(gc_alloc(16, 0), nullptr);
    EXPECT_EQ(gc_realloc(p, 64, true), nullptr);
    m_free(p);
    EXPECT_TRUE(is_live(p));
    ol_obj_t exc = raised_by([] { m_malloc(16); });
    EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_MemoryError));
    gc_unlock();
    EXPECT_TRUE(gc_is_locked());
    gc_unlock();
    EXPECT_FALSE(gc_is_locked());
    m_free(p);
    EXPECT_FALSE(is_live(p));
}

TEST_F(GcTest, AFailedAllocationRaisesWithItsSize) {
#if !VELMORA_GC_FAULT_INJECTION
    GTEST_SKIP() << "this build makes no allocation fail on purpose";
#else
    struct Case {
        size_t bytes;
        uint8_t flags;
        const char *raised;  // null: returns null instead
    };
    const Case cases[] = {
        {24, OL_MALLOC_RAISE | OL_MALLOC_SCAN, "MemoryError: memory allocation failed, allocating 24 bytes"},
        {1000, OL_MALLOC_RAISE, "MemoryError: memory allocation failed, allocating 1000 bytes"},
        {24, OL_MALLOC_SCAN, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        gc_fail_alloc_after(0);
        void *got = reinterpret_cast<void *>(1);
        ol_obj_t exc = raised_by([&] { got = m_malloc_helper(c.bytes, c.flags); });
        if (c.raised) {
            ASSERT_NE(exc, OL_OBJ_NULL);
            EXPECT_EQ(str_of(exc, PRINT_EXC), c.raised);
        } else {
            EXPECT_EQ(exc, OL_OBJ_NULL);
            EXPECT_EQ(got, nullptr);
        }
    }
    gc_fail_alloc_after(1);
    EXPECT_NE(m_malloc_maybe(16), nullptr);
    EXPECT_EQ(m_malloc_maybe(16), nullptr);
    EXPECT_NE(m_malloc_maybe(16), nullptr);
#endif
}

TEST_F(GcTest, InfoCountsBlocksAndRuns) {
    collect();
    gc_info_t base;
    gc_info(&base);
    EXPECT_EQ(base.total, OL_STATE_MEM(area).gc_alloc_table_byte_len * 64);
    EXPECT_EQ(base.used + base.free, base.total);
    EXPECT_EQ(base.max_new_split, port_heap_get_largest_free_size());
    volatile uintptr_t keep[4] = {reinterpret_cast<uintptr_t>(m_malloc(16)), reinterpret_cast<uintptr_t>(m_malloc(32)),
                                  reinterpret_cast<uintptr_t>(m_malloc(32)), reinterpret_cast<uintptr_t>(m_malloc(5000))};
    gc_info_t info;
    gc_info(&info);
    EXPECT_EQ(info.used - base.used, (1 + 2 + 2 + 313) * BYTES_PER_BLOCK);
    EXPECT_EQ(info.num_1block - base.num_1block, 1u);
    EXPECT_EQ(info.num_2block - base.num_2block, 2u);
    EXPECT_EQ(info.max_block, 313u);
    EXPECT_LE(info.max_free * BYTES_PER_BLOCK, info.free);
    for (volatile uintptr_t &k : keep) {
        m_free(reinterpret_cast<void *>(static_cast<uintptr_t>(k)));
    }
}

TEST_F(GcTest, OnlyPoolAddressesAreOnTheHeap) {
    void *p = m_malloc(16);
    EXPECT_TRUE(gc_ptr_on_heap(p));
    EXPECT_TRUE(gc_ptr_on_heap(static_cast<char *>(p) + 5));
    EXPECT_FALSE(gc_ptr_on_heap(OL_STATE_MEM(area).gc_alloc_table_start));
    EXPECT_FALSE(gc_ptr_on_heap(OL_STATE_MEM(area).gc_pool_end));
    EXPECT_FALSE(gc_ptr_on_heap(&ol_type_int));
    EXPECT_EQ(gc_nbytes(static_cast<char *>(p) + 16), 0u);
    m_free(p);
}

TEST(GcOutsideARun, AllocatingEntersSafeMode) {
    ASSERT_FALSE(gc_alloc_possible());
    EXPECT_EQ(gc_alloc(0, 0), nullptr);
    // The supervisor resets the board into safe mode: without a board runner
    // to restart it, the process ends as a powered-off board does.
    EXPECT_EXIT(gc_alloc(16, 0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(m_malloc(1), testing::ExitedWithCode(0), "");
}

// The search hints (the start of the single-block search with its fast
// path, the per-length starts of multi-block searches) only save work: every
// allocation must land where a plain scan of the tables puts it: one block at
// the first free block from the area's search start, n blocks at the first
// run of n free blocks in the area. Checked at every allocation of a churn of
// mixed sizes with frees, resizes, dropped blocks and collections, first with
// collections only where the test makes them (so that each place is known
// beforehand), then with the automatic ones, after which first fit still holds.
namespace {
size_t free_run_before(const byte *p, size_t n) {
    const ol_state_mem_area_t &a = OL_STATE_MEM(area);
    size_t run = 0;
    for (const byte *q = a.gc_pool_start; q < p; q += BYTES_PER_BLOCK) {
        run = gc_ptr_in_use(q) ? 0 : run + 1;
        if (run >= n) {
            return run;
        }
    }
    return 0;
}

// Where the rules put n blocks in the first area, or null.
const byte *planned_place(size_t n) {
    const ol_state_mem_area_t &a = OL_STATE_MEM(area);
    size_t from = n == 1 ? a.gc_last_free_atb_index * 4 : 0;
    size_t run = 0;
    for (const byte *q = a.gc_pool_start + from * BYTES_PER_BLOCK; q < a.gc_pool_end; q += BYTES_PER_BLOCK) {
        run = gc_ptr_in_use(q) ? 0 : run + 1;
        if (run == n) {
            return q - (n - 1) * BYTES_PER_BLOCK;
        }
    }
    return nullptr;
}
}  // namespace

TEST_F(GcTest, AllocationsLandWhereTheSearchRulesPutThem) {
    void *live[32] = {};
    uint32_t seed = 99;
    for (int automatic = 0; automatic < 2; automatic++) {
        SCOPED_TRACE(automatic ? "automatic collections" : "explicit collections");
        OL_STATE_MEM(gc_auto_collect_enabled) = static_cast<uint16_t>(automatic);
        size_t checked = 0;
        for (int step = 0; step < 3000; step++) {
            seed = seed * 1103515245u + 12345u;
            size_t slot = (seed >> 8) % 32;
            size_t r = (seed >> 16) % 8;
            size_t n = r == 0 ? 17 + (seed >> 20) % 30 : r < 3 ? 2 + (seed >> 20) % 15 : 1 + (seed >> 20) % 3;
            unsigned action = (seed >> 12) % 6;
            if (action == 1 && live[slot] != nullptr) {
                live[slot] = m_realloc(live[slot], n * BYTES_PER_BLOCK);  // shrinks, grows or moves
                continue;
            }
            if (action == 0) {
                m_free(live[slot]);  // an explicit free; otherwise the old block is dropped
            }
            live[slot] = nullptr;
            const byte *planned = automatic ? nullptr : planned_place(n);
            byte *p = static_cast<byte *>(m_malloc(n * BYTES_PER_BLOCK));
            const ol_state_mem_area_t &a = OL_STATE_MEM(area);
            if (!automatic) {
                ASSERT_EQ(p, planned) << "step " << step << ", " << n << " blocks";
                checked++;
            } else if (p >= a.gc_pool_start && p < a.gc_pool_end) {
                ASSERT_EQ(free_run_before(p, n), 0u) << "step " << step << ", " << n << " blocks";
                checked++;
            }
            live[slot] = p;
            gc_check();
            if (step % 100 == 99) {
                collect();
            }
        }
        EXPECT_GT(checked, 2000u);
    }
    OL_STATE_MEM(gc_auto_collect_enabled) = 1;
}

// Freeing the block after a one-block hole makes a two-block run that starts
// at the hole, before the freed block: the next two-block request gets it.
TEST_F(GcTest, AFreeJoinsTheHoleBeforeIt) {
    // No collection may free x behind the test's back (the stress build
    // collects before every allocation otherwise).
    OL_STATE_MEM(gc_auto_collect_enabled) = 0;
    void *x = m_malloc(16);
    byte *a = static_cast<byte *>(m_malloc(16));
    void *b = m_malloc(16);
    void *c = m_malloc(16);
    void *z1 = m_malloc(32);
    ASSERT_EQ(a, static_cast<byte *>(x) + 16);
    m_free(a);
    void *z2 = m_malloc(32);  // the hole is too short: this goes past z1
    EXPECT_GT(z2, z1);
    m_free(b);
    EXPECT_EQ(m_malloc(32), a);
    m_free(c);
    OL_STATE_MEM(gc_auto_collect_enabled) = 1;
}

// The board's C library allocator: a bounded arena whose freed blocks merge
// again, so that its largest-free-block answer stays exact; and the port heap
// on it, as this board has it.
#include <cstring>

#include <board_libc/malloc.h>

#include "ports/zephyr-vl/zephyr/sim/libc_heap_sim.h"
#include "supervisor/port_heap.h"
#include "tests/unit/test_support.h"

// Gives each test a fresh arena of SIZE bytes. A test must free all it allocates, because the size
// cannot be changed while blocks are out and TearDown sets it back to 0.
class LibcHeapTest : public ::testing::Test {
   protected:
    static constexpr size_t SIZE = 4096;
    // What each block costs beyond its payload, so an empty arena can hand out at most 4096 - 16 =
    // 4080 bytes.
    static constexpr size_t HEADER = 16;
    void SetUp() override {
        ASSERT_TRUE(sim_libc_heap_set_size(SIZE));
    }
    void TearDown() override {
        EXPECT_EQ(sim_libc_heap_get_block_count(), 0u);
        EXPECT_TRUE(sim_libc_heap_set_size(0));
    }
};

TEST_F(LibcHeapTest, BlocksAreAlignedAndTheLargestFreeShrinks) {
    EXPECT_EQ(sim_libc_heap_get_size(), SIZE);
    EXPECT_EQ(sim_libc_heap_largest_free(), SIZE - HEADER);
    struct Case {
        size_t bytes;
        // The payload rounded up to 16, with 16 as the least, plus the header: 17 gives 32 + 16 =
        // 48, and 100 gives 112 + 16 = 128.
        size_t cost;
    };
    const Case cases[] = {{0, 32}, {1, 32}, {16, 32}, {17, 48}, {100, 128}};
    void *blocks[OL_ARRAY_SIZE(cases)];
    size_t largest = sim_libc_heap_largest_free();
    for (size_t i = 0; i < OL_ARRAY_SIZE(cases); i++) {
        SCOPED_TRACE(cases[i].bytes);
        blocks[i] = board_libc::malloc(cases[i].bytes);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
        EXPECT_EQ(largest - sim_libc_heap_largest_free(), cases[i].cost);
        largest = sim_libc_heap_largest_free();
        // Fills the whole payload, so a block overlapping a neighbour's header would upset the
        // later calls.
        std::memset(blocks[i], 0x5a, cases[i].bytes);
    }
    // Freed in an order that needs merging with both neighbours.
    for (size_t i : {1u, 3u, 2u, 0u, 4u}) {
        // Freeing 1 and 3 leaves 2 between two gaps, so freeing 2 joins both sides. Block 0 then
        // joins the gap after it, and 4 links that to the free tail.
        board_libc::free(blocks[i]);
    }
    EXPECT_EQ(sim_libc_heap_largest_free(), SIZE - HEADER);
    EXPECT_EQ(sim_libc_heap_get_used(), 0u);
    board_libc::free(nullptr);
}

TEST_F(LibcHeapTest, TheLimitIsExact) {
    size_t largest = sim_libc_heap_largest_free();
    EXPECT_EQ(board_libc::malloc(largest + 1), nullptr);
    EXPECT_EQ(board_libc::malloc(SIZE * 2), nullptr);
    // Rounding up and adding the header would wrap around to a small size, so this must be refused
    // rather than served.
    EXPECT_EQ(board_libc::malloc(SIZE_MAX), nullptr);
    void *all = board_libc::malloc(largest);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(sim_libc_heap_largest_free(), 0u);
    EXPECT_EQ(board_libc::malloc(1), nullptr);
    EXPECT_FALSE(sim_libc_heap_set_size(8192));  // blocks are out
    board_libc::free(all);
}

TEST_F(LibcHeapTest, ReallocGrowsInPlaceOrMovesWithItsContents) {
    char *a = static_cast<char *>(board_libc::malloc(32));
    // 31 characters and the terminator fill the block exactly.
    std::memcpy(a, "0123456789abcdefghijklmnopqrstu", 32);
    EXPECT_EQ(board_libc::realloc(a, 200), a);  // free space follows
    EXPECT_EQ(board_libc::realloc(a, 16), a);
    // Takes space behind the shrunken block, so that growing it to 300 bytes has to move it.
    char *b = static_cast<char *>(board_libc::malloc(16));
    char *moved = static_cast<char *>(board_libc::realloc(a, 300));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    // Only 16 bytes are compared, as the shrink gave up the rest.
    EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
    EXPECT_EQ(board_libc::realloc(moved, SIZE), nullptr);  // too large: left as it was
    EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
    char *fresh = static_cast<char *>(board_libc::realloc(nullptr, 8));
    EXPECT_NE(fresh, nullptr);
    board_libc::free(fresh);
    board_libc::free(moved);
    board_libc::free(b);
    EXPECT_EQ(sim_libc_heap_largest_free(), SIZE - HEADER);
}

TEST(LibcHeapDeathTest, FreeingWhatItDidNotHandOutIsCaught) {
    static char not_a_block[64];
    // EXPECT_DEATH runs the call in a child process, so this process's heap stays usable. The
    // offset of 16 keeps a header read before the pointer inside the array.
    EXPECT_DEATH(board_libc::free(not_a_block + 16), "bad block");
    void *p = board_libc::malloc(16);
    board_libc::free(p);
    EXPECT_DEATH(board_libc::free(p), "bad block");
}

// The port heap is the C library's allocator here, and answers the board's
// fixed largest free size whatever the arena holds.
TEST_F(LibcHeapTest, ThePortHeapIsTheCLibraryAllocator) {
    port_heap_init();
    EXPECT_EQ(port_heap_get_largest_free_size(), 65536u);
    void *a = port_malloc(100, true);
    ASSERT_NE(a, nullptr);
    void *start;
    void *end;
    board_free_ram_region(&start, &end);
    EXPECT_GE(a, start);
    EXPECT_LT(a, end);
    // The one block is a, so port_heap_init holds none itself.
    EXPECT_EQ(sim_libc_heap_get_block_count(), 1u);
    a = port_realloc(a, 2000, false);
    ASSERT_NE(a, nullptr);
    // Even an empty arena could not serve SIZE bytes, since the header needs room too.
    EXPECT_EQ(port_malloc(SIZE, false), nullptr) << "the arena is the limit, not the answer";
    EXPECT_EQ(port_heap_get_largest_free_size(), 65536u);
    port_free(a);
    port_free(nullptr);
}

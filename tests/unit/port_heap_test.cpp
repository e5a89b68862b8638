// The port heap of the simulated board: a bounded arena whose freed blocks
// merge again, so that its largest-free-block answer stays exact.
#include <cstring>

#include "ports/zephyr-vl/supervisor/port_heap.h"
#include "tests/unit/test_support.h"

// Gives each test an empty arena of 4096 bytes. A test has to free all its blocks: TearDown counts
// them, and the size cannot be changed while blocks are out.
class PortHeapTest : public ::testing::Test {
   protected:
    static constexpr size_t SIZE = 4096;
    // Bookkeeping bytes per block: an empty arena can hand out 4096 - 16 = 4080 bytes.
    static constexpr size_t HEADER = 16;
    void SetUp() override {
        ASSERT_TRUE(port_heap_set_size(SIZE));
        port_heap_init();
    }
    void TearDown() override {
        EXPECT_EQ(port_heap_get_block_count(), 0u);
        EXPECT_TRUE(port_heap_set_size(0));
    }
};

TEST_F(PortHeapTest, BlocksAreAlignedAndTheLargestFreeShrinks) {
    EXPECT_EQ(port_heap_get_size(), SIZE);
    EXPECT_EQ(port_heap_get_largest_free_size(), SIZE - HEADER);
    struct Case {
        size_t bytes;
        size_t cost;
    };
    // The cost is the request rounded up to 16, at least 16, plus the header: 17 becomes 32 + 16 =
    // 48, and 100 becomes 112 + 16 = 128.
    const Case cases[] = {{0, 32}, {1, 32}, {16, 32}, {17, 48}, {100, 128}};
    void *blocks[OL_ARRAY_SIZE(cases)];
    size_t largest = port_heap_get_largest_free_size();
    for (size_t i = 0; i < OL_ARRAY_SIZE(cases); i++) {
        SCOPED_TRACE(cases[i].bytes);
        blocks[i] = port_malloc(cases[i].bytes, true);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u);
        EXPECT_EQ(largest - port_heap_get_largest_free_size(), cases[i].cost);
        largest = port_heap_get_largest_free_size();
        std::memset(blocks[i], 0x5a, cases[i].bytes);
    }
    // Freed in an order that needs merging with both neighbours.
    for (size_t i : {1u, 3u, 2u, 0u, 4u}) {
        // Blocks 1 and 3 are free when 2 goes, so 2 joins both sides; 0 then merges forwards, and
        // 4 closes the gap to the free tail.
        port_free(blocks[i]);
    }
    EXPECT_EQ(port_heap_get_largest_free_size(), SIZE - HEADER);
    EXPECT_EQ(port_heap_get_used(), 0u);
    port_free(nullptr);
}

TEST_F(PortHeapTest, TheLimitIsExact) {
    size_t largest = port_heap_get_largest_free_size();
    EXPECT_EQ(port_malloc(largest + 1, false), nullptr);
    EXPECT_EQ(port_malloc(SIZE * 2, false), nullptr);
    // Rounding this up or adding a header would wrap round to a small size.
    EXPECT_EQ(port_malloc(SIZE_MAX, false), nullptr);
    void *all = port_malloc(largest, false);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(port_heap_get_largest_free_size(), 0u);
    EXPECT_EQ(port_malloc(1, false), nullptr);
    EXPECT_FALSE(port_heap_set_size(8192));  // blocks are out
    port_free(all);
}

TEST_F(PortHeapTest, ReallocGrowsInPlaceOrMovesWithItsContents) {
    char *a = static_cast<char *>(port_malloc(32, false));
    // 31 characters and the terminating zero fill the 32 bytes exactly.
    std::memcpy(a, "0123456789abcdefghijklmnopqrstu", 32);
    EXPECT_EQ(port_realloc(a, 200, false), a);  // free space follows
    EXPECT_EQ(port_realloc(a, 16, false), a);
    // Takes the space behind the shrunken block, so the next realloc has to move.
    char *b = static_cast<char *>(port_malloc(16, false));
    char *moved = static_cast<char *>(port_realloc(a, 300, false));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a);
    // Only 16 bytes are compared, as the shrink gave up the rest.
    EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
    EXPECT_EQ(port_realloc(moved, SIZE, false), nullptr);  // too large: left as it was
    EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
    char *fresh = static_cast<char *>(port_realloc(nullptr, 8, false));
    EXPECT_NE(fresh, nullptr);
    port_free(fresh);
    port_free(moved);
    port_free(b);
    EXPECT_EQ(port_heap_get_largest_free_size(), SIZE - HEADER);
}

TEST(PortHeapDeathTest, FreeingWhatItDidNotHandOutIsCaught) {
    static char not_a_block[64];
    // The death check runs in a child process, so the abort does not end the test. The offset
    // leaves 16 bytes of the array where a header would be.
    EXPECT_DEATH(port_free(not_a_block + 16), "assertion failed");
    void *p = port_malloc(16, false);
    port_free(p);
    EXPECT_DEATH(port_free(p), "assertion failed");
}

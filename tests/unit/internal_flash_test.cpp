// The drive's block device over the simulated NOR flash: the boot record as
// block 0, the block count, the bounds, page writes absorbed in the RAM cache
// until a flush, direct programming of erased space, and the cache released.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ports/zephyr-vl/zephyr/sim/nor_flash_sim.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"

namespace {

constexpr uint32_t DRIVE_BLOCKS = 5104;

class InternalFlashTest : public ::testing::Test {
   protected:
    void SetUp() override {
        sim_flash_attach_memory();
        sim_flash_clear_faults();
        supervisor_flash_init();
        supervisor_flash_release_cache();
        sim_flash_reset_counters();
    }
    void TearDown() override {
        supervisor_flash_flush();  // ends the dirty period and its hold on the tick
        supervisor_flash_deinit();
        sim_flash_detach();
    }
    static std::vector<uint8_t> block_of(uint8_t v) { return std::vector<uint8_t>(512, v); }
    std::vector<uint8_t> read(uint32_t block, uint32_t n = 1) {
        std::vector<uint8_t> out(512 * n);
        EXPECT_EQ(flash_read_blocks(nullptr, out.data(), block, n), 0);
        return out;
    }
    int write(uint32_t block, std::vector<uint8_t> data) {
        return flash_write_blocks(nullptr, data.data(), block, static_cast<uint32_t>(data.size() / 512));
    }
};

TEST_F(InternalFlashTest, BlockZeroIsTheBootRecordAndTheCountsAgree) {
    std::vector<uint8_t> mbr = read(0);
    EXPECT_EQ(mbr[0x1C2], 0x06);
    EXPECT_EQ(mbr[0x1BF], 0xFF);
    uint32_t first, count;
    std::memcpy(&first, &mbr[0x1C6], 4);
    std::memcpy(&count, &mbr[0x1CA], 4);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(count, DRIVE_BLOCKS);
    EXPECT_EQ(mbr[0x1FE], 0x55);
    EXPECT_EQ(mbr[0x1FF], 0xAA);
    EXPECT_EQ(mbr[0], 0);
    uint32_t out;
    ASSERT_TRUE(flash_ioctl(nullptr, 4, 0, &out));
    EXPECT_EQ(out, DRIVE_BLOCKS + 1);
    ASSERT_TRUE(flash_ioctl(nullptr, 5, 0, &out));
    EXPECT_EQ(out, 512u);
    EXPECT_FALSE(flash_ioctl(nullptr, 9, 0, &out));

    // Writing block 0 alone changes nothing; a write from 0 over more fails.
    EXPECT_EQ(write(0, block_of(0x11)), 0);
    EXPECT_EQ(read(0), mbr);
    std::vector<uint8_t> two(1024, 0x22);
    EXPECT_NE(flash_write_blocks(nullptr, two.data(), 0, 2), 0);

    // A read from block 0 over more gives the drive's first blocks after it.
    ASSERT_EQ(write(1, block_of(0x33)), 0);
    std::vector<uint8_t> both = read(0, 2);
    EXPECT_TRUE(std::equal(both.begin() + 512, both.end(), block_of(0x33).begin()));
}

TEST_F(InternalFlashTest, TheLastBlockWorksAndTheOnePastItFails) {
    EXPECT_EQ(write(DRIVE_BLOCKS, block_of(0x44)), 0);
    EXPECT_EQ(read(DRIVE_BLOCKS), block_of(0x44));
    std::vector<uint8_t> buf(512);
    EXPECT_NE(flash_read_blocks(nullptr, buf.data(), DRIVE_BLOCKS + 1, 1), 0);
    EXPECT_NE(write(DRIVE_BLOCKS + 1, block_of(0x44)), 0);
    // The scratch page past the drive was never touched by the drive's writes.
    supervisor_flash_release_cache();
    const uint8_t *scratch = sim_flash_image() + 0x181000 + DRIVE_BLOCKS * 512;
    for (int i = 0; i < 4096; i++) ASSERT_EQ(scratch[i], 0xFF) << i;
}

TEST_F(InternalFlashTest, ErasedSpaceIsProgrammedWithoutAPageCycle) {
    for (uint32_t b = 1; b <= 16; b++) ASSERT_EQ(write(b, block_of(static_cast<uint8_t>(b))), 0);
    EXPECT_EQ(sim_flash_counters().page_erases, 0u);
    EXPECT_EQ(sim_flash_counters().program_calls, 16u);
    supervisor_flash_flush();
    EXPECT_EQ(sim_flash_counters().page_erases, 0u);
    for (uint32_t b = 1; b <= 16; b++) EXPECT_EQ(read(b), block_of(static_cast<uint8_t>(b)));
}

TEST_F(InternalFlashTest, ASectorRewrittenTwiceErasesItsPageOnceAtTheFlush) {
    ASSERT_EQ(write(10, block_of(0x01)), 0);  // into erased space
    ASSERT_EQ(write(12, block_of(0x02)), 0);
    sim_flash_reset_counters();
    ASSERT_EQ(write(10, block_of(0x03)), 0);
    ASSERT_EQ(write(10, block_of(0x04)), 0);
    EXPECT_EQ(read(10), block_of(0x04));  // from the cache
    EXPECT_EQ(sim_flash_counters().page_erases, 0u);
    supervisor_flash_flush();
    EXPECT_EQ(sim_flash_counters().page_erases, 1u);
    EXPECT_EQ(sim_flash_page_erases((0x181000 + 8 * 512) / 4096), 1u);
    // Only blocks that are not blank are programmed back.
    EXPECT_EQ(sim_flash_counters().program_calls, 2u);
    EXPECT_EQ(read(10), block_of(0x04));
    EXPECT_EQ(read(12), block_of(0x02));
    EXPECT_EQ(read(11), block_of(0xFF));
    // A second flush with nothing new writes nothing.
    supervisor_flash_flush();
    EXPECT_EQ(sim_flash_counters().page_erases, 1u);
}

TEST_F(InternalFlashTest, AFailedEraseLeavesThePageAsItWas) {
    ASSERT_EQ(write(20, block_of(0x05)), 0);
    ASSERT_EQ(write(21, block_of(0x06)), 0);
    ASSERT_EQ(write(20, block_of(0x07)), 0);
    sim_flash_fail_nth(SIM_FLASH_ERASE, 1);
    supervisor_flash_release_cache();
    EXPECT_EQ(read(20), block_of(0x05));
    EXPECT_EQ(read(21), block_of(0x06));
}
TEST_F(InternalFlashTest, TheTickFlushesAboutASecondAfterTheFirstWrite) {
    ASSERT_EQ(write(30, block_of(0x08)), 0);
    ASSERT_EQ(write(30, block_of(0x09)), 0);  // cached: the page waits
    filesystem_flush();                       // restarts the countdown at 1000
    ASSERT_EQ(write(30, block_of(0x0A)), 0);
    sim_flash_reset_counters();
    for (int ms = 0; ms < 999; ms++) filesystem_tick();
    filesystem_background();
    EXPECT_EQ(sim_flash_counters().page_erases, 0u) << "not yet";
    filesystem_tick();
    filesystem_background();
    EXPECT_EQ(sim_flash_counters().page_erases, 1u) << "written back at 1000 ms";
    EXPECT_EQ(read(30), block_of(0x0A));
}
}  // namespace

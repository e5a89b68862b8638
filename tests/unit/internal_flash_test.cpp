// The drive's block device over the simulated NOR flash: the boot record as
// block 0, the block count, the bounds, page writes absorbed in the RAM cache
// until a flush, direct programming of erased space, the cache released, and
// page rewrites that survive a power cut at any program or erase.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <zephyr/storage/flash_map.h>

#include "ports/zephyr-vl/zephyr/sim/kernel_sim.h"
#include "ports/zephyr-vl/zephyr/sim/nor_flash_sim.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "supervisor/port_heap.h"

namespace {

// The partition's 639 pages of 8 blocks, less the journal and scratch pages.
constexpr uint32_t DRIVE_BLOCKS = 637 * 8;
constexpr uint32_t PARTITION = 0x181000;
constexpr uint32_t JOURNAL_PAGE = (PARTITION + 637 * 4096) / 4096;
constexpr uint32_t SCRATCH_PAGE = JOURNAL_PAGE + 1;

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
    // The device started again, on fresh erased flash or on the flash as it
    // is (after a power cut the old device's write-back does nothing).
    void restart(bool fresh_flash) {
        supervisor_flash_deinit();
        if (fresh_flash) sim_flash_attach_memory();
        sim_flash_clear_faults();
        supervisor_flash_init();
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
    // The journal and scratch pages past the drive were never touched by a
    // write into erased space.
    supervisor_flash_release_cache();
    const uint8_t *reserved = sim_flash_image() + PARTITION + DRIVE_BLOCKS * 512;
    for (int i = 0; i < 2 * 4096; i++) ASSERT_EQ(reserved[i], 0xFF) << i;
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
    // The page and the scratch page that takes its image first, once each.
    EXPECT_EQ(sim_flash_counters().page_erases, 2u);
    EXPECT_EQ(sim_flash_page_erases((PARTITION + 8 * 512) / 4096), 1u);
    EXPECT_EQ(sim_flash_page_erases(SCRATCH_PAGE), 1u);
    // Only blocks that are not blank are programmed, into the scratch page and
    // back; and the journal's record and its completion mark.
    EXPECT_EQ(sim_flash_counters().program_calls, 2u + 1u + 2u + 1u);
    EXPECT_EQ(read(10), block_of(0x04));
    EXPECT_EQ(read(12), block_of(0x02));
    EXPECT_EQ(read(11), block_of(0xFF));
    // A second flush with nothing new writes nothing.
    supervisor_flash_flush();
    EXPECT_EQ(sim_flash_counters().page_erases, 2u);
}

// A failure of the flash while a page is rewritten: before the page is touched
// the write-back is abandoned; after, it is tried again from the scratch page;
// when that fails too, the page reads from the scratch page until start-up
// finishes it.
TEST_F(InternalFlashTest, AFailedRewriteLosesNeitherTheOldPageNorTheNew) {
    struct Case {
        const char *what;
        uint32_t failed_erase;    // 1 the scratch page, 2 the page
        uint32_t failed_program;  // 0 none; 4: the retry's first, after two blocks and the record
        uint8_t block20;          // what block 20 holds afterwards
    };
    const Case cases[] = {
        {"the scratch page's erase fails", 1, 0, 0x05},
        {"the page's erase fails", 2, 0, 0x07},
        {"the page's erase and then its retry fail", 2, 4, 0x07},
    };
    for (const Case &c : cases) {
        restart(true);
        ASSERT_EQ(write(20, block_of(0x05)), 0);  // into erased space
        ASSERT_EQ(write(21, block_of(0x06)), 0);
        ASSERT_EQ(write(20, block_of(0x07)), 0);
        sim_flash_fail_nth(SIM_FLASH_ERASE, c.failed_erase);
        if (c.failed_program != 0) sim_flash_fail_nth(SIM_FLASH_PROGRAM, c.failed_program);
        supervisor_flash_release_cache();
        EXPECT_EQ(read(20), block_of(c.block20)) << c.what;
        EXPECT_EQ(read(21), block_of(0x06)) << c.what;
        restart(false);
        EXPECT_EQ(read(20), block_of(c.block20)) << c.what << ", after a restart";
        EXPECT_EQ(read(21), block_of(0x06)) << c.what << ", after a restart";
    }
}

// Takes the whole port heap, so that no RAM cache can be had.
struct PortHeapHog {
    std::vector<void *> blocks;
    PortHeapHog() {
        for (size_t size = 1 << 16; size >= 8; size /= 2) {
            while (void *p = port_malloc(size, false)) blocks.push_back(p);
        }
    }
    ~PortHeapHog() {
        for (void *p : blocks) port_free(p);
    }
};

// Shared-layer blocks 9 to 16 are the drive's second page: eight synced
// blocks, of which two are rewritten and the page written back with power cut
// at each of the write-back's erases and programs in turn. After the cut and a
// restart the page holds the old blocks or the new ones, the drive's other
// page its synced block, and the journal goes on taking rewrites.
TEST_F(InternalFlashTest, APowerCutDuringARewriteLeavesThePageOldOrNew) {
    struct Case {
        const char *what;
        bool ram_cache;
        int earlier_rewrites;  // 256 fill the journal page: the write-back erases it
    };
    const Case cases[] = {
        {"with the RAM cache", true, 0},
        {"with the RAM cache, the journal page full", true, 256},
        {"staged in the scratch page", false, 0},
        {"staged in the scratch page, the journal page full", false, 256},
    };
    std::vector<uint8_t> old_page, new_page;
    for (uint8_t i = 0; i < 8; i++) {
        std::vector<uint8_t> b = block_of(static_cast<uint8_t>(0x10 + i));
        old_page.insert(old_page.end(), b.begin(), b.end());
        if (i == 2 || i == 5) b = block_of(static_cast<uint8_t>(0x30 + i));
        new_page.insert(new_page.end(), b.begin(), b.end());
    }
    for (const Case &c : cases) {
        for (sim_flash_op_t op : {SIM_FLASH_ERASE, SIM_FLASH_PROGRAM}) {
            int olds = 0, news = 0;
            for (uint32_t n = 1;; n++) {
                SCOPED_TRACE(::testing::Message() << c.what << ", power cut at " << (op == SIM_FLASH_ERASE ? "erase " : "program ") << n);
                restart(true);
                ASSERT_EQ(flash_write_blocks(nullptr, old_page.data(), 9, 8), 0);
                for (int k = 0; k < c.earlier_rewrites; k++) {
                    ASSERT_EQ(write(1, block_of(static_cast<uint8_t>(k))), 0);
                    supervisor_flash_flush();
                }
                uint8_t block1 = static_cast<uint8_t>(c.earlier_rewrites - 1);
                {
                    std::unique_ptr<PortHeapHog> hog(c.ram_cache ? nullptr : new PortHeapHog);
                    ASSERT_EQ(write(11, block_of(0x32)), 0);
                    ASSERT_EQ(write(14, block_of(0x35)), 0);
                    sim_flash_cut_power_at(op, n);
                    supervisor_flash_flush();
                }
                if (!sim_flash_power_is_cut()) {
                    EXPECT_EQ(read(9, 8), new_page) << "the write-back without a cut";
                    break;
                }
                restart(false);
                std::vector<uint8_t> page = read(9, 8);
                ASSERT_TRUE(page == old_page || page == new_page);
                (page == old_page ? olds : news)++;
                if (c.earlier_rewrites > 0) {
                    EXPECT_EQ(read(1), block_of(block1));
                }
                ASSERT_EQ(write(12, block_of(0x44)), 0);
                supervisor_flash_flush();
                restart(false);
                std::vector<uint8_t> want = page;
                std::fill(want.begin() + 3 * 512, want.begin() + 4 * 512, 0x44);
                ASSERT_EQ(read(9, 8), want) << "a rewrite after the restart";
            }
            // Programs come before the record (the image into the scratch
            // page) and after it (the page itself); erases may not.
            EXPECT_GT(olds + news, 0) << c.what;
            if (op == SIM_FLASH_PROGRAM) {
                EXPECT_GT(olds, 0) << c.what;
                EXPECT_GT(news, 0) << c.what;
            }
        }
    }
}

// The cut fell on the page's erase: start-up writes the page from the scratch
// page only while the image there has the record's checksum.
TEST_F(InternalFlashTest, StartUpFinishesARewriteOnlyFromItsOwnImage) {
    for (bool damaged : {false, true}) {
        restart(true);
        ASSERT_EQ(write(9, block_of(0x10)), 0);
        ASSERT_EQ(write(16, block_of(0x17)), 0);
        ASSERT_EQ(write(9, block_of(0x30)), 0);
        sim_flash_cut_power_at(SIM_FLASH_ERASE, 2);  // the scratch page's, then the page's
        supervisor_flash_flush();
        ASSERT_TRUE(sim_flash_power_is_cut());
        supervisor_flash_deinit();
        sim_flash_clear_faults();
        if (damaged) {
            const flash_area *area;
            ASSERT_EQ(flash_area_open(2, &area), 0);
            const uint8_t zero = 0;
            ASSERT_EQ(flash_area_write(area, 638 * 4096 + 7 * 512 + 100, &zero, 1), 0);
        }
        sim_printk_clear();
        supervisor_flash_init();
        bool replayed = sim_printk_captured().find("rewriting page 4096 from the scratch page") != std::string::npos;
        EXPECT_EQ(replayed, !damaged);
        // The cut erased the page's first half.
        EXPECT_EQ(read(9), damaged ? block_of(0xFF) : block_of(0x30));
        EXPECT_EQ(read(16), block_of(0x17));
    }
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
    EXPECT_EQ(sim_flash_page_erases((PARTITION + 24 * 512) / 4096), 1u) << "written back at 1000 ms";
    EXPECT_EQ(read(30), block_of(0x0A));
}
}  // namespace

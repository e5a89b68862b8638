// The board's NOR flash behind the flash map: programming only clears bits,
// erases take whole aligned pages, partitions bound every access, the counters
// count, injected faults and power cuts behave, and the file persists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include "ports/zephyr-vl/zephyr/sim/nor_flash_sim.h"

namespace {

// Drives the simulated flash chip through the flash map calls and checks the outcome through
// reads, the raw image and the simulator's counters. Each test starts on a memory-backed chip with
// cleared counters and faults and the drive partition opened, and ends with the chip detached.
// Offsets passed to the flash map calls are relative to a partition, while the image, page numbers
// and page information count from the start of the device. The simulator's state is shared by all
// tests, so faults or handlers left armed would leak into the next one.
class NorFlashTest : public ::testing::Test {
   protected:
    void SetUp() override {
        sim_flash_attach_memory();
        sim_flash_reset_counters();
        sim_flash_clear_faults();
        ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(velmora_partition), &drive), 0);
    }
    void TearDown() override {
        sim_flash_clear_faults();
        // The handler is a plain function registered with the simulator, so it would outlive the
        // test that installed it.
        sim_flash_set_power_cut_handler(nullptr);
        sim_flash_detach();
    }
    // The offset is relative to the drive partition. A failed read marks the test as failed but
    // doesn't stop it, and the vector is returned anyway.
    std::vector<uint8_t> read(off_t offset, size_t len) {
        std::vector<uint8_t> out(len);
        EXPECT_EQ(flash_area_read(drive, offset, out.data(), len), 0);
        return out;
    }
    const flash_area *drive = nullptr;
};

TEST_F(NorFlashTest, PartitionsOfTheBoard) {
    struct Case {
        uint8_t id;
        const char *label;
        off_t offset;
        size_t size;
    };
    // The partitions follow each other without gaps: 0x180000 + 0x1000 = 0x181000, and adding
    // 0x27F000 gives 0x400000, the 4 MiB end of the device.
    const Case cases[] = {{0, "code-partition", 0, 0x180000}, {1, "nvm", 0x180000, 0x1000}, {2, "velmora", 0x181000, 0x27F000}};
    for (const Case &c : cases) {
        const flash_area *a;
        ASSERT_EQ(flash_area_open(c.id, &a), 0);
        EXPECT_STREQ(a->fa_label, c.label);
        EXPECT_EQ(a->fa_off, c.offset);
        EXPECT_EQ(a->fa_size, c.size);
        EXPECT_TRUE(device_is_ready(flash_area_get_device(a)));
    }
    const flash_area *a;
    EXPECT_EQ(flash_area_open(3, &a), -ENOENT);
    EXPECT_EQ(flash_area_erased_val(drive), 0xFF);
    EXPECT_EQ(flash_get_parameters(flash_area_get_device(drive))->erase_value, 0xFF);
    // Page information is in absolute device offsets.
    flash_pages_info info;
    // 0x181000 + 5000 is 0x182388, which lies in the page starting at 0x182000. With 4096-byte
    // pages its index is 0x182.
    ASSERT_EQ(flash_get_page_info_by_offs(flash_area_get_device(drive), drive->fa_off + 5000, &info), 0);
    EXPECT_EQ(info.start_offset, 0x182000);
    EXPECT_EQ(info.size, 4096u);
    EXPECT_EQ(info.index, 0x182u);
    // Offsets start at 0, so the device size itself is the first invalid one.
    EXPECT_EQ(flash_get_page_info_by_offs(flash_area_get_device(drive), 4 * 1024 * 1024, &info), -EINVAL);
}

TEST_F(NorFlashTest, ProgrammingOnlyClearsBits) {
    const uint8_t first[] = {0xF0, 0x0F, 0x00, 0xAA};
    ASSERT_EQ(flash_area_write(drive, 100, first, sizeof first), 0);
    // Each stored byte becomes the AND of the old and new values: 0xF0 & 0x0F is 0x00, 0x0F & 0xFF
    // stays 0x0F, and 0x00 & 0xFF stays 0x00.
    const uint8_t second[] = {0x0F, 0xFF, 0xFF, 0x55};
    ASSERT_EQ(flash_area_write(drive, 100, second, sizeof second), 0);
    EXPECT_EQ(read(100, 4), (std::vector<uint8_t>{0x00, 0x0F, 0x00, 0x00})) << "a 0 bit never goes back to 1";
    EXPECT_EQ(sim_flash_image()[0x181000 + 100 + 1], 0x0F) << "partition offsets are relative";
    // The counter adds up the bytes passed to successful writes, 4 + 4, even though some of them
    // changed no bit.
    EXPECT_EQ(sim_flash_counters().programmed_bytes, 8u);
    EXPECT_EQ(sim_flash_counters().program_calls, 2u);
}

TEST_F(NorFlashTest, EraseTakesWholeAlignedPages) {
    std::vector<uint8_t> zeros(8192, 0);
    ASSERT_EQ(flash_area_write(drive, 4096, zeros.data(), zeros.size()), 0);
    // In turn: a start in mid-page, a length shorter than a page, a start one byte off alignment,
    // and an aligned range that runs one page past the end of the partition.
    for (auto [off, len] : {std::pair<off_t, size_t>{4096 + 512, 4096}, {4096, 512}, {4095, 4096}, {4096, 0x27F000}}) {
        EXPECT_EQ(flash_area_erase(drive, off, len), -EINVAL) << off << "+" << len;
    }
    EXPECT_EQ(sim_flash_counters().erase_calls, 0u);
    EXPECT_EQ(read(4096, 1)[0], 0);
    ASSERT_EQ(flash_area_erase(drive, 4096, 4096), 0);
    EXPECT_EQ(read(4096, 4096), std::vector<uint8_t>(4096, 0xFF));
    EXPECT_EQ(read(8192, 1)[0], 0) << "the next page is untouched";
    ASSERT_EQ(flash_area_erase(drive, 4096, 8192), 0);
    // Page 1 of the drive is device page 0x182. It was erased alone and then together with 0x183,
    // making three page erases in two calls; the refused calls count nowhere.
    EXPECT_EQ(sim_flash_page_erases(0x182), 2u);
    EXPECT_EQ(sim_flash_page_erases(0x183), 1u);
    EXPECT_EQ(sim_flash_counters().page_erases, 3u);
    EXPECT_EQ(sim_flash_counters().erase_calls, 2u);
}

TEST_F(NorFlashTest, AccessesStayInsideThePartition) {
    const flash_area *nvm;
    ASSERT_EQ(flash_area_open(FIXED_PARTITION_ID(nvm_partition), &nvm), 0);
    uint8_t buf[16] = {};
    // Starts inside the partition but ends 8 bytes past it, so the end must be checked as well as
    // the start. The later read of the last 16 bytes shows that ending exactly at the limit is
    // allowed.
    EXPECT_EQ(flash_area_read(nvm, 4096 - 8, buf, 16), -EINVAL);
    EXPECT_EQ(flash_area_write(nvm, 4096, buf, 1), -EINVAL);
    EXPECT_EQ(flash_area_write(nvm, -1, buf, 1), -EINVAL);
    EXPECT_EQ(flash_area_erase(nvm, 0, 8192), -EINVAL) << "the drive's first page is not the nvm's";
    EXPECT_EQ(flash_area_read(nvm, 4096 - 16, buf, 16), 0);
    EXPECT_EQ(sim_flash_counters().programmed_bytes, 0u);
}

// Kept at namespace scope because the handler takes no arguments and can carry no state. A test
// must set it to zero before installing the handler.
int power_cuts;
void count_power_cut() { power_cuts++; }

TEST_F(NorFlashTest, InjectedFailuresAndPowerCuts) {
    std::vector<uint8_t> zeros(512, 0);
    // The count starts when the fault is armed: the first write passes, the second fails and the
    // third passes again.
    sim_flash_fail_nth(SIM_FLASH_PROGRAM, 2);
    EXPECT_EQ(flash_area_write(drive, 0, zeros.data(), 512), 0);
    EXPECT_EQ(flash_area_write(drive, 512, zeros.data(), 512), -EIO);
    EXPECT_EQ(read(512, 512), std::vector<uint8_t>(512, 0xFF)) << "a failed program changes nothing";
    EXPECT_EQ(flash_area_write(drive, 512, zeros.data(), 512), 0) << "only the nth fails";

    // Fills the rest of the page with zeros, so that after the interrupted erase a 0xFF byte can
    // only come from the erase.
    std::vector<uint8_t> rest(4096 - 1024, 0);
    ASSERT_EQ(flash_area_write(drive, 1024, rest.data(), rest.size()), 0);
    power_cuts = 0;
    sim_flash_set_power_cut_handler(count_power_cut);
    sim_flash_cut_power_at(SIM_FLASH_ERASE, 1);
    EXPECT_EQ(flash_area_erase(drive, 0, 4096), -EIO);
    EXPECT_EQ(power_cuts, 1);
    EXPECT_TRUE(sim_flash_power_is_cut());
    EXPECT_FALSE(device_is_ready(flash_area_get_device(drive)));
    uint8_t b;
    EXPECT_EQ(flash_area_read(drive, 0, &b, 1), -EIO);
    // Clearing the faults also restores power; until then even reads fail with -EIO.
    sim_flash_clear_faults();
    std::vector<uint8_t> page = read(0, 4096);
    EXPECT_EQ(page[0], 0xFF) << "the first half of the page was erased";
    EXPECT_EQ(page[3000], 0) << "the second half was not";

    // Only program operations count toward this cut, so the erase in between goes through and the
    // write after it is the one interrupted.
    sim_flash_cut_power_at(SIM_FLASH_PROGRAM, 1);
    std::vector<uint8_t> pattern(512, 0x00);
    ASSERT_EQ(flash_area_erase(drive, 8192, 4096), 0);
    EXPECT_EQ(flash_area_write(drive, 8192, pattern.data(), 512), -EIO);
    sim_flash_clear_faults();
    EXPECT_EQ(read(8192 + 255, 1)[0], 0);
    EXPECT_EQ(read(8192 + 256, 1)[0], 0xFF) << "half of the bytes were programmed";
}

TEST_F(NorFlashTest, TheFlashFilePersists) {
    // A writable array, because mkstemp replaces the X characters in place. The file it creates is
    // empty, and attaching it must yield an erased flash.
    char path[] = "/tmp/velmora-flash-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    ASSERT_TRUE(sim_flash_attach_file(path, &error)) << error;
    EXPECT_EQ(read(0, 64), std::vector<uint8_t>(64, 0xFF)) << "a new flash is erased";
    const uint8_t data[] = {1, 2, 3};
    ASSERT_EQ(flash_area_write(drive, 10, data, 3), 0);
    sim_flash_detach();
    EXPECT_FALSE(device_is_ready(flash_area_get_device(drive)));
    ASSERT_TRUE(sim_flash_attach_file(path, &error)) << error;
    EXPECT_EQ(read(10, 3), (std::vector<uint8_t>{1, 2, 3}));
    sim_flash_detach();
    // A file that is neither empty nor the size of the flash must be refused, with the actual size
    // in the message.
    ASSERT_EQ(truncate(path, 1000), 0);
    EXPECT_FALSE(sim_flash_attach_file(path, &error));
    EXPECT_NE(error.find("is 1000 bytes"), std::string::npos) << error;
    // After this failure nothing is attached, so the detach in TearDown must also work without a
    // flash.
    EXPECT_FALSE(sim_flash_attach_file("/nonexistent-dir/flash.bin", &error));
    std::remove(path);
}

}  // namespace

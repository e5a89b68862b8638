// USB on the board: the UART core under the serial channels (the queue that
// drops while full, the timeouts in 100 µs ticks) and the disk glue as the
// mass-storage class calls it (bounds, the write rules, the window patch and
// the auto-reload calls around a host's write burst).
#include <gtest/gtest.h>

#include <zephyr/storage/disk_access.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "extmod/vfs_fat.h"
#include "ports/zephyr-vl/common-hal/busio/UART.h"
#include "ports/zephyr-vl/supervisor/usb.h"
#include "supervisor/shared/reload.h"
#include "ports/zephyr-vl/zephyr/sim/nor_flash_sim.h"
#include "ports/zephyr-vl/zephyr/sim/uart_sim.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"
#include "tests/unit/kernel_support.h"

namespace {

// Two fixtures drive board code through its public calls and then check the simulated state behind
// it. UartCoreTest binds a four-byte receive buffer to a simulated serial device, feeds it bytes
// and looks at what a read gets back. DiskGlueTest brings up a filesystem on simulated flash and
// reaches it by disk name, so a request takes the same path as one from the host. A write there
// leaves auto-reload suspended until a sync, which is why tests that write also sync before they
// end.
class UartCoreTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        sim_uart_reset();
        common_hal_busio_uart_construct_from_device(&uart_, device_get_binding("cdc_acm_1"), sizeof buf_, buf_);
        // With a zero timeout a read returns what is queued and never waits; tests that need a
        // wait set their own.
        common_hal_busio_uart_set_timeout(&uart_, 0);
    }
    void feed(const char *s) {
        sim_uart_feed(2, reinterpret_cast<const uint8_t *>(s), std::strlen(s));
        sim_kernel_settle();
    }
    // The string is sized to n for the read to fill, then cut to the count returned, so a short
    // read shows as a shorter string and an empty queue as "".
    std::string read(size_t n) {
        std::string out(n, '\0');
        out.resize(common_hal_busio_uart_read(&uart_, reinterpret_cast<uint8_t *>(out.data()), n));
        return out;
    }
    busio_uart_obj_t uart_{};
    uint8_t buf_[4]{};
};

// "abcdef" leaves "abcd" queued and loses the rest. Reading two bytes leaves "cd" and ends the
// pause, so "ij" fits and the read of ten returns just those four bytes.
TEST_F(UartCoreTest, AFullQueueDropsUntilAReadTakesSomething) {
    feed("abcdef");
    EXPECT_EQ(common_hal_busio_uart_rx_characters_available(&uart_), 4u);
    feed("gh");  // still paused: dropped although the queue has no room anyway
    EXPECT_EQ(read(2), "ab");
    feed("ij");
    EXPECT_EQ(read(10), "cdij") << "after a read the queue takes bytes again";
    feed("k");
    common_hal_busio_uart_clear_rx_buffer(&uart_);
    EXPECT_EQ(read(1), "");
}

TEST_F(UartCoreTest, TimeoutsAreWholeTicksAndNegativeMeansForEver) {
    struct {
        // The first case is 10 µs, a tenth of a tick: it must round up to 1, because 0 would turn
        // a short wait into no wait at all.
        float set;
        int64_t ticks;
    } cases[] = {{0.00001f, 1}, {1.0f, 10000}, {0.5f, 5000}, {0.0f, 0}, {-1.0f, -1}};
    for (const auto &c : cases) {
        common_hal_busio_uart_set_timeout(&uart_, c.set);
        EXPECT_EQ(uart_.timeout.ticks, c.ticks) << c.set;
        common_hal_busio_uart_set_write_timeout(&uart_, c.set);
        EXPECT_EQ(uart_.write_timeout.ticks, c.ticks) << c.set;
    }
    common_hal_busio_uart_set_timeout(&uart_, 1.0f);
    EXPECT_EQ(common_hal_busio_uart_get_timeout(&uart_), 1.0f);
    common_hal_busio_uart_set_timeout(&uart_, -1.0f);
    EXPECT_LT(common_hal_busio_uart_get_timeout(&uart_), 0.0f) << "reads back as None";
}

TEST_F(UartCoreTest, AReadWaitsTheTimeoutForEachByte) {
    common_hal_busio_uart_set_timeout(&uart_, 0.25f);
    int64_t start = k_uptime_ticks();
    EXPECT_EQ(read(1), "");
    // 0.25 s at 10000 ticks per second is 2500. The comparison is exact, so the wait may end
    // neither early nor late.
    EXPECT_EQ(k_uptime_ticks() - start, 2500);
}

class DiskGlueTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        sim_flash_attach_memory();
        ASSERT_TRUE(filesystem_init(true, false));
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
        int err = usb_disk_register();
        // Registration outlives a single test, so -EALREADY is as good as success here.
        ASSERT_TRUE(err == 0 || err == -EALREADY);
        fs_ = &filesystem_velmora()->fatfs;
    }
    // The order matters: the flush needs working flash, and the flash layer must be shut down
    // before the memory under it is detached.
    void TearDown() override {
        filesystem_flush();
        supervisor_flash_deinit();
        sim_flash_detach();
        KernelTest::TearDown();
    }
    std::vector<uint8_t> read(uint32_t sector) {
        std::vector<uint8_t> out(512);
        EXPECT_EQ(disk_access_read("VELMORA", out.data(), sector, 1), 0);
        return out;
    }
    // Returns the disk layer's result instead of asserting success, because some tests expect the
    // write to be refused.
    int write(uint32_t sector, uint8_t fill, uint32_t count = 1) {
        std::vector<uint8_t> data(512 * count, fill);
        return disk_access_write("VELMORA", data.data(), sector, count);
    }
    int sync() { return disk_access_ioctl("VELMORA", DISK_IOCTL_CTRL_SYNC, nullptr); }
    FATFS *fs_ = nullptr;
};

TEST_F(DiskGlueTest, CountsBoundsAndUnsupportedRequests) {
    uint32_t count = 0, size = 0;
    EXPECT_EQ(disk_access_ioctl("VELMORA", DISK_IOCTL_GET_SECTOR_COUNT, &count), 0);
    EXPECT_EQ(disk_access_ioctl("VELMORA", DISK_IOCTL_GET_SECTOR_SIZE, &size), 0);
    // The emulated boot record and the drive's 5096 blocks.
    EXPECT_EQ(count, 5097u);
    EXPECT_EQ(size, 512u);
    // Room for two sectors, so that a two-sector read accepted by mistake would not overrun the
    // buffer.
    std::vector<uint8_t> buf(1024);
    EXPECT_EQ(disk_access_read("VELMORA", buf.data(), 5096, 1), 0);
    // Sector 5096 is the last one, so a count of two runs one past the end and the whole request
    // fails.
    EXPECT_EQ(disk_access_read("VELMORA", buf.data(), 5096, 2), -EIO);
    // In 32 bits 0xFFFFFFFF + 2 is 1, which a check on the end sector alone would accept.
    EXPECT_EQ(disk_access_read("VELMORA", buf.data(), 0xFFFFFFFF, 2), -EIO) << "no wrap-around";
    EXPECT_EQ(write(5097, 0), -EIO);
    EXPECT_EQ(disk_access_ioctl("VELMORA", 4, nullptr), -134);
    EXPECT_EQ(read(0)[510], 0x55);
}

TEST_F(DiskGlueTest, AWriteBurstSuspendsAutoReloadAndContentTriggersIt) {
    autoreload_enable();
    autoreload_reset();
    ASSERT_EQ(write(0, 0xAB), 0);  // the boot record only
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending()) << "a trigger during the burst is held back";
    ASSERT_EQ(sync(), 0);
    // This also shows that the trigger held back during the burst is dropped, not delivered late
    // by the sync.
    EXPECT_FALSE(autoreload_pending()) << "boot sector writes do not reload";
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending()) << "the sync ends the suspension";
    // Clears the pending reload, so that the later check can only see one caused by the data
    // write.
    autoreload_reset();
    EXPECT_EQ(read(0)[0], 0) << "the boot record stays the emulated one";

    uint32_t data_sector = fs_->database + 40;
    ASSERT_EQ(write(data_sector, 0x5A, 2), 0);
    ASSERT_EQ(sync(), 0);
    EXPECT_TRUE(autoreload_pending());
    autoreload_reset();
    ASSERT_EQ(sync(), 0);
    EXPECT_FALSE(autoreload_pending()) << "a sync with nothing written";
    // Checks the second of the two sectors, which shows that the write covered its full count.
    EXPECT_EQ(read(data_sector + 1), std::vector<uint8_t>(512, 0x5A));
    autoreload_disable();
}

TEST_F(DiskGlueTest, AnImageWrittenFromSectorZeroGetsPastTheBootRecord) {
    // Sector 0 is accepted but not stored, while the sectors after it in the same request must
    // still be written.
    ASSERT_EQ(write(0, 0x11, 3), 0);
    EXPECT_EQ(read(1), std::vector<uint8_t>(512, 0x11));
    EXPECT_EQ(read(0)[510], 0x55);
}

TEST_F(DiskGlueTest, PythonsWindowFollowsAHostWriteOfItsSector) {
    uint32_t sector = fs_->winsect;
    // FatFs uses this value for a window that holds no sector. Sector 0 is ruled out next because
    // writes to it are ignored.
    ASSERT_NE(sector, 0xFFFFFFFFu);
    ASSERT_NE(sector, 0u);
    ASSERT_EQ(write(sector, 0x77), 0);
    // Looks at the cached window itself: a stale copy there would hide the host's data from
    // Python.
    EXPECT_EQ(fs_->win[100], 0x77);
    sync();
}

TEST_F(DiskGlueTest, WhilePythonOwnsTheDriveTheHostSeesItProtected) {
    EXPECT_EQ(disk_access_status("VELMORA"), DISK_STATUS_OK);
    filesystem_set_internal_writable_by_usb(false);
    EXPECT_EQ(disk_access_status("VELMORA"), DISK_STATUS_WR_PROTECT);
    // Taken before the refused write, so the comparison proves that the error came without a
    // partial change.
    std::vector<uint8_t> was = read(fs_->database);
    EXPECT_EQ(write(fs_->database, 0xEE), -EIO);
    EXPECT_EQ(read(fs_->database), was);
    sync();
}

}  // namespace

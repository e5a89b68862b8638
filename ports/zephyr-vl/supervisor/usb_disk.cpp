// The disk glue between the mass-storage class and the internal drive.
#include "ports/zephyr-vl/supervisor/usb_disk.h"

#include <zephyr/sys/printk.h>

#include <atomic>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "shared/fatfs/diskio.h"
#include "supervisor/filesystem.h"
#include "supervisor/shared/reload.h"

namespace {
// The host wrote into the FAT or the data area since the last sync.
std::atomic<bool> content_write{false};

void *drive_disk() {
    fs_user_mount_t *drive = filesystem_velmora();
    return drive != nullptr ? drive->fatfs.drv : nullptr;
}

uint32_t sector_count(void *drv) {
    LBA_t n = 0;
    return disk_ioctl(drv, GET_SECTOR_COUNT, &n) == RES_OK ? static_cast<uint32_t>(n) : 0;
}
}  // namespace

int usb_disk_init() {
    printk("Initializing disk\n");
    return 0;
}

int usb_disk_status() {
    fs_user_mount_t *drive = filesystem_velmora();
    if (drive == nullptr) {
        printk("Status: No media\n");
        return USB_DISK_STATUS_NOMEDIA;
    }
    if (!filesystem_is_writable_by_usb(drive)) {
        printk("Status: Read-only\n");
        return USB_DISK_STATUS_WR_PROTECT;
    }
    return USB_DISK_STATUS_OK;
}

int usb_disk_read(uint8_t *buffer, uint32_t sector, uint32_t count) {
    void *drv = drive_disk();
    if (drv == nullptr || static_cast<uint64_t>(sector) + count > sector_count(drv)) {
        return -5;
    }
    return disk_read(drv, buffer, sector, count) == RES_OK ? 0 : -5;
}

int usb_disk_write(const uint8_t *buffer, uint32_t sector, uint32_t count) {
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    fs_user_mount_t *drive = filesystem_velmora();
    if (drive == nullptr || static_cast<uint64_t>(sector) + count > sector_count(drive->fatfs.drv)) {
        return -5;
    }
    if (disk_write(drive->fatfs.drv, buffer, sector, count) != RES_OK) {
        return -5;
    }
    // Python's view of the sector its volume holds stays current.
    FATFS *fs = &drive->fatfs;
    if (sector != 0 && sector == fs->winsect) {
        std::memcpy(fs->win, buffer, 512);
    }
    if (sector >= fs->fatbase) {
        content_write = true;
    }
    return 0;
}

int usb_disk_ioctl(uint8_t cmd, void *buffer) {
    void *drv = drive_disk();
    switch (cmd) {
        case USB_DISK_IOCTL_GET_SECTOR_COUNT:
            return drv != nullptr && disk_ioctl(drv, GET_SECTOR_COUNT, buffer) == RES_OK ? 0 : -5;
        case USB_DISK_IOCTL_GET_SECTOR_SIZE:
            return drv != nullptr && disk_ioctl(drv, GET_SECTOR_SIZE, buffer) == RES_OK ? 0 : -5;
        case USB_DISK_IOCTL_CTRL_SYNC:
            if (drv != nullptr) {
                disk_ioctl(drv, CTRL_SYNC, nullptr);
            }
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (content_write.exchange(false)) {
                autoreload_trigger();
            }
            return 0;
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -134;
    }
}

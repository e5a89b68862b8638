// The disk glue: the drive as the mass-storage class sees it, called from the
// class's own thread. Reads and writes go through the FAT module's disk layer
// (so the host sees the emulated boot record); a write holds auto-reload back
// until the sync that ends the host's burst, which triggers it when data at or
// past the FAT was written; the host sees the drive write-protected whenever
// Python owns it.
#include <zephyr/sys/printk.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "ports/zephyr-vl/supervisor/usb.h"
#include "ports/zephyr-vl/supervisor/usb_disk.h"
#include "shared/fatfs/diskio.h"
#include "supervisor/filesystem.h"
#include "supervisor/shared/reload.h"

namespace {
// The host wrote into the FAT or the data area since the last sync.
std::atomic<bool> content_write;
}  // namespace

int usb_disk_init() {
    printk("Initializing disk\n");
    return 0;
}

int usb_disk_status() {
    fs_user_mount_t *vfs = filesystem_velmora();
    if (vfs == nullptr) {
        printk("Status: No media\n");
        return USB_DISK_STATUS_NOMEDIA;
    }
    if (!filesystem_is_writable_by_usb(vfs)) {
        printk("Status: Read-only\n");
        return USB_DISK_STATUS_WR_PROTECT;
    }
    return USB_DISK_STATUS_OK;
}

int usb_disk_read(uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *vfs = filesystem_velmora();
    if (vfs == nullptr) {
        return -EIO;
    }
    LBA_t sectors = 0;
    if (disk_ioctl(vfs->fatfs.drv, GET_SECTOR_COUNT, &sectors) != RES_OK || sector > sectors ||
        count > sectors - sector) {
        return -EIO;
    }
    return disk_read(vfs->fatfs.drv, buf, sector, count) == RES_OK ? 0 : -EIO;
}

int usb_disk_write(const uint8_t *buf, uint32_t sector, uint32_t count) {
    fs_user_mount_t *vfs = filesystem_velmora();
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);
    if (vfs == nullptr) {
        return -EIO;
    }
    // The class asks for the status before it writes; a rule changed since
    // then still holds.
    if (!filesystem_is_writable_by_usb(vfs)) {
        return -EIO;
    }
    LBA_t sectors = 0;
    if (disk_ioctl(vfs->fatfs.drv, GET_SECTOR_COUNT, &sectors) != RES_OK || sector > sectors ||
        count > sectors - sector) {
        return -EIO;
    }
    // The boot record is the flash device's own and takes no writes; a host
    // that writes it together with what follows (an image written whole)
    // gets the rest written.
    if (sector == 0 && count > 1) {
        if (disk_write(vfs->fatfs.drv, buf, 0, 1) != RES_OK) {
            return -EIO;
        }
        buf += 512;
        sector = 1;
        count--;
    }
    if (disk_write(vfs->fatfs.drv, buf, sector, count) != RES_OK) {
        return -EIO;
    }
    FATFS *fs = &vfs->fatfs;
    // Python's view of the sector its window holds stays current.
    if (sector != 0 && sector == fs->winsect) {
        std::memcpy(fs->win, buf, 512);
    }
    if (fs->fs_type != 0 && sector + count > fs->fatbase) {
        content_write = true;
    }
    return 0;
}

int usb_disk_ioctl(uint8_t cmd, void *buff) {
    fs_user_mount_t *vfs = filesystem_velmora();
    switch (cmd) {
        case USB_DISK_IOCTL_GET_SECTOR_COUNT:
        case USB_DISK_IOCTL_GET_SECTOR_SIZE: {
            if (vfs == nullptr) {
                return -EIO;
            }
            if (cmd == USB_DISK_IOCTL_GET_SECTOR_COUNT) {
                LBA_t n = 0;
                DRESULT r = disk_ioctl(vfs->fatfs.drv, GET_SECTOR_COUNT, &n);
                *static_cast<uint32_t *>(buff) = n;
                return r == RES_OK ? 0 : -EIO;
            }
            WORD size = 0;
            DRESULT r = disk_ioctl(vfs->fatfs.drv, GET_SECTOR_SIZE, &size);
            *static_cast<uint32_t *>(buff) = size;
            return r == RES_OK ? 0 : -EIO;
        }
        case USB_DISK_IOCTL_CTRL_SYNC: {
            DRESULT r = vfs != nullptr ? disk_ioctl(vfs->fatfs.drv, CTRL_SYNC, nullptr) : RES_OK;
            autoreload_resume(AUTORELOAD_SUSPEND_USB);
            if (content_write.exchange(false)) {
                autoreload_trigger();
            }
            return r == RES_OK ? 0 : -EIO;
        }
        default:
            printk("Unsupported disk ioctl %02x\n", cmd);
            return -134;  // the operating system's ENOTSUP
    }
}

// The drive's block device as FatFs and the USB host see it: block 0 is a
// generated boot record with one FAT partition (type 0x06) from block 1, and
// block n > 0 is the port's block n - 1. The first write after a flush marks
// the drive dirty and holds the supervisor tick, which asks for the flush.
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "supervisor/flash.h"
#include "supervisor/shared/tick.h"

static bool filesystem_dirty;

bool supervisor_flash_dirty() { return filesystem_dirty; }

static void build_boot_record(uint8_t *dest) {
    std::memset(dest, 0, 512);
    uint32_t count = supervisor_flash_get_block_count();
    uint8_t *p = dest + 0x1BE;
    p[0] = 0x00;  // not bootable
    uint8_t chs = count > 0 ? 0xFF : 0x00;
    p[1] = p[2] = p[3] = chs;
    p[4] = 0x06;
    p[5] = p[6] = p[7] = chs;
    uint32_t first = 1;
    for (int i = 0; i < 4; i++) {
        p[8 + i] = static_cast<uint8_t>(first >> (8 * i));
        p[12 + i] = static_cast<uint8_t>(count >> (8 * i));
    }
    dest[0x1FE] = 0x55;
    dest[0x1FF] = 0xAA;
}

int flash_read_blocks(void *, uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    if (num_blocks == 0) {
        return 0;
    }
    if (block == 0) {
        build_boot_record(dest);
        if (num_blocks == 1) {
            return 0;
        }
        return static_cast<int>(supervisor_flash_read_blocks(dest + 512, 0, num_blocks - 1));
    }
    return static_cast<int>(supervisor_flash_read_blocks(dest, block - 1, num_blocks));
}

int flash_write_blocks(void *, uint8_t *src, uint32_t block, uint32_t num_blocks) {
    if (block == 0) {
        // The boot record is generated: writing it alone does nothing.
        return num_blocks > 1 ? 1 : 0;
    }
    if (!filesystem_dirty) {
        filesystem_dirty = true;
        supervisor_enable_tick();
    }
    return static_cast<int>(supervisor_flash_write_blocks(src, block - 1, num_blocks));
}

void supervisor_flash_flush() {
    port_internal_flash_flush();
    if (filesystem_dirty) {
        supervisor_disable_tick();
    }
    filesystem_dirty = false;
}

bool flash_ioctl(void *, uint32_t cmd, uint32_t, uint32_t *out) {
    *out = 0;
    switch (cmd) {
        case OL_BLOCKDEV_IOCTL_INIT:
            supervisor_flash_init();
            return true;
        case OL_BLOCKDEV_IOCTL_DEINIT:
        case OL_BLOCKDEV_IOCTL_SYNC:
            supervisor_flash_flush();
            return true;
        case OL_BLOCKDEV_IOCTL_BLOCK_COUNT:
            *out = 1 + supervisor_flash_get_block_count();
            return true;
        case OL_BLOCKDEV_IOCTL_BLOCK_SIZE:
            *out = supervisor_flash_get_block_size();
            return true;
        default:
            return false;
    }
}

void supervisor_flash_init_vfs(fs_user_mount_t *vfs) {
    vfs->base.type = &ol_type_vfs_fat;
    fs_user_mount_prepare(vfs);
    ol_vfs_blockdev_init_native(&vfs->blockdev, nullptr, flash_read_blocks,
                                reinterpret_cast<ol_blockdev_native_rw_t>(flash_write_blocks), flash_ioctl);
    // The volume is found through the emulated boot record.
    vfs->fatfs.part = 1;
}


// The block device a FAT volume reads and writes sectors through: either
// native functions (the internal flash, SD cards) or the readblocks,
// writeblocks and ioctl methods of a Python object, in the new protocol (with
// ioctl) or the old one (sync and count).
#pragma once

#include "py/obj.h"

// Flags of ol_vfs_blockdev_t.
constexpr uint16_t BDEV_NATIVE = 0x01;
constexpr uint16_t BDEV_NEW_PROTOCOL = 0x04;
constexpr uint16_t BDEV_NO_FILESYSTEM = 0x08;
constexpr uint16_t BDEV_USB_WRITABLE = 0x10;
constexpr uint16_t BDEV_WRITE_GUARD = 0x20;
constexpr uint16_t BDEV_IGNORE_GUARD = 0x80;

// Native device functions; the context is the device's own.
typedef int (*ol_blockdev_native_rw_t)(void *ctx, uint8_t *buf, uint32_t block, uint32_t count);
typedef bool (*ol_blockdev_native_ioctl_t)(void *ctx, uint32_t cmd, uint32_t arg, uint32_t *out);

struct ol_vfs_blockdev_t {
    uint16_t flags;
    size_t block_size;
    // A loaded method [function, self] and room for its two arguments; for a
    // native device [None, context, read function].
    ol_obj_t readblocks[5];
    // As readblocks; the function slot is null when the device cannot be written.
    ol_obj_t writeblocks[5];
    union {
        ol_obj_t ioctl[4];  // new protocol: loaded method and two arguments;
                            // native: [None, context, spare, ioctl function]
        struct {
            ol_obj_t sync[2];  // may be null
            ol_obj_t count[2];
        } old;
    } u;
};

void ol_vfs_blockdev_init(ol_vfs_blockdev_t *self, ol_obj_t device);
// Binds native functions; write may be null (read-only device).
void ol_vfs_blockdev_init_native(ol_vfs_blockdev_t *self, void *ctx, ol_blockdev_native_rw_t read,
                                 ol_blockdev_native_rw_t write, ol_blockdev_native_ioctl_t ioctl);
// 0 or a negative errno.
int ol_vfs_blockdev_read(ol_vfs_blockdev_t *self, size_t block, size_t count, uint8_t *buf);
int ol_vfs_blockdev_write(ol_vfs_blockdev_t *self, size_t block, size_t count, const uint8_t *buf);
// The device's answer as an object (None when it gave none).
ol_obj_t ol_vfs_blockdev_ioctl(ol_vfs_blockdev_t *self, uintptr_t cmd, uintptr_t arg);

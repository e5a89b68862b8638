// The block device behind a FAT volume, as the disk callbacks see it: a record
// of functions plus a context. A volume's driver pointer points at one; a
// mount record that begins with this record can be handed over as it is.
#pragma once

#include <stdbool.h>
#include <stdint.h>

// Block-device control commands answered by `ioctl`.
#define FAT_BLOCKDEV_INIT 1
#define FAT_BLOCKDEV_DEINIT 2
#define FAT_BLOCKDEV_SYNC 3
#define FAT_BLOCKDEV_BLOCK_COUNT 4
#define FAT_BLOCKDEV_BLOCK_SIZE 5

typedef struct fat_blockdev {
    void *ctx;
    // 0 on success or a negative errno; -30 (EROFS) from writeblocks means
    // the device refuses writes.
    int (*readblocks)(void *ctx, uint8_t *buf, uint32_t block, uint32_t count);
    int (*writeblocks)(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count); // null: read-only
    // True when the command was answered; *out then holds its value (or 0).
    bool (*ioctl)(void *ctx, uint32_t cmd, uint32_t arg, uint32_t *out);
    // True while the system may not write through this device (null: writable).
    bool (*write_protected)(void *ctx);
} fat_blockdev_t;

// The disk callbacks of the FAT module, dispatched through the fat_blockdev_t
// that a volume's driver pointer designates: sector reads and writes, and the
// control commands translated to block-device commands. Also the default
// timestamp and volume-serial hooks, which a board may replace.
#include "extmod/vfs_fat_blockdev.h"
#include "shared/fatfs/diskio.h"

static const fat_blockdev_t *dev_of(void *drv) { return static_cast<const fat_blockdev_t *>(drv); }

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count) {
    const fat_blockdev_t *dev = dev_of(drv);
    if (dev == nullptr || dev->readblocks == nullptr) return RES_PARERR;
    return dev->readblocks(dev->ctx, buff, sector, count) == 0 ? RES_OK : RES_ERROR;
}

DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count) {
    const fat_blockdev_t *dev = dev_of(drv);
    if (dev == nullptr) return RES_PARERR;
    if (dev->writeblocks == nullptr) return RES_WRPRT;
    int r = dev->writeblocks(dev->ctx, buff, sector, count);
    if (r == 0) return RES_OK;
    return r == -30 ? RES_WRPRT : RES_ERROR;
}

static bool block_ioctl(const fat_blockdev_t *dev, uint32_t cmd, uint32_t *out) {
    *out = 0;
    return dev->ioctl != nullptr && dev->ioctl(dev->ctx, cmd, 0, out);
}

DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff) {
    const fat_blockdev_t *dev = dev_of(drv);
    if (dev == nullptr) return RES_PARERR;
    uint32_t out;
    switch (cmd) {
    case CTRL_SYNC:
        block_ioctl(dev, FAT_BLOCKDEV_SYNC, &out);
        return RES_OK;
    case GET_SECTOR_COUNT:
        if (!block_ioctl(dev, FAT_BLOCKDEV_BLOCK_COUNT, &out)) return RES_ERROR;
        *static_cast<LBA_t *>(buff) = out;
        return RES_OK;
    case GET_SECTOR_SIZE:
        // A device that does not say has 512-byte sectors.
        *static_cast<WORD *>(buff) = block_ioctl(dev, FAT_BLOCKDEV_BLOCK_SIZE, &out) && out ? (WORD)out : 512;
        return RES_OK;
    case GET_BLOCK_SIZE:
        *static_cast<DWORD *>(buff) = 1;
        return RES_OK;
    case IOCTL_INIT:
    case IOCTL_STATUS: {
        DSTATUS st = dev->write_protected && dev->write_protected(dev->ctx) ? STA_PROTECT : 0;
        if (cmd == IOCTL_INIT && dev->ioctl && dev->ioctl(dev->ctx, FAT_BLOCKDEV_INIT, 0, &out) && out != 0) {
            st = STA_NOINIT;
        }
        *static_cast<DSTATUS *>(buff) = st;
        return RES_OK;
    }
    default:
        return RES_PARERR;
    }
}

// get_fattime and make_volid, the clock and the volume serial the FAT module
// asks for, come from the port (weak defaults in ports/zephyr-vl/host/port_defaults.cpp).

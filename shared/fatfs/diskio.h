// Callbacks the FAT module makes into the firmware: sector I/O and control on
// the device behind a volume (identified by the volume's driver pointer), the
// timestamp source and the serial number for new volumes. They are link-time
// functions defined once in the firmware.
#pragma once

#include "ff.h"

typedef BYTE DSTATUS;
#define STA_NOINIT 0x01
#define STA_NODISK 0x02
#define STA_PROTECT 0x04

typedef enum {
    RES_OK = 0,
    RES_ERROR,  // read/write failed
    RES_WRPRT,  // the device refuses writes
    RES_NOTRDY,
    RES_PARERR  // no driver, or a command the device does not answer
} DRESULT;

// disk_ioctl commands. The first ones share their numbers with the disk
// layer the USB mass-storage class uses (sector count 1, sector size 2).
#define CTRL_SYNC 0        // write back any cache
#define GET_SECTOR_COUNT 1 // LBA_t: sectors on the device
#define GET_SECTOR_SIZE 2  // WORD: bytes per sector
#define GET_BLOCK_SIZE 3   // DWORD: erase block in sectors
#define CTRL_TRIM 4        // LBA_t[2]: sectors no longer in use
#define IOCTL_INIT 5       // DSTATUS: initialise
#define IOCTL_STATUS 6     // DSTATUS: current status

DRESULT disk_read(void *drv, BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_write(void *drv, const BYTE *buff, LBA_t sector, UINT count);
DRESULT disk_ioctl(void *drv, BYTE cmd, void *buff);

// Packed local time: year-1980 in bits 25-31, month 21-24, day 16-20,
// hour 11-15, minute 5-10, seconds/2 in 0-4.
DWORD get_fattime(void);
// Serial number for a freshly formatted volume.
DWORD make_volid(void);

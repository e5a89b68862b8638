// The disk the USB mass-storage class serves: the internal drive through the
// FatFs disk layer, in 512-byte sectors with the emulated boot record as
// sector 0. Writes hold auto-reload back until the class syncs the disk; a
// sync after data was written at or past the FAT starts the reload countdown.
// Called from the mass-storage thread.
#pragma once

#include <cstdint>

// Status bits as the disk-access layer reports them.
constexpr int USB_DISK_STATUS_OK = 0;
constexpr int USB_DISK_STATUS_NOMEDIA = 2;
constexpr int USB_DISK_STATUS_WR_PROTECT = 4;
// Commands of the disk-access layer's ioctl.
constexpr uint8_t USB_DISK_IOCTL_GET_SECTOR_COUNT = 1;
constexpr uint8_t USB_DISK_IOCTL_GET_SECTOR_SIZE = 2;
constexpr uint8_t USB_DISK_IOCTL_CTRL_SYNC = 5;

int usb_disk_init();
int usb_disk_status();
// 0, or -5 (EIO) for a range beyond the disk or a failed transfer.
int usb_disk_read(uint8_t *buffer, uint32_t sector, uint32_t count);
int usb_disk_write(const uint8_t *buffer, uint32_t sector, uint32_t count);
// 0, -5 on failure, -134 (not supported) for other commands.
int usb_disk_ioctl(uint8_t cmd, void *buffer);

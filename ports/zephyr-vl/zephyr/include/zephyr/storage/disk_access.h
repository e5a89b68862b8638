// The disk-access layer: disks registered by name with their operations, as
// the USB mass-storage class finds and calls them.
#pragma once

#include <cstdint>

constexpr int DISK_STATUS_OK = 0x00;
constexpr int DISK_STATUS_UNINIT = 0x01;
constexpr int DISK_STATUS_NOMEDIA = 0x02;
constexpr int DISK_STATUS_WR_PROTECT = 0x04;

constexpr uint8_t DISK_IOCTL_GET_SECTOR_COUNT = 1;
constexpr uint8_t DISK_IOCTL_GET_SECTOR_SIZE = 2;
constexpr uint8_t DISK_IOCTL_GET_ERASE_BLOCK_SZ = 4;
constexpr uint8_t DISK_IOCTL_CTRL_SYNC = 5;

struct disk_info;

struct disk_operations {
    int (*init)(disk_info *disk);
    int (*status)(disk_info *disk);
    int (*read)(disk_info *disk, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*write)(disk_info *disk, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
    int (*ioctl)(disk_info *disk, uint8_t cmd, void *buff);
};

struct disk_info {
    disk_info *next;
    const char *name;
    const disk_operations *ops;
};

int disk_access_register(disk_info *disk);
int disk_access_unregister(disk_info *disk);
// The calls the mass-storage class makes on a registered disk, by name.
int disk_access_init(const char *name);
int disk_access_status(const char *name);
int disk_access_read(const char *name, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_write(const char *name, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector);
int disk_access_ioctl(const char *name, uint8_t cmd, void *buf);

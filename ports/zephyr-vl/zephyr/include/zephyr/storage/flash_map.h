// The flash map: the board's fixed partitions of its flash, each reached by
// its id with offsets relative to the partition.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>

struct flash_area {
    uint8_t fa_id;
    uint8_t fa_device_id;
    uint16_t pad16;
    off_t fa_off;
    size_t fa_size;
    const device *fa_dev;
    const char *fa_label;
};

// The partitions of this board, by label.
#define FIXED_PARTITION_ID(label) FIXED_PARTITION_ID_##label
#define FIXED_PARTITION_ID_code_partition 0
#define FIXED_PARTITION_ID_nvm_partition 1
#define FIXED_PARTITION_ID_velmora_partition 2

// 0, or -ENOENT for an unknown id.
int flash_area_open(uint8_t id, const flash_area **area);
void flash_area_close(const flash_area *area);
// 0 or a negative errno: -EINVAL outside the partition, else the driver's.
int flash_area_read(const flash_area *area, off_t offset, void *dst, size_t len);
int flash_area_write(const flash_area *area, off_t offset, const void *src, size_t len);
int flash_area_erase(const flash_area *area, off_t offset, size_t len);
const device *flash_area_get_device(const flash_area *area);
uint8_t flash_area_erased_val(const flash_area *area);

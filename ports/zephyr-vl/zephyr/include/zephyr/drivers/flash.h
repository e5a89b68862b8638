// The flash driver: reads, programs (bits only go from 1 to 0) and erases of
// whole pages, with the device's geometry.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>

struct flash_parameters {
    size_t write_block_size;
    uint8_t erase_value;
};

struct flash_pages_info {
    off_t start_offset;
    size_t size;
    uint32_t index;
};

// 0 or a negative errno: -EINVAL outside the device or (erase) not on whole
// pages, -EIO when the device fails.
int flash_read(const device *dev, off_t offset, void *data, size_t len);
int flash_write(const device *dev, off_t offset, const void *data, size_t len);
int flash_erase(const device *dev, off_t offset, size_t size);
const flash_parameters *flash_get_parameters(const device *dev);
int flash_get_page_info_by_offs(const device *dev, off_t offset, flash_pages_info *info);
int flash_get_page_info_by_idx(const device *dev, uint32_t page_index, flash_pages_info *info);
size_t flash_get_page_count(const device *dev);

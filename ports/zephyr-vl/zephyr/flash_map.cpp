// The flash map: the fixed partitions of the board's 4 MiB flash, with
// bounds checked against each partition.
#include <cerrno>

#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>


// Maps partition ids to fixed ranges of one flash device and turns partition-relative offsets into
// device offsets. Callers get a pointer into a constant table from flash_area_open, so there is
// nothing to release on close. Read, write and erase share one bounds check before they reach the
// flash driver.
extern const device sim_flash_device;

namespace {

// The ranges are contiguous: 0x180000 + 0x1000 = 0x181000, and 0x181000 + 0x27F000 = 0x400000, the
// full 4 MiB. Changing one size means moving the partitions after it.
constexpr flash_area partitions[] = {
    {0, 0, 0, 0x000000, 0x180000, &sim_flash_device, "code-partition"},
    {1, 0, 0, 0x180000, 0x001000, &sim_flash_device, "nvm"},
    {2, 0, 0, 0x181000, 0x27F000, &sim_flash_device, "velmora"},
};

bool in_area(const flash_area *area, off_t offset, size_t len) {
    // Subtracting from the size, instead of adding offset and len, cannot overflow. The order
    // matters: the first two tests keep the subtraction from going below zero. In the 0x1000-byte
    // area, offset 0xF00 with len 0x100 fits and 0x101 does not.
    return offset >= 0 && static_cast<size_t>(offset) <= area->fa_size && len <= area->fa_size - offset;
}

}  // namespace

int flash_area_open(uint8_t id, const flash_area **area) {
    for (const flash_area &p : partitions) {
        if (p.fa_id == id) {
            *area = &p;
            return 0;
        }
    }
    return -ENOENT;
}

void flash_area_close(const flash_area *) {}

int flash_area_read(const flash_area *area, off_t offset, void *dst, size_t len) {
    if (!in_area(area, offset, len)) {
        return -EINVAL;
    }
    return flash_read(area->fa_dev, area->fa_off + offset, dst, len);
}

int flash_area_write(const flash_area *area, off_t offset, const void *src, size_t len) {
    if (!in_area(area, offset, len)) {
        return -EINVAL;
    }
    return flash_write(area->fa_dev, area->fa_off + offset, src, len);
}

int flash_area_erase(const flash_area *area, off_t offset, size_t len) {
    if (!in_area(area, offset, len)) {
        return -EINVAL;
    }
    return flash_erase(area->fa_dev, area->fa_off + offset, len);
}

const device *flash_area_get_device(const flash_area *area) { return area->fa_dev; }

uint8_t flash_area_erased_val(const flash_area *area) { return flash_get_parameters(area->fa_dev)->erase_value; }

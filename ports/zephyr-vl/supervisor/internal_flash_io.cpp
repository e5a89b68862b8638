// Reads, programs and page erases of the drive's partition, with the kernel
// log's messages for their failures.
#include "internal_flash_io.h"

#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

// Callers give addresses as offsets from the start of the area, which supervisor_flash_init must
// have stored here along with the page size and erase value. A nonzero result from the flash map
// becomes false, on which the callers stop.
internal_flash_geometry_t internal_flash;

bool internal_flash_read(uint32_t address, uint8_t *data, uint32_t len) {
    int r = flash_area_read(internal_flash.area, address, data, len);
    if (r != 0) {
        printk("flash read failed: %d\n", r);
        printk("  address %x length %d\n", address, len);
        return false;
    }
    return true;
}

bool internal_flash_program(uint32_t address, const uint8_t *data, uint32_t len) {
    int r = flash_area_write(internal_flash.area, address, data, len);
    if (r != 0) {
        printk("flash write failed: %d\n", r);
        printk("  address %x length %d\n", address, len);
        return false;
    }
    return true;
}

bool internal_flash_erase_page(uint32_t address) {
    // A whole page goes at a time, so the address must be the start of one.
    int r = flash_area_erase(internal_flash.area, address, internal_flash.page_size);
    if (r != 0) {
        printk("Erase of %d failed: %d\n", address, r);
        return false;
    }
    return true;
}

// Blank means the erase value the driver reported, not a fixed 0xff. A length of 0 counts as
// erased.
bool internal_flash_is_erased(const uint8_t *data, uint32_t len) {
    for (uint32_t i = 0; i < len; i++) {
        if (data[i] != internal_flash.erase_value) {
            return false;
        }
    }
    return true;
}

// The non-volatile memory on the flash partition "nvm" (area 1): reads go
// straight to flash, each write rewrites every 4 KiB page it touches.
#include "shared-bindings/nvm/ByteArray.h"

#include <zephyr/drivers/flash.h>
#include <zephyr/storage/flash_map.h>

#include <algorithm>
#include <cstring>

#include "py/gc.h"

namespace {

// Presents a flash partition as a byte array that can be written at any offset. Each access first
// goes through nvm_open, which opens the partition once and keeps its handle and erase size for
// later calls. Writes read a page into a heap buffer, change the bytes concerned, then erase and
// program the page.
constexpr uint8_t NVM_AREA_ID = 1;
const flash_area *nvm_area;
size_t erase_size;

bool nvm_open() {
    if (nvm_area != nullptr) {
        return true;
    }
    const flash_area *area;
    if (flash_area_open(NVM_AREA_ID, &area) != 0) {
        return false;
    }
    flash_pages_info info;
    // A zero size is refused because set_bytes divides by it. The first page's size is taken for
    // the whole partition.
    if (flash_get_page_info_by_offs(flash_area_get_device(area), area->fa_off, &info) != 0 || info.size == 0) {
        return false;
    }
    erase_size = info.size;
    // Set last, as a non-null handle marks the size as valid too; after a failure it stays null
    // and the next call tries again.
    nvm_area = area;
    return true;
}

}  // namespace

uint32_t common_hal_nvm_bytearray_get_length(const nvm_bytearray_obj_t *) {
    return nvm_open() ? static_cast<uint32_t>(nvm_area->fa_size) : 0;
}

// When the partition cannot be opened, values is left as the caller had it.
void common_hal_nvm_bytearray_get_bytes(const nvm_bytearray_obj_t *, uint32_t start_index, uint32_t len,
                                        uint8_t *values) {
    if (nvm_open()) {
        flash_area_read(nvm_area, start_index, values, len);
    }
}

bool common_hal_nvm_bytearray_set_bytes(const nvm_bytearray_obj_t *, uint32_t start_index, const uint8_t *values,
                                        uint32_t len) {
    if (!nvm_open()) {
        return false;
    }
    while (len > 0) {
        // With 4096-byte pages, 4000 bytes at 5000 split in two: page 4096, offset 904, 3192
        // bytes; then page 8192, offset 0, the remaining 808.
        uint32_t page_start = start_index - start_index % erase_size;
        uint32_t in_page = start_index - page_start;
        uint32_t n = std::min<uint32_t>(erase_size - in_page, len);
        uint8_t *page = static_cast<uint8_t *>(gc_alloc(erase_size, 0));
        if (page == nullptr) {
            return false;
        }
        bool ok = flash_area_read(nvm_area, page_start, page, erase_size) == 0;
        // Erasing clears the whole page, so it starts only once the neighbouring bytes are in the
        // buffer.
        if (ok) {
            std::memcpy(page + in_page, values, n);
            ok = flash_area_erase(nvm_area, page_start, erase_size) == 0 &&
                 flash_area_write(nvm_area, page_start, page, erase_size) == 0;
        }
        gc_free(page);
        if (!ok) {
            // Pages finished in earlier rounds keep their new contents.
            return false;
        }
        start_index += n;
        values += n;
        len -= n;
    }
    return true;
}

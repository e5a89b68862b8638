// The drive's flash partition as the block device and its journal share it:
// the geometry found at initialisation and the flash operations, each of
// which logs its failure to the kernel log.
#pragma once

#include <cstdint>

struct flash_area;

constexpr uint32_t FLASH_BLOCK_SIZE = 512;

struct internal_flash_geometry_t {
    const flash_area *area;
    uint8_t erase_value;
    uint32_t page_size;
    uint32_t blocks_per_page;
    // The last two pages are not part of the drive: the journal's records,
    // then the scratch page (the one holding the partition's last 512 bytes),
    // which takes a whole page image.
    uint32_t journal_page_address;
    uint32_t scratch_page_address;
};

extern internal_flash_geometry_t internal_flash;

bool internal_flash_read(uint32_t address, uint8_t *data, uint32_t len);
bool internal_flash_program(uint32_t address, const uint8_t *data, uint32_t len);
bool internal_flash_erase_page(uint32_t address);
bool internal_flash_is_erased(const uint8_t *data, uint32_t len);

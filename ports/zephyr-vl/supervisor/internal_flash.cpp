// The drive's 512-byte blocks over the "velmora" flash partition. NOR flash is
// erased in pages (4096 bytes here) and programmed in blocks, so a rewritten
// block's page is kept in a RAM cache (one buffer per block) and written back
// at a flush: unchanged blocks are read first, then the page is erased and
// every block that is not blank is programmed. Writes into erased space skip
// the page cycle. Without RAM for the cache, the partition's last page (never
// part of the drive) stages the page instead. One mutex serialises the main
// thread and the USB mass-storage thread.
#include "supervisor/flash.h"

#include <cstring>

#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "supervisor/port_heap.h"

namespace {

constexpr uint32_t BLOCK = 512;
constexpr uint8_t ROW_LOADED = 0x01;
constexpr uint8_t ROW_DIRTY = 0x02;
constexpr uint8_t ROW_ERASED = 0x04;
constexpr uint8_t VELMORA_PARTITION_ID = 2;

const flash_area *_area;
bool _available;
uint8_t _erase_value = 0xFF;
uint32_t _page_size;
uint32_t _blocks_per_page;
uint32_t _page_mask;
uint32_t _scratch_page_address;
uint32_t _block_count;
int32_t _current_page_address = -1;
uint8_t *_row_flags;
uint8_t **flash_cache_table;
k_mutex _mutex;
uint8_t _block_buf[BLOCK];  // staging for copies through the scratch page

bool read_flash(uint32_t address, uint8_t *data, uint32_t len) {
    int r = flash_area_read(_area, address, data, len);
    if (r != 0) {
        printk("flash read failed: %d\n", r);
        printk("  address %x length %d\n", address, len);
        return false;
    }
    return true;
}

bool write_flash(uint32_t address, const uint8_t *data, uint32_t len) {
    int r = flash_area_write(_area, address, data, len);
    if (r != 0) {
        printk("flash write failed: %d\n", r);
        printk("  address %x length %d\n", address, len);
        return false;
    }
    return true;
}

bool erase_page(uint32_t address) {
    int r = flash_area_erase(_area, address, _page_size);
    if (r != 0) {
        printk("Erase of %d failed: %d\n", address, r);
        return false;
    }
    return true;
}

bool is_erased(const uint8_t *data, uint32_t len) {
    for (uint32_t i = 0; i < len; i++) {
        if (data[i] != _erase_value) {
            return false;
        }
    }
    return true;
}

// The block on flash holds only erase values: the first 4 bytes are tested
// before the whole block is read.
bool block_is_erased(uint32_t address) {
    if (!read_flash(address, _block_buf, 4) || !is_erased(_block_buf, 4)) {
        return false;
    }
    return read_flash(address, _block_buf, BLOCK) && is_erased(_block_buf, BLOCK);
}

void free_cache() {
    if (flash_cache_table != nullptr) {
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            port_free(flash_cache_table[i]);
        }
        port_free(flash_cache_table);
        flash_cache_table = nullptr;
    }
}

// The RAM cache, or none (the scratch page is then erased for staging).
void allocate_cache() {
    flash_cache_table = static_cast<uint8_t **>(port_malloc(_blocks_per_page * sizeof(uint8_t *), false));
    if (flash_cache_table == nullptr) {
        printk("Unable to allocate ram cache table\n");
        erase_page(_scratch_page_address);
        return;
    }
    std::memset(flash_cache_table, 0, _blocks_per_page * sizeof(uint8_t *));
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        flash_cache_table[i] = static_cast<uint8_t *>(port_malloc(BLOCK, false));
        if (flash_cache_table[i] == nullptr) {
            printk("Unable to allocate ram cache pages\n");
            free_cache();
            erase_page(_scratch_page_address);
            return;
        }
    }
}

void clear_row_flags() { std::memset(_row_flags, 0, _blocks_per_page); }

void flush_with_ram_cache() {
    bool dirty = false;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        dirty |= (_row_flags[i] & ROW_DIRTY) != 0;
    }
    if (!dirty) {
        return;
    }
    uint32_t page = static_cast<uint32_t>(_current_page_address);
    // Every unchanged block is read before the page may be erased.
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (_row_flags[i] & ROW_LOADED) {
            continue;
        }
        if (!read_flash(page + i * BLOCK, flash_cache_table[i], BLOCK)) {
            return;
        }
        _row_flags[i] |= ROW_LOADED;
        if (is_erased(flash_cache_table[i], BLOCK)) {
            _row_flags[i] |= ROW_ERASED;
        }
    }
    if (!erase_page(page)) {
        return;
    }
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (!(_row_flags[i] & ROW_ERASED)) {
            write_flash(page + i * BLOCK, flash_cache_table[i], BLOCK);
        }
        _row_flags[i] &= static_cast<uint8_t>(~ROW_DIRTY);
    }
}

void flush_with_scratch_page() {
    uint32_t page = static_cast<uint32_t>(_current_page_address);
    bool copied = true;
    for (uint32_t i = 0; i < _blocks_per_page; i++) {
        if (copied && !(_row_flags[i] & ROW_DIRTY)) {
            copied = read_flash(page + i * BLOCK, _block_buf, BLOCK) &&
                     write_flash(_scratch_page_address + i * BLOCK, _block_buf, BLOCK);
        }
        _row_flags[i] |= ROW_LOADED;
    }
    if (copied && erase_page(page)) {
        for (uint32_t i = 0; i < _blocks_per_page; i++) {
            if (read_flash(_scratch_page_address + i * BLOCK, _block_buf, BLOCK)) {
                write_flash(page + i * BLOCK, _block_buf, BLOCK);
            }
        }
    }
    _current_page_address = -1;
    clear_row_flags();
}

void flush_keep_cache(bool keep) {
    if (_current_page_address >= 0) {
        if (flash_cache_table != nullptr) {
            flush_with_ram_cache();
        } else {
            flush_with_scratch_page();
        }
    }
    if (!keep) {
        free_cache();
        _current_page_address = -1;
        clear_row_flags();
    }
}

}  // namespace

void supervisor_flash_init() {
    if (_area != nullptr) {
        return;
    }
    int r = flash_area_open(VELMORA_PARTITION_ID, &_area);
    if (r != 0) {
        printk("Unable to open VELMORA flash area: %d\n", r);
    }
    if (_area == nullptr) {
        printk("no flash found for filesystem\n");
        return;
    }
    k_mutex_init(&_mutex);
    const device *dev = flash_area_get_device(_area);
    _erase_value = flash_get_parameters(dev)->erase_value;
    flash_pages_info first, last;
    flash_get_page_info_by_offs(dev, _area->fa_off, &first);
    flash_get_page_info_by_offs(dev, _area->fa_off + _area->fa_size - BLOCK, &last);
    _page_size = first.size < BLOCK ? BLOCK : static_cast<uint32_t>(first.size);
    _blocks_per_page = _page_size / BLOCK;
    _page_mask = ~(_page_size - 1);
    _scratch_page_address = static_cast<uint32_t>(last.start_offset - _area->fa_off);
    _block_count = _scratch_page_address / BLOCK;
    printk("  erase page size %d\n", _page_size);
    printk("  blocks per page %d\n", _blocks_per_page);
    _row_flags = static_cast<uint8_t *>(port_malloc(_blocks_per_page, false));
    if (_row_flags == nullptr) {
        printk("Unable to allocate row flags (%d bytes)\n", _blocks_per_page);
        return;
    }
    clear_row_flags();
    _current_page_address = -1;
    _available = true;
}

void supervisor_flash_deinit() {
    if (_area == nullptr) {
        return;
    }
    flush_keep_cache(false);
    port_free(_row_flags);
    _row_flags = nullptr;
    _available = false;
    _area = nullptr;
}

uint32_t supervisor_flash_get_block_size() { return BLOCK; }

uint32_t supervisor_flash_get_block_count() { return _available ? _block_count : 0; }

uint32_t supervisor_flash_read_blocks(uint8_t *dest, uint32_t block, uint32_t num_blocks) {
    if (!_available) {
        return 1;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
    for (uint32_t i = 0; i < num_blocks; i++, block++, dest += BLOCK) {
        uint32_t address = block * BLOCK;
        bool ok = block < _block_count;
        if (ok) {
            uint32_t p = block % _blocks_per_page;
            if (static_cast<int32_t>(address & _page_mask) == _current_page_address && (_row_flags[p] & ROW_LOADED)) {
                if (flash_cache_table != nullptr) {
                    std::memcpy(dest, flash_cache_table[p], BLOCK);
                } else {
                    ok = read_flash(_scratch_page_address + p * BLOCK, dest, BLOCK);
                }
            } else {
                ok = read_flash(address, dest, BLOCK);
            }
        }
        if (!ok) {
            k_mutex_unlock(&_mutex);
            printk("error reading block %04d\n", block);
            return 1;
        }
    }
    k_mutex_unlock(&_mutex);
    return 0;
}

uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    if (!_available) {
        return 1;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
    for (uint32_t i = 0; i < num_blocks; i++, block++, src += BLOCK) {
        if (block >= _block_count) {
            k_mutex_unlock(&_mutex);
            printk("error writing block %04d\n", block);
            return 1;
        }
        uint32_t address = block * BLOCK;
        int32_t page = static_cast<int32_t>(address & _page_mask);
        uint32_t p = block % _blocks_per_page;
        bool in_page = page == _current_page_address;
        if (in_page && !(_row_flags[p] & ROW_LOADED) && block_is_erased(address)) {
            // Erased space inside the cached page is programmed at once too:
            // the page then needs no erase at the flush for it, and the other
            // blocks of the page are never at risk for a block that was blank.
            if (!write_flash(address, src, BLOCK)) {
                k_mutex_unlock(&_mutex);
                printk("error writing block %04d\n", block);
                return 1;
            }
            continue;
        }
        if (!in_page) {
            if (block_is_erased(address)) {
                // Erased space takes the data as it is.
                if (!write_flash(address, src, BLOCK)) {
                    k_mutex_unlock(&_mutex);
                    printk("error writing block %04d\n", block);
                    return 1;
                }
                continue;
            }
            if (_current_page_address >= 0) {
                flush_keep_cache(true);
            }
            if (flash_cache_table == nullptr) {
                allocate_cache();
            }
            _current_page_address = page;
            clear_row_flags();
        } else if (flash_cache_table == nullptr && (_row_flags[p] & ROW_DIRTY)) {
            // The scratch block already holds this block: the staged page is
            // written back before the block is staged again.
            flush_with_scratch_page();
            _current_page_address = page;
            erase_page(_scratch_page_address);
        }
        _row_flags[p] = ROW_LOADED | ROW_DIRTY;
        if (flash_cache_table != nullptr) {
            std::memcpy(flash_cache_table[p], src, BLOCK);
        } else if (!write_flash(_scratch_page_address + p * BLOCK, src, BLOCK)) {
            k_mutex_unlock(&_mutex);
            printk("error writing block %04d\n", block);
            return 1;
        }
    }
    k_mutex_unlock(&_mutex);
    return 0;
}

void port_internal_flash_flush() {
    if (!_available) {
        return;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
    flush_keep_cache(true);
    k_mutex_unlock(&_mutex);
}

void supervisor_flash_release_cache() {
    if (!_available) {
        return;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
    flush_keep_cache(false);
    k_mutex_unlock(&_mutex);
}

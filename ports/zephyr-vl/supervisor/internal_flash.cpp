// The drive's 512-byte blocks over the "velmora" flash partition. NOR flash is
// erased in pages (4096 bytes here) and programmed in blocks, so a rewritten
// block's page is kept in a RAM cache (one buffer per block) and written back
// at a flush: unchanged blocks are read first, then the whole new image goes
// to the scratch page and the journal rewrites the page from it, so that a
// power cut at any point leaves the page old or new, never erased. Writes into
// erased space skip the page cycle. Without RAM for the cache, the image is
// built in the scratch page itself as blocks are written. One mutex
// serialises the main thread and the USB mass-storage thread.
#include "supervisor/flash.h"

#include <cstring>

#include <zephyr/drivers/flash.h>
#include <zephyr/kernel.h>
#include <zephyr/storage/flash_map.h>
#include <zephyr/sys/printk.h>

#include "flash_journal.h"
#include "internal_flash_io.h"
#include "supervisor/port_heap.h"

namespace {

constexpr uint32_t BLOCK = FLASH_BLOCK_SIZE;
constexpr uint8_t ROW_LOADED = 0x01;
constexpr uint8_t ROW_DIRTY = 0x02;
constexpr uint8_t ROW_ERASED = 0x04;
constexpr uint8_t VELMORA_PARTITION_ID = 2;

bool _available;
uint32_t _page_mask;
uint32_t _block_count;
int32_t _current_page_address = -1;
uint8_t *_row_flags;
uint8_t **flash_cache_table;
k_mutex _mutex;
uint8_t _block_buf[BLOCK];  // staging for copies through the scratch page

// The block on flash holds only erase values: the first 4 bytes are tested
// before the whole block is read.
bool block_is_erased(uint32_t address) {
    if (!internal_flash_read(address, _block_buf, 4) || !internal_flash_is_erased(_block_buf, 4)) {
        return false;
    }
    return internal_flash_read(address, _block_buf, BLOCK) && internal_flash_is_erased(_block_buf, BLOCK);
}

void free_cache() {
    if (flash_cache_table != nullptr) {
        for (uint32_t i = 0; i < internal_flash.blocks_per_page; i++) {
            port_free(flash_cache_table[i]);
        }
        port_free(flash_cache_table);
        flash_cache_table = nullptr;
    }
}

// The RAM cache, or none: the scratch page is then erased for staging. False
// when neither is to be had.
bool allocate_cache() {
    uint32_t n = internal_flash.blocks_per_page;
    flash_cache_table = static_cast<uint8_t **>(port_malloc(n * sizeof(uint8_t *), false));
    if (flash_cache_table == nullptr) {
        printk("Unable to allocate ram cache table\n");
        return flash_journal_erase_scratch();
    }
    std::memset(flash_cache_table, 0, n * sizeof(uint8_t *));
    for (uint32_t i = 0; i < n; i++) {
        flash_cache_table[i] = static_cast<uint8_t *>(port_malloc(BLOCK, false));
        if (flash_cache_table[i] == nullptr) {
            printk("Unable to allocate ram cache pages\n");
            free_cache();
            return flash_journal_erase_scratch();
        }
    }
    return true;
}

void clear_row_flags() { std::memset(_row_flags, 0, internal_flash.blocks_per_page); }

void flush_with_ram_cache() {
    uint32_t n = internal_flash.blocks_per_page;
    bool dirty = false;
    for (uint32_t i = 0; i < n; i++) {
        dirty |= (_row_flags[i] & ROW_DIRTY) != 0;
    }
    if (!dirty) {
        return;
    }
    uint32_t page = static_cast<uint32_t>(_current_page_address);
    // Every unchanged block is read before the page may be erased.
    for (uint32_t i = 0; i < n; i++) {
        if (_row_flags[i] & ROW_LOADED) {
            continue;
        }
        if (!internal_flash_read(page + i * BLOCK, flash_cache_table[i], BLOCK)) {
            return;
        }
        _row_flags[i] |= ROW_LOADED;
        if (internal_flash_is_erased(flash_cache_table[i], BLOCK)) {
            _row_flags[i] |= ROW_ERASED;
        }
    }
    // The whole image goes to the scratch page before the page is touched.
    if (!flash_journal_erase_scratch()) {
        return;
    }
    uint32_t crc = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t *buf = flash_cache_table[i];
        crc = flash_journal_crc32(crc, buf, BLOCK);
        if (!internal_flash_is_erased(buf, BLOCK) &&
            !internal_flash_program(internal_flash.scratch_page_address + i * BLOCK, buf, BLOCK)) {
            return;
        }
    }
    if (!flash_journal_commit(page, crc, flash_cache_table)) {
        return;  // the blocks stay dirty for the next flush
    }
    for (uint32_t i = 0; i < n; i++) {
        _row_flags[i] &= static_cast<uint8_t>(~ROW_DIRTY);
    }
}

// The written blocks are already in the scratch page: the unchanged ones join
// them there, and the journal rewrites the page from the image.
void flush_with_scratch_page() {
    uint32_t page = static_cast<uint32_t>(_current_page_address);
    bool copied = true;
    for (uint32_t i = 0; i < internal_flash.blocks_per_page; i++) {
        if (copied && !(_row_flags[i] & ROW_DIRTY)) {
            copied = internal_flash_read(page + i * BLOCK, _block_buf, BLOCK) &&
                     (internal_flash_is_erased(_block_buf, BLOCK) ||
                      internal_flash_program(internal_flash.scratch_page_address + i * BLOCK, _block_buf, BLOCK));
        }
        _row_flags[i] |= ROW_LOADED;
    }
    uint32_t crc;
    if (copied && flash_journal_scratch_crc(&crc)) {
        flash_journal_commit(page, crc, nullptr);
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

// Erased space takes a block as it is, unless the page's rewrite is still
// open in the journal (a replay would undo the block).
bool may_program_directly(uint32_t address) {
    return static_cast<int32_t>(address & _page_mask) != flash_journal_open_page() && block_is_erased(address);
}

}  // namespace

void supervisor_flash_init() {
    if (internal_flash.area != nullptr) {
        return;
    }
    const flash_area *area = nullptr;
    int r = flash_area_open(VELMORA_PARTITION_ID, &area);
    if (r != 0) {
        printk("Unable to open VELMORA flash area: %d\n", r);
    }
    if (area == nullptr) {
        printk("no flash found for filesystem\n");
        return;
    }
    internal_flash.area = area;
    k_mutex_init(&_mutex);
    const device *dev = flash_area_get_device(area);
    internal_flash.erase_value = flash_get_parameters(dev)->erase_value;
    flash_pages_info first, last;
    flash_get_page_info_by_offs(dev, area->fa_off, &first);
    flash_get_page_info_by_offs(dev, area->fa_off + area->fa_size - BLOCK, &last);
    uint32_t page_size = first.size < BLOCK ? BLOCK : static_cast<uint32_t>(first.size);
    internal_flash.page_size = page_size;
    internal_flash.blocks_per_page = page_size / BLOCK;
    _page_mask = ~(page_size - 1);
    internal_flash.scratch_page_address = static_cast<uint32_t>(last.start_offset - area->fa_off);
    printk("  erase page size %d\n", page_size);
    printk("  blocks per page %d\n", internal_flash.blocks_per_page);
    if (internal_flash.scratch_page_address < page_size) {
        printk("no room for the flash journal\n");
        return;
    }
    // The journal's records take the page before the scratch page.
    flash_pages_info journal;
    flash_get_page_info_by_offs(dev, area->fa_off + internal_flash.scratch_page_address - 1, &journal);
    internal_flash.journal_page_address = static_cast<uint32_t>(journal.start_offset - area->fa_off);
    _block_count = internal_flash.journal_page_address / BLOCK;
    _row_flags = static_cast<uint8_t *>(port_malloc(internal_flash.blocks_per_page, false));
    if (_row_flags == nullptr) {
        printk("Unable to allocate row flags (%d bytes)\n", internal_flash.blocks_per_page);
        return;
    }
    clear_row_flags();
    _current_page_address = -1;
    flash_journal_recover();
    _available = true;
}

void supervisor_flash_deinit() {
    if (internal_flash.area == nullptr) {
        return;
    }
    if (_available) {
        flush_keep_cache(false);
    }
    port_free(_row_flags);
    _row_flags = nullptr;
    _available = false;
    internal_flash.area = nullptr;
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
            uint32_t p = block % internal_flash.blocks_per_page;
            int32_t page = static_cast<int32_t>(address & _page_mask);
            if (page == _current_page_address && (_row_flags[p] & ROW_LOADED) && flash_cache_table != nullptr) {
                std::memcpy(dest, flash_cache_table[p], BLOCK);
            } else if ((page == _current_page_address && (_row_flags[p] & ROW_LOADED)) ||
                       page == flash_journal_open_page()) {
                // Staged in the scratch page, or the page's rewrite failed and
                // the scratch page holds its image until it is finished.
                ok = internal_flash_read(internal_flash.scratch_page_address + p * BLOCK, dest, BLOCK);
            } else {
                ok = internal_flash_read(address, dest, BLOCK);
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

// Fails the write of `block`: unlocks and logs.
static uint32_t write_failed(uint32_t block) {
    k_mutex_unlock(&_mutex);
    printk("error writing block %04d\n", block);
    return 1;
}

uint32_t supervisor_flash_write_blocks(const uint8_t *src, uint32_t block, uint32_t num_blocks) {
    if (!_available) {
        return 1;
    }
    k_mutex_lock(&_mutex, K_FOREVER);
    for (uint32_t i = 0; i < num_blocks; i++, block++, src += BLOCK) {
        if (block >= _block_count) {
            return write_failed(block);
        }
        uint32_t address = block * BLOCK;
        int32_t page = static_cast<int32_t>(address & _page_mask);
        uint32_t p = block % internal_flash.blocks_per_page;
        bool in_page = page == _current_page_address;
        if ((!in_page || !(_row_flags[p] & ROW_LOADED)) && may_program_directly(address)) {
            // Erased space takes the data as it is. Inside the cached page
            // too: the page then needs no erase at the flush for it, and the
            // other blocks of the page are never at risk for a block that was
            // blank.
            if (!internal_flash_program(address, src, BLOCK)) {
                return write_failed(block);
            }
            continue;
        }
        if (!in_page) {
            if (_current_page_address >= 0) {
                flush_keep_cache(true);
            }
            if (flash_cache_table == nullptr && !allocate_cache()) {
                return write_failed(block);
            }
            _current_page_address = page;
            clear_row_flags();
        } else if (flash_cache_table == nullptr && (_row_flags[p] & ROW_DIRTY)) {
            // The scratch block already holds this block: the staged page is
            // written back before the block is staged again.
            flush_with_scratch_page();
            if (!flash_journal_erase_scratch()) {
                return write_failed(block);
            }
            _current_page_address = page;
        }
        _row_flags[p] = ROW_LOADED | ROW_DIRTY;
        if (flash_cache_table != nullptr) {
            std::memcpy(flash_cache_table[p], src, BLOCK);
        } else if (!internal_flash_program(internal_flash.scratch_page_address + p * BLOCK, src, BLOCK)) {
            return write_failed(block);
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

// The journal of page rewrites: 16-byte records appended in the journal page,
// which is erased only when it is full (or holds the remains of an interrupted
// erase), once per 256 rewrites of 4096-byte pages.
//
// A record is four words: the page's address, the image's CRC-32, a CRC-32
// of the magic word and those two (which tells a whole record from a torn
// one), and the completion mark, erased until the page is written and then
// programmed to 0. Records fill the page from its start; the last one before
// the first erased slot is the live one. Each step of a rewrite leaves a state
// that start-up understands:
//   the scratch page erased or being programmed: the last record is complete,
//     the page untouched;
//   the journal page being erased: the page untouched; the journal shows
//     records after an erased slot (or none) and replays nothing;
//   the record being programmed: it is torn and replays nothing;
//   the page being erased or programmed: the record is whole and open, the
//     scratch image has its checksum, and start-up writes the page again;
//   the mark being programmed: the mark is partly set (nothing to do) or
//     still erased (the page is written again, to the same content).
#include "flash_journal.h"

#include <array>
#include <cstring>

#include <zephyr/sys/printk.h>

#include "internal_flash_io.h"

namespace {

constexpr uint32_t RECORD_SIZE = 16;
constexpr uint32_t RECORD_HEADER_SIZE = 12;  // everything before the mark
constexpr uint32_t RECORD_MAGIC = 0x6C6E726A;

constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

struct record_t {
    uint32_t page;
    uint32_t image_crc;
    uint32_t check;
    uint32_t mark;
};
static_assert(sizeof(record_t) == RECORD_SIZE);

uint32_t _next_slot;       // the first erased slot
bool _journal_unusable;    // full, or not erased after the first erased slot
int32_t _open_page = -1;   // the page of the open record, or -1
uint32_t _open_slot;
uint8_t _block_buf[FLASH_BLOCK_SIZE];

uint32_t slot_count() { return internal_flash.page_size / RECORD_SIZE; }

uint32_t slot_address(uint32_t slot) { return internal_flash.journal_page_address + slot * RECORD_SIZE; }

uint32_t erased_word() { return internal_flash.erase_value * 0x01010101u; }

uint32_t record_check(uint32_t page, uint32_t image_crc) {
    const uint32_t words[3] = {RECORD_MAGIC, page, image_crc};
    return flash_journal_crc32(0, reinterpret_cast<const uint8_t *>(words), sizeof words);
}

// Programs the page from `blocks`, or from the scratch page; blank blocks are
// left erased.
bool program_page(uint32_t page, uint8_t *const *blocks) {
    for (uint32_t i = 0; i < internal_flash.blocks_per_page; i++) {
        const uint8_t *src = blocks != nullptr ? blocks[i] : _block_buf;
        if (blocks == nullptr &&
            !internal_flash_read(internal_flash.scratch_page_address + i * FLASH_BLOCK_SIZE, _block_buf, FLASH_BLOCK_SIZE)) {
            return false;
        }
        if (!internal_flash_is_erased(src, FLASH_BLOCK_SIZE) &&
            !internal_flash_program(page + i * FLASH_BLOCK_SIZE, src, FLASH_BLOCK_SIZE)) {
            return false;
        }
    }
    return true;
}

bool rewrite_page(uint32_t page, uint8_t *const *blocks) {
    return internal_flash_erase_page(page) && program_page(page, blocks);
}

// Programs the open record's mark. If that fails, the journal page is erased
// so that no open record is left to replay over later writes.
void close_open_record() {
    const uint32_t done = 0;
    if (!internal_flash_program(slot_address(_open_slot) + RECORD_HEADER_SIZE, reinterpret_cast<const uint8_t *>(&done),
                                sizeof done)) {
        if (!internal_flash_erase_page(internal_flash.journal_page_address)) {
            return;
        }
        _next_slot = 0;
        _journal_unusable = false;
    }
    _open_page = -1;
}

// Writes the page of an open record from the scratch page and closes the
// record; false while that fails, and the scratch page must then be kept.
bool finish_open_record() {
    if (_open_page >= 0 && rewrite_page(static_cast<uint32_t>(_open_page), nullptr)) {
        close_open_record();
    }
    return _open_page < 0;
}

}  // namespace

uint32_t flash_journal_crc32(uint32_t crc, const uint8_t *data, uint32_t len) {
    crc = ~crc;
    for (uint32_t i = 0; i < len; i++) {
        crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

bool flash_journal_scratch_crc(uint32_t *crc) {
    uint32_t c = 0;
    for (uint32_t i = 0; i < internal_flash.blocks_per_page; i++) {
        if (!internal_flash_read(internal_flash.scratch_page_address + i * FLASH_BLOCK_SIZE, _block_buf, FLASH_BLOCK_SIZE)) {
            return false;
        }
        c = flash_journal_crc32(c, _block_buf, FLASH_BLOCK_SIZE);
    }
    *crc = c;
    return true;
}

void flash_journal_recover() {
    _open_page = -1;
    _next_slot = slot_count();
    _journal_unusable = false;
    record_t last{};
    bool have_last = false;
    uint32_t last_slot = 0;
    for (uint32_t slot = 0; slot < slot_count(); slot++) {
        record_t r;
        if (!internal_flash_read(slot_address(slot), reinterpret_cast<uint8_t *>(&r), RECORD_SIZE)) {
            _journal_unusable = true;
            return;
        }
        bool erased = internal_flash_is_erased(reinterpret_cast<const uint8_t *>(&r), RECORD_SIZE);
        if (erased && _next_slot == slot_count()) {
            _next_slot = slot;
        } else if (!erased && _next_slot != slot_count()) {
            // Records after an erased slot: the remains of an interrupted
            // erase of the journal page, which never held an open record.
            _journal_unusable = true;
            return;
        } else if (!erased) {
            last = r;
            last_slot = slot;
            have_last = true;
        }
    }
    _journal_unusable = _next_slot == slot_count();
    if (!have_last || last.mark != erased_word() || last.check != record_check(last.page, last.image_crc) ||
        last.page % internal_flash.page_size != 0 || last.page >= internal_flash.journal_page_address) {
        return;
    }
    uint32_t crc;
    if (!flash_journal_scratch_crc(&crc) || crc != last.image_crc) {
        return;  // the image was never complete, or is gone: nothing to finish
    }
    printk("flash journal: rewriting page %d from the scratch page\n", last.page);
    _open_page = static_cast<int32_t>(last.page);
    _open_slot = last_slot;
    finish_open_record();
}

bool flash_journal_erase_scratch() {
    return finish_open_record() && internal_flash_erase_page(internal_flash.scratch_page_address);
}

bool flash_journal_commit(uint32_t page, uint32_t image_crc, uint8_t *const *blocks) {
    if (_open_page >= 0) {
        return false;  // the scratch page holds another page's image
    }
    if (_journal_unusable) {
        if (!internal_flash_erase_page(internal_flash.journal_page_address)) {
            return false;
        }
        _next_slot = 0;
        _journal_unusable = false;
    }
    const record_t r = {page, image_crc, record_check(page, image_crc), 0};
    uint32_t slot = _next_slot++;
    _journal_unusable = _next_slot == slot_count();
    if (!internal_flash_program(slot_address(slot), reinterpret_cast<const uint8_t *>(&r), RECORD_HEADER_SIZE)) {
        return false;  // the page is untouched; the slot is spent
    }
    _open_page = static_cast<int32_t>(page);
    _open_slot = slot;
    // A failure while the page is rewritten is tried once more from the
    // scratch page's copy of the image.
    if (!rewrite_page(page, blocks) && (blocks == nullptr || !rewrite_page(page, nullptr))) {
        return false;
    }
    close_open_record();
    return true;
}

int32_t flash_journal_open_page() { return _open_page; }

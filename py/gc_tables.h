// The heap's tables read a byte or a word at a time: the block states of the
// allocation table (two bits a block, four blocks a byte), the bit tables
// (one bit a block), and constant tables that answer per allocation-table byte
// what the allocator's search and the sweep would otherwise work out block by
// block. Only the heap includes this.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "py/misc.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the word scans read four table bytes as one word, the first byte lowest");

namespace gc_tables {

constexpr size_t BLOCKS_PER_ATB = 4;
constexpr size_t BLOCKS_PER_FTB = 8;

enum block_state_t : byte { AT_FREE = 0, AT_HEAD = 1, AT_TAIL = 2, AT_MARK = 3 };

// Four table bytes as a word, at any byte offset.
inline uint32_t load_word(const byte *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}
inline void store_word(byte *p, uint32_t w) { std::memcpy(p, &w, sizeof(w)); }

constexpr uint32_t ALL_TAILS = 0xaaaaaaaau;  // a word of sixteen tail blocks
constexpr byte TAILS_BYTE = 0xaa;

// The low bit of each two-bit field set where that block is free.
constexpr uint32_t free_fields_word(uint32_t w) { return ~(w | (w >> 1)) & 0x55555555u; }
// The same for one byte.
constexpr unsigned free_fields_byte(byte b) { return free_fields_word(b) & 0x55u; }
// The low bit of each field set where that block is marked.
constexpr uint32_t mark_fields_word(uint32_t w) { return w & (w >> 1) & 0x55555555u; }

// The free blocks of one allocation-table byte as four bits, block 0 lowest.
constexpr unsigned free_mask(byte b) {
    unsigned f = free_fields_byte(b);
    return (f & 1) | ((f >> 1) & 2) | ((f >> 2) & 4) | ((f >> 3) & 8);
}

// Free runs inside one byte, by its four-bit free mask: free blocks from the
// first block on, free blocks up to the last, and the first block at which 2
// or 3 free blocks lie within the byte (4: nowhere).
struct byte_runs_t {
    uint8_t low;
    uint8_t high;
    uint8_t fit2;
    uint8_t fit3;
};

constexpr std::array<byte_runs_t, 16> make_byte_runs() {
    std::array<byte_runs_t, 16> t{};
    for (unsigned f = 0; f < 16; f++) {
        auto is_free = [f](unsigned k) { return (f >> k) & 1; };
        uint8_t low = 0;
        while (low < 4 && is_free(low)) {
            low++;
        }
        uint8_t high = 0;
        while (high < 4 && is_free(3 - high)) {
            high++;
        }
        auto fit = [&](unsigned n) {
            for (unsigned p = 0; p + n <= 4; p++) {
                bool all = true;
                for (unsigned k = p; k < p + n; k++) {
                    all = all && is_free(k);
                }
                if (all) {
                    return static_cast<uint8_t>(p);
                }
            }
            return static_cast<uint8_t>(4);
        };
        t[f] = {low, high, fit(2), fit(3)};
    }
    return t;
}
constexpr std::array<byte_runs_t, 16> BYTE_RUNS = make_byte_runs();

// One allocation-table byte through the sweep, indexed by
// (freeing << 8) | byte, where freeing says that the tails continuing into the
// byte belong to an unreachable allocation: an unmarked head and its tails
// become free, a marked block a head again. The entry holds the new byte and,
// in bit 8, whether the byte's last tails still belong to a freed allocation.
constexpr std::array<uint16_t, 512> make_sweep_table() {
    std::array<uint16_t, 512> t{};
    for (unsigned freeing_in = 0; freeing_in < 2; freeing_in++) {
        for (unsigned b = 0; b < 256; b++) {
            bool freeing = freeing_in != 0;
            unsigned out = 0;
            for (unsigned k = 0; k < 4; k++) {
                unsigned state = (b >> (2 * k)) & 3;
                unsigned now = AT_FREE;
                switch (state) {
                    case AT_HEAD:
                        freeing = true;
                        break;
                    case AT_TAIL:
                        now = freeing ? AT_FREE : AT_TAIL;
                        break;
                    case AT_MARK:
                        freeing = false;
                        now = AT_HEAD;
                        break;
                    default:
                        freeing = false;
                        break;
                }
                out |= now << (2 * k);
            }
            t[(freeing_in << 8) | b] = static_cast<uint16_t>(out | (freeing ? 0x100u : 0u));
        }
    }
    return t;
}
constexpr std::array<uint16_t, 512> SWEEP_STEP = make_sweep_table();

// The highest block of a byte in use (0..3); the byte must have one.
constexpr unsigned last_used_in_byte(byte b) { return b >= 0x40 ? 3 : b >= 0x10 ? 2 : b >= 0x04 ? 1 : 0; }

}  // namespace gc_tables

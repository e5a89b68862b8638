// The expander of compressed messages. A message never expands past the length
// its first byte gives, so a damaged stream cannot overrun the caller's buffer.
#include "supervisor/shared/translate/translate.h"

#include <cstring>

#include "py/qstr.h"
#include "supervisor/shared/translate/compressed_tables.h"

namespace {

constexpr unsigned QSTR_REF_SYMBOL = 1;
constexpr unsigned QSTR_REF_BITS = 11;
constexpr unsigned FIRST_WORD_SYMBOL = 128;
constexpr unsigned SHORTEST_WORD = 2;

struct bit_reader_t {
    const uint8_t *data;
    size_t bit;
};

unsigned next_bit(bit_reader_t *r) {
    unsigned b = (r->data[r->bit >> 3] >> (7 - (r->bit & 7))) & 1;
    r->bit++;
    return b;
}

// One symbol of the canonical code: the codes of each length are consecutive
// numbers, and `first` ends the codes of the length read so far.
unsigned next_symbol(bit_reader_t *r) {
    unsigned code = 0, count = 0, first = 0, index = 0;
    for (;;) {
        code = 2 * code + next_bit(r);
        count++;
        if (code < first || count > ol_compressed_max_code_bits) {
            break;
        }
        unsigned d = ol_compressed_lengths[count];
        first = d + 2 * first;
        index += d;
    }
    return ol_compressed_values[code + index - first];
}

struct output_t {
    char *buf;
    size_t len;
    size_t limit;
};

void put_byte(output_t *out, uint8_t c) {
    if (out->len < out->limit) {
        out->buf[out->len++] = static_cast<char>(c);
    }
}

void put_symbol(output_t *out, bit_reader_t *r, unsigned sym);

void put_word(output_t *out, bit_reader_t *r, unsigned n) {
    if (n >= ol_compressed_word_count) {
        return;
    }
    size_t len = SHORTEST_WORD, offset = 0;
    while (n >= ol_compressed_wlencount[len - SHORTEST_WORD]) {
        n -= ol_compressed_wlencount[len - SHORTEST_WORD];
        offset += ol_compressed_wlencount[len - SHORTEST_WORD] * len;
        len++;
    }
    const char *word = ol_compressed_words + offset + n * len;
    for (size_t i = 0; i < len; i++) {
        // Words hold plain characters only, so this never recurses further.
        put_symbol(out, r, static_cast<uint8_t>(word[i]));
    }
}

void put_symbol(output_t *out, bit_reader_t *r, unsigned sym) {
    if (sym == QSTR_REF_SYMBOL) {
        unsigned q = 0;
        for (unsigned i = 0; i < QSTR_REF_BITS; i++) {
            q = 2 * q + next_bit(r);
        }
        size_t len;
        const uint8_t *text = qstr_data(static_cast<qstr>(q), &len);
        for (size_t i = 0; i < len; i++) {
            put_byte(out, text[i]);
        }
    } else if (sym >= FIRST_WORD_SYMBOL && sym < FIRST_WORD_SYMBOL + ol_compressed_word_count) {
        put_word(out, r, sym - FIRST_WORD_SYMBOL);
    } else if (sym < 0x80) {
        put_byte(out, static_cast<uint8_t>(sym));
    } else {
        put_byte(out, static_cast<uint8_t>(0xc0 | (sym >> 6)));
        put_byte(out, static_cast<uint8_t>(0x80 | (sym & 0x3f)));
    }
}

}  // namespace

size_t decompress_length(ol_rom_error_text_t msg) {
    return reinterpret_cast<const uint8_t *>(msg)[0] + 1;
}

char *decompress(ol_rom_error_text_t msg, char *buf) {
    const uint8_t *data = reinterpret_cast<const uint8_t *>(msg);
    output_t out = {buf, 0, data[0]};
    bit_reader_t r = {data + 1, 0};
    // A valid stream spends at most one code and a reference per output byte.
    size_t max_bits = (out.limit + 1) * (ol_compressed_max_code_bits + QSTR_REF_BITS);
    while (out.len < out.limit && r.bit < max_bits) {
        put_symbol(&out, &r, next_symbol(&r));
    }
    buf[out.len] = '\0';
    return buf;
}

// The core's message interface.
size_t ol_rom_error_text_len(ol_rom_error_text_t msg) { return decompress_length(msg) - 1; }

void ol_rom_error_text_expand(ol_rom_error_text_t msg, char *out) { decompress(msg, out); }

// The character-class table and the UTF-8 helpers. One byte of class bits per
// ASCII code keeps every test a single lookup.
#include "py/unicode.h"

#include <cstring>

static_assert(unichar_class_table.bits['\v'] == (UNICHAR_PRINT | UNICHAR_SPACE));
static_assert(unichar_class_table.bits['f'] == (UNICHAR_ALPHA | UNICHAR_LOWER | UNICHAR_XDIGIT | UNICHAR_PRINT));

unsigned unichar_xdigit_value(unichar c) {
    // '0'-'9' are 0x30-0x39, 'A'-'F' 0x41-0x46, 'a'-'f' 0x61-0x66.
    unsigned n = c - '0';
    if (n > 9) {
        n = (c | 0x20) - ('a' - 10);
    }
    return n;
}

unichar utf8_get_char(const byte *s) {
    unichar c = *s++;
    if (c < 0x80) {
        return c;
    }
    // Mask off the lead byte's leading one bits, then take 6 bits from each
    // continuation byte.
    for (unichar mask = 0x40; c & mask; mask >>= 1) {
        c &= ~mask;
    }
    c &= 0x3f;
    while (utf8_is_continuation(*s)) {
        c = (c << 6) | (*s++ & 0x3f);
    }
    return c;
}

// Counts the bytes that are not continuations, four at a time: a
// continuation byte has its top bit set and the next one clear.
size_t utf8_ptr_to_index(const byte *s, const byte *ptr) {
    size_t continuations = 0;
    size_t n = static_cast<size_t>(ptr - s);
    const byte *p = s;
    for (; ptr - p >= 4; p += 4) {
        uint32_t w;
        std::memcpy(&w, p, 4);
        uint32_t c = (w & ~(w << 1) & 0x80808080u) >> 7;
        continuations += (c * 0x01010101u) >> 24;
    }
    for (; p < ptr; p++) {
        continuations += utf8_is_continuation(*p);
    }
    return n - continuations;
}

size_t utf8_charlen(const byte *s, size_t len) { return utf8_ptr_to_index(s, s + len); }

bool utf8_check(const byte *s, size_t len) {
    const byte *end = s + len;
    while (s < end) {
        // Runs of ASCII four bytes at a time.
        while (end - s >= 4) {
            uint32_t w;
            std::memcpy(&w, s, 4);
            if (w & 0x80808080u) {
                break;
            }
            s += 4;
        }
        if (s == end) {
            break;
        }
        byte c = *s++;
        int need;
        if (c < 0x80) {
            continue;
        } else if (c < 0xc0) {
            return false;
        } else if (c < 0xe0) {
            need = 1;
        } else if (c < 0xf0) {
            need = 2;
        } else if (c < 0xf8) {
            need = 3;
        } else {
            return false;
        }
        for (; need > 0; need--) {
            if (s == end || !utf8_is_continuation(*s)) {
                return false;
            }
            s++;
        }
    }
    return true;
}

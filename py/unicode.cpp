// The character-class table and the UTF-8 helpers. One byte of class bits per
// ASCII code keeps every test a single lookup.
#include "py/unicode.h"

namespace {
constexpr uint8_t FL_PRINT = 0x01;
constexpr uint8_t FL_SPACE = 0x02;
constexpr uint8_t FL_DIGIT = 0x04;
constexpr uint8_t FL_ALPHA = 0x08;
constexpr uint8_t FL_UPPER = 0x10;
constexpr uint8_t FL_LOWER = 0x20;
constexpr uint8_t FL_XDIGIT = 0x40;

struct class_table_t {
    uint8_t bits[128];
};

consteval class_table_t make_class_table() {
    class_table_t t{};
    for (unsigned c = 0; c < 128; c++) {
        uint8_t b = 0;
        bool space = c == ' ' || (c >= '\t' && c <= '\r');
        if (space || (c >= 0x21 && c <= 0x7e)) {
            b |= FL_PRINT;
        }
        if (space) {
            b |= FL_SPACE;
        }
        if (c >= '0' && c <= '9') {
            b |= FL_DIGIT | FL_XDIGIT;
        }
        if (c >= 'A' && c <= 'Z') {
            b |= FL_ALPHA | FL_UPPER;
        }
        if (c >= 'a' && c <= 'z') {
            b |= FL_ALPHA | FL_LOWER;
        }
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            b |= FL_XDIGIT;
        }
        t.bits[c] = b;
    }
    return t;
}

constexpr class_table_t class_table = make_class_table();
static_assert(class_table.bits['\v'] == (FL_PRINT | FL_SPACE));
static_assert(class_table.bits['f'] == (FL_ALPHA | FL_LOWER | FL_XDIGIT | FL_PRINT));

bool has_class(unichar c, uint8_t bit) { return c < 128 && (class_table.bits[c] & bit) != 0; }
}  // namespace

bool unichar_isspace(unichar c) { return has_class(c, FL_SPACE); }
bool unichar_isalpha(unichar c) { return has_class(c, FL_ALPHA); }
bool unichar_isprint(unichar c) { return has_class(c, FL_PRINT); }
bool unichar_isdigit(unichar c) { return has_class(c, FL_DIGIT); }
bool unichar_isxdigit(unichar c) { return has_class(c, FL_XDIGIT); }
bool unichar_isupper(unichar c) { return has_class(c, FL_UPPER); }
bool unichar_islower(unichar c) { return has_class(c, FL_LOWER); }
bool unichar_isident(unichar c) { return has_class(c, FL_ALPHA | FL_DIGIT) || c == '_'; }

unichar unichar_tolower(unichar c) { return unichar_isupper(c) ? c + 32 : c; }
unichar unichar_toupper(unichar c) { return unichar_islower(c) ? c - 32 : c; }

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

const byte *utf8_next_char(const byte *s) {
    ++s;
    while (utf8_is_continuation(*s)) {
        ++s;
    }
    return s;
}

size_t utf8_ptr_to_index(const byte *s, const byte *ptr) {
    size_t i = 0;
    while (s < ptr) {
        i += !utf8_is_continuation(*s++);
    }
    return i;
}

size_t utf8_charlen(const byte *s, size_t len) { return utf8_ptr_to_index(s, s + len); }

bool utf8_check(const byte *s, size_t len) {
    const byte *end = s + len;
    while (s < end) {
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

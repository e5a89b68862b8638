// ASCII character classes and the UTF-8 walking helpers of str. Classes are
// table lookups on code points below 128 only; everything above answers false.
// UTF-8 handling is lenient: overlong forms and surrogates pass the check.
#pragma once

#include "py/misc.h"

typedef uint32_t unichar;

// The class bits of each ASCII code, in a table that the tests below read
// inline: they run once per character in the scans of str methods.
constexpr uint8_t UNICHAR_PRINT = 0x01;
constexpr uint8_t UNICHAR_SPACE = 0x02;
constexpr uint8_t UNICHAR_DIGIT = 0x04;
constexpr uint8_t UNICHAR_ALPHA = 0x08;
constexpr uint8_t UNICHAR_UPPER = 0x10;
constexpr uint8_t UNICHAR_LOWER = 0x20;
constexpr uint8_t UNICHAR_XDIGIT = 0x40;

struct unichar_class_table_t {
    uint8_t bits[128];
};

consteval unichar_class_table_t unichar_make_class_table() {
    unichar_class_table_t t{};
    for (unsigned c = 0; c < 128; c++) {
        uint8_t b = 0;
        bool space = c == ' ' || (c >= '\t' && c <= '\r');
        if (space || (c >= 0x21 && c <= 0x7e)) {
            b |= UNICHAR_PRINT;
        }
        if (space) {
            b |= UNICHAR_SPACE;
        }
        if (c >= '0' && c <= '9') {
            b |= UNICHAR_DIGIT | UNICHAR_XDIGIT;
        }
        if (c >= 'A' && c <= 'Z') {
            b |= UNICHAR_ALPHA | UNICHAR_UPPER;
        }
        if (c >= 'a' && c <= 'z') {
            b |= UNICHAR_ALPHA | UNICHAR_LOWER;
        }
        if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
            b |= UNICHAR_XDIGIT;
        }
        t.bits[c] = b;
    }
    return t;
}

inline constexpr unichar_class_table_t unichar_class_table = unichar_make_class_table();

// Any of the class bits; false for every code point of 128 or more.
constexpr bool unichar_has_class(unichar c, uint8_t bits) {
    return c < 128 && (unichar_class_table.bits[c] & bits) != 0;
}
constexpr bool unichar_isspace(unichar c) { return unichar_has_class(c, UNICHAR_SPACE); }
constexpr bool unichar_isalpha(unichar c) { return unichar_has_class(c, UNICHAR_ALPHA); }
constexpr bool unichar_isprint(unichar c) { return unichar_has_class(c, UNICHAR_PRINT); }
constexpr bool unichar_isdigit(unichar c) { return unichar_has_class(c, UNICHAR_DIGIT); }
constexpr bool unichar_isxdigit(unichar c) { return unichar_has_class(c, UNICHAR_XDIGIT); }
constexpr bool unichar_isupper(unichar c) { return unichar_has_class(c, UNICHAR_UPPER); }
constexpr bool unichar_islower(unichar c) { return unichar_has_class(c, UNICHAR_LOWER); }
constexpr bool unichar_isident(unichar c) { return unichar_has_class(c, UNICHAR_ALPHA | UNICHAR_DIGIT) || c == '_'; }
constexpr unichar unichar_tolower(unichar c) { return unichar_isupper(c) ? c + 32 : c; }
constexpr unichar unichar_toupper(unichar c) { return unichar_islower(c) ? c - 32 : c; }
// 0-15 for a hexadecimal digit (either case).
unsigned unichar_xdigit_value(unichar c);

// The code point starting at s (the lead byte's payload bits plus 6 bits per
// continuation byte that follows).
unichar utf8_get_char(const byte *s);
// The start of the next character: the next byte that is not a continuation.
inline const byte *utf8_next_char(const byte *s) {
    ++s;
    while (utf8_is_continuation(*s)) {
        ++s;
    }
    return s;
}
// The number of characters before ptr.
size_t utf8_ptr_to_index(const byte *s, const byte *ptr);
size_t utf8_charlen(const byte *s, size_t len);
bool utf8_check(const byte *s, size_t len);

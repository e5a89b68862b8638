// ASCII character classes and the UTF-8 walking helpers of str. Classes are
// table lookups on code points below 128 only; everything above answers false.
// UTF-8 handling is lenient: overlong forms and surrogates pass the check.
#pragma once

#include "py/misc.h"

typedef uint32_t unichar;

bool unichar_isspace(unichar c);
bool unichar_isalpha(unichar c);
bool unichar_isprint(unichar c);
bool unichar_isdigit(unichar c);
bool unichar_isxdigit(unichar c);
bool unichar_isupper(unichar c);
bool unichar_islower(unichar c);
bool unichar_isident(unichar c);
unichar unichar_tolower(unichar c);
unichar unichar_toupper(unichar c);
// 0-15 for a hexadecimal digit (either case).
unsigned unichar_xdigit_value(unichar c);

// The code point starting at s (the lead byte's payload bits plus 6 bits per
// continuation byte that follows).
unichar utf8_get_char(const byte *s);
// The start of the next character: the next byte that is not a continuation.
const byte *utf8_next_char(const byte *s);
// The number of characters before ptr.
size_t utf8_ptr_to_index(const byte *s, const byte *ptr);
size_t utf8_charlen(const byte *s, size_t len);
bool utf8_check(const byte *s, size_t len);

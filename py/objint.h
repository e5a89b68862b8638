// The int type: small integers live in the object word; larger values are
// integer objects. Text conversion serves repr, %-formatting and format().
#pragma once

#include "py/obj.h"

// Upper bound of the text length of an integer of num_bits bits in base.
size_t ol_int_format_size(size_t num_bits, int base, const char *prefix, char comma);

// Formats an integer into *buf (of *buf_size bytes); if that is too small a heap
// buffer replaces it (*buf and *buf_size are updated and the caller frees it).
// Returns the first character; the text has *fmt_size characters and is not
// NUL-terminated. Text is "-" + prefix + digits, grouped with comma every 3
// digits in base 10 and every 4 otherwise.
char *ol_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ol_obj_t self_in,
                           int base, const char *prefix, char base_char, char comma);

bool ol_obj_int_is_negative(ol_obj_t x);

// A big integer from digit text: reads
// the digits of base at *str (len bytes at most, `_` allowed), advances *str
// past the digits used and applies neg.
ol_obj_t ol_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);

// An integer object for any 32-bit value: a small int when it fits.
ol_obj_t ol_obj_new_int(ol_int_t value);
// Truncates toward zero; NaN and the infinities are refused.
ol_obj_t ol_obj_new_int_from_float(ol_float_t f);
// The hand-over from the small-int fast paths to arbitrary-precision integers:
// always an integer object, even for a value that would fit the small range.
ol_obj_t ol_obj_new_int_from_ll(long long value);

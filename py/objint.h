// The int type: small integers live in the object word; larger values are
// integer objects holding an arbitrary-precision number. Every operation folds
// its result back to a small integer when it fits. Text conversion serves
// repr, %-formatting and format().
#pragma once

#include "py/mpz.h"
#include "py/obj.h"

struct ol_obj_int_t {
    ol_obj_base_t base;
    mpz_t mpz;
};

// Upper bound of the text length of an integer of num_bits bits in base.
size_t ol_int_format_size(size_t num_bits, int base, const char *prefix, char comma);

// Formats an integer into *buf (of *buf_size bytes); if that is too small a heap
// buffer replaces it (*buf and *buf_size are updated and the caller frees it).
// Returns the first character; the text has *fmt_size characters and is not
// NUL-terminated. Text is "-" + prefix + digits, grouped with comma every 3
// digits in base 10 and every 4 otherwise.
char *ol_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ol_obj_t self_in,
                           int base, const char *prefix, char base_char, char comma);

// Creation. The 32-bit forms give a small integer when the value fits; the
// 64-bit forms always make an integer object (the small-int fast paths hand
// over through them).
ol_obj_t ol_obj_new_int(ol_int_t value);
ol_obj_t ol_obj_new_int_from_uint(ol_uint_t value);
ol_obj_t ol_obj_new_int_from_ll(long long value);
ol_obj_t ol_obj_new_int_from_ull(unsigned long long value);
ol_obj_t ol_obj_new_int_from_float(ol_float_t value);
// Reads the digits of base at *str (len bytes at most, `_` allowed), advances
// *str past the digits used and applies neg.
ol_obj_t ol_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base);
ol_obj_t ol_obj_int_from_bytes_impl(bool big_endian, size_t len, const byte *buf);
// A new integer object holding zero.
ol_obj_int_t *ol_obj_int_new_mpz();

// Reading. The checked forms refuse magnitudes above 2^31 - 1.
bool ol_obj_int_get_checked_maybe(ol_obj_t o, ol_int_t *value);
ol_int_t ol_obj_int_get_checked(ol_obj_t o);
ol_int_t ol_obj_int_get_truncated(ol_obj_t o);
int ol_obj_int_sign(ol_obj_t o);
bool ol_obj_int_is_negative(ol_obj_t o);
ol_float_t ol_obj_int_as_float(ol_obj_t o);
ol_float_t ol_obj_int_as_float_impl(ol_obj_t o);
size_t ol_obj_int_bit_length(ol_obj_t o);
// len bytes of two's complement; the range is checked by the caller.
void ol_obj_int_to_bytes_impl(ol_obj_t o, bool big_endian, size_t len, byte *buf);

// Whether v (or the integer o) fits nbytes bytes; raises OverflowError if not.
void ol_small_int_buffer_overflow_check(ol_int_t v, size_t nbytes, bool is_signed);
void ol_obj_int_buffer_overflow_check(ol_obj_t o, size_t nbytes, bool is_signed);

// The slots of integer objects, reached from the int type.
ol_obj_t ol_obj_int_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);
ol_obj_t ol_obj_int_unary_op(ol_unary_op_t op, ol_obj_t o);

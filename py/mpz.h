// Arbitrary-precision integers in sign and magnitude: 16-bit digits, least
// significant first, so every digit product and carry fits a 32-bit register.
// The digit array is its own heap block, pointed to from the record; zero has
// no digits and is never negative. Bitwise operations act as on infinite
// two's complement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/misc.h"

typedef uint16_t mpz_dig_t;
typedef uint32_t mpz_dbl_dig_t;
typedef int32_t mpz_dbl_dig_signed_t;

constexpr unsigned MPZ_DIG_SIZE = 16;
constexpr mpz_dbl_dig_t MPZ_DIG_MASK = 0xffff;

struct mpz_t {
    size_t neg : 1;
    // The digits are caller storage: the number must never need to grow.
    size_t fixed_dig : 1;
    size_t alloc : 30;
    size_t len;
    mpz_dig_t *dig;
};

// Digits a 32-bit value needs; the caller storage of mpz_init_fixed_from_int.
constexpr size_t MPZ_NUM_DIG_FOR_INT = 2;

void mpz_init_zero(mpz_t *z);
void mpz_init_from_int(mpz_t *z, int32_t val);
void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, int32_t val);
void mpz_deinit(mpz_t *z);

mpz_t *mpz_clone(const mpz_t *src);
void mpz_free(mpz_t *z);

void mpz_set(mpz_t *dest, const mpz_t *src);
void mpz_set_from_int(mpz_t *z, int32_t val);
void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed);
// The exact integer value of f truncated toward zero; f must be finite.
void mpz_set_from_float(mpz_t *z, float f);
// Reads digits of base (at most 36) until the first other character; `_` is
// skipped. Returns the number of characters used.
size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base);
// An unsigned number from len bytes.
void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf);

inline bool mpz_is_zero(const mpz_t *z) { return z->len == 0; }
inline bool mpz_is_neg(const mpz_t *z) { return z->len != 0 && z->neg; }
int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs);

// The operations write dest, which may be one of the operands.
void mpz_abs_inpl(mpz_t *dest, const mpz_t *z);
void mpz_neg_inpl(mpz_t *dest, const mpz_t *z);
void mpz_not_inpl(mpz_t *dest, const mpz_t *z);
void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs);
void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs);
// Floor division: the remainder takes the divisor's sign. rhs must not be
// zero; dest_quo and dest_rem are distinct from the operands and each other,
// and either may be null when that half is not wanted.
void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs);

int32_t mpz_hash(const mpz_t *z);
// Succeeds only when the magnitude is at most 2^31 - 1.
bool mpz_as_int_checked(const mpz_t *z, int32_t *value);
// The low 32 bits of the magnitude, negated for a negative number.
int32_t mpz_as_int_truncated(const mpz_t *z);
float mpz_as_float(const mpz_t *z);
size_t mpz_bit_length(const mpz_t *z);
// Text in base 2..32 into str (room checked by the caller with
// ol_int_format_size); returns the length. Not NUL-terminated.
size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma,
                       char *str);
// len bytes of two's complement; bytes beyond the value are sign filled.
void mpz_as_bytes(const mpz_t *z, bool big_endian, size_t len, uint8_t *buf);

// Digit-array helpers; lengths never count leading zero digits.
size_t mpn_remove_trailing_zeros(const mpz_dig_t *dig, size_t len);
int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen);
size_t mpn_add(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen);
size_t mpn_sub(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen);
size_t mpn_shr(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, size_t n);

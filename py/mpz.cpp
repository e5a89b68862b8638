// Arbitrary-precision arithmetic on sign-magnitude numbers with 16-bit digits.
// Every allocation may collect: digit arrays are reached through the records
// that own them, and no pointer into a digit array is kept across a growth of
// the number it belongs to.
#include "py/mpz.h"

#include <cstring>

#include "py/runtime.h"
#include "py/state.h"

// Loops over all the digits of a long number give a pending interrupt
// (CTRL-C) its chance to raise, so a huge power or conversion can be stopped;
// the numbers being built are garbage once it has.
static inline void poll_interrupt() {
    if (OL_STATE_THREAD(ol_pending_exception) != OL_OBJ_NULL) {
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// ---------------------------------------------------------------------------
// Digit arrays.

size_t mpn_remove_trailing_zeros(const mpz_dig_t *dig, size_t len) {
    while (len > 0 && dig[len - 1] == 0) {
        len--;
    }
    return len;
}

int mpn_cmp(const mpz_dig_t *a, size_t alen, const mpz_dig_t *b, size_t blen) {
    if (alen != blen) {
        return alen < blen ? -1 : 1;
    }
    for (size_t i = alen; i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// |j| >= |k|; out may be j or k (each digit is read before it is written).
size_t mpn_add(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen) {
    mpz_dbl_dig_t carry = 0;
    size_t i = 0;
#pragma GCC unroll 4
    for (; i < klen; i++) {
        carry += static_cast<mpz_dbl_dig_t>(j[i]) + k[i];
        out[i] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    // The carry runs out at the first digit that does not overflow; the rest
    // is a copy (none at all when out is j).
    for (; i < jlen && carry != 0; i++) {
        carry += j[i];
        out[i] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    if (out != j && i < jlen) {
        std::memcpy(out + i, j + i, (jlen - i) * sizeof(mpz_dig_t));
    }
    if (carry != 0) {
        out[jlen] = static_cast<mpz_dig_t>(carry);
        return jlen + 1;
    }
    return jlen;
}

// |j| >= |k|; out may be j or k.
size_t mpn_sub(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen) {
    // The borrow is the top bit of the 32-bit difference.
    mpz_dbl_dig_t borrow = 0;
    size_t i = 0;
#pragma GCC unroll 4
    for (; i < klen; i++) {
        mpz_dbl_dig_t d = static_cast<mpz_dbl_dig_t>(j[i]) - k[i] - borrow;
        out[i] = static_cast<mpz_dig_t>(d);
        borrow = d >> 31;
    }
    for (; i < jlen && borrow != 0; i++) {
        mpz_dbl_dig_t d = static_cast<mpz_dbl_dig_t>(j[i]) - borrow;
        out[i] = static_cast<mpz_dig_t>(d);
        borrow = d >> 31;
    }
    if (out != j && i < jlen) {
        std::memcpy(out + i, j + i, (jlen - i) * sizeof(mpz_dig_t));
    }
    return mpn_remove_trailing_zeros(out, jlen);
}

// out may be j: digit i is written from digits at i and above.
size_t mpn_shr(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, size_t n) {
    size_t dig_shift = n / MPZ_DIG_SIZE;
    unsigned bit_shift = n % MPZ_DIG_SIZE;
    if (dig_shift >= jlen) {
        return 0;
    }
    size_t len = jlen - dig_shift;
    const mpz_dig_t *src = j + dig_shift;
    for (size_t i = 0; i + 1 < len; i++) {
        mpz_dbl_dig_t d = src[i] | (static_cast<mpz_dbl_dig_t>(src[i + 1]) << MPZ_DIG_SIZE);
        out[i] = static_cast<mpz_dig_t>(d >> bit_shift);
    }
    out[len - 1] = static_cast<mpz_dig_t>(src[len - 1] >> bit_shift);
    return mpn_remove_trailing_zeros(out, len);
}

// out has room for jlen + n / 16 + 1 digits and may be j (written from the top).
static size_t mpn_shl(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, size_t n) {
    size_t dig_shift = n / MPZ_DIG_SIZE;
    unsigned bit_shift = n % MPZ_DIG_SIZE;
    mpz_dbl_dig_t carry = 0;
    for (size_t i = jlen; i-- > 0;) {
        mpz_dbl_dig_t d = static_cast<mpz_dbl_dig_t>(j[i]) << bit_shift;
        out[i + dig_shift + 1] = static_cast<mpz_dig_t>(carry | (d >> MPZ_DIG_SIZE));
        carry = d & MPZ_DIG_MASK;
    }
    out[dig_shift] = static_cast<mpz_dig_t>(carry);
    for (size_t i = 0; i < dig_shift; i++) {
        out[i] = 0;
    }
    return mpn_remove_trailing_zeros(out, jlen + dig_shift + 1);
}

// out[0 .. jlen] = j * d (out[jlen] takes the carry); out may be j.
static void mpn_mul_dig(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, mpz_dbl_dig_t d) {
    mpz_dbl_dig_t carry = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < jlen; i++) {
        // (2^16 - 1)^2 + 2^16 - 1 < 2^32: a product and a carry fit.
        carry += j[i] * d;
        out[i] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    out[jlen] = static_cast<mpz_dig_t>(carry);
}

// out[0 .. jlen - 1] += j * d; returns the carry out of the top digit.
static mpz_dig_t mpn_mul_dig_add(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, mpz_dbl_dig_t d) {
    mpz_dbl_dig_t carry = 0;
#pragma GCC unroll 4
    for (size_t i = 0; i < jlen; i++) {
        // At most 2 (2^16 - 1) + (2^16 - 1)^2 = 2^32 - 1.
        carry += out[i] + j[i] * d;
        out[i] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    return static_cast<mpz_dig_t>(carry);
}

// Schoolbook multiplication, one row per digit of the shorter operand k
// (jlen >= klen >= 1); out has room for jlen + klen digits and is neither
// operand. The first row writes the digits, the later ones add to them.
static size_t mpn_mul(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen, const mpz_dig_t *k, size_t klen) {
    mpn_mul_dig(out, j, jlen, k[0]);
    for (size_t a = 1; a < klen; a++) {
        poll_interrupt();
        out[a + jlen] = k[a] == 0 ? 0 : mpn_mul_dig_add(out + a, j, jlen, k[a]);
    }
    return mpn_remove_trailing_zeros(out, jlen + klen);
}

// The square of j (jlen >= 1) into out (2 jlen digits, not j): the products
// of distinct digits once, doubled, then the squares of the digits added.
static size_t mpn_sqr(mpz_dig_t *out, const mpz_dig_t *j, size_t jlen) {
    out[0] = 0;
    out[2 * jlen - 1] = 0;
    if (jlen > 1) {
        // Row i adds j[i] * j[i + 1 ..] at digit 2i + 1; its carry lands on
        // digit i + jlen, which no earlier row reached.
        mpn_mul_dig(out + 1, j + 1, jlen - 1, j[0]);
        for (size_t i = 1; i + 1 < jlen; i++) {
            poll_interrupt();
            out[i + jlen] = mpn_mul_dig_add(out + 2 * i + 1, j + i + 1, jlen - i - 1, j[i]);
        }
    }
    // Doubled: the cross products sum to less than j^2 / 2, so no bit leaves the top.
    mpz_dbl_dig_t carry = 0;
    for (size_t i = 0; i < 2 * jlen; i++) {
        mpz_dbl_dig_t d = (static_cast<mpz_dbl_dig_t>(out[i]) << 1) | carry;
        out[i] = static_cast<mpz_dig_t>(d);
        carry = d >> MPZ_DIG_SIZE;
    }
    carry = 0;
    for (size_t i = 0; i < jlen; i++) {
        mpz_dbl_dig_t sq = static_cast<mpz_dbl_dig_t>(j[i]) * j[i];
        carry += out[2 * i] + (sq & MPZ_DIG_MASK);
        out[2 * i] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
        carry += out[2 * i + 1] + (sq >> MPZ_DIG_SIZE);
        out[2 * i + 1] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    return mpn_remove_trailing_zeros(out, 2 * jlen);
}

// Divides the magnitude in place by a single digit; returns the remainder.
static mpz_dig_t mpn_div_dig_inpl(mpz_dig_t *dig, size_t *len, mpz_dig_t divisor) {
    mpz_dbl_dig_t rem = 0;
    for (size_t i = *len; i-- > 0;) {
        rem = (rem << MPZ_DIG_SIZE) | dig[i];
        dig[i] = static_cast<mpz_dig_t>(rem / divisor);
        rem %= divisor;
    }
    *len = mpn_remove_trailing_zeros(dig, *len);
    return static_cast<mpz_dig_t>(rem);
}

// ---------------------------------------------------------------------------
// Storage.

// Digits hold no references: their blocks are leaves, which the collector
// never scans (a resize keeps that).
static mpz_dig_t *new_digits(size_t n) {
    return static_cast<mpz_dig_t *>(m_malloc_without_collect(n * sizeof(mpz_dig_t)));
}

static void mpz_need_dig(mpz_t *z, size_t need) {
    if (need <= z->alloc) {
        return;
    }
    OL_ASSERT(!z->fixed_dig);
    if (need < 2) {
        need = 2;
    }
    z->dig = z->dig == nullptr ? new_digits(need) : m_renew(z->dig, need);
    z->alloc = need;
}

void mpz_init_zero(mpz_t *z) {
    z->neg = 0;
    z->fixed_dig = 0;
    z->alloc = 0;
    z->len = 0;
    z->dig = nullptr;
}

void mpz_init_from_int(mpz_t *z, int32_t val) {
    mpz_init_zero(z);
    mpz_set_from_int(z, val);
}

void mpz_init_fixed_from_int(mpz_t *z, mpz_dig_t *dig, size_t dig_alloc, int32_t val) {
    OL_ASSERT(dig_alloc >= MPZ_NUM_DIG_FOR_INT);
    z->neg = 0;
    z->fixed_dig = 1;
    z->alloc = dig_alloc;
    z->len = 0;
    z->dig = dig;
    mpz_set_from_int(z, val);
}

void mpz_deinit(mpz_t *z) {
    if (z != nullptr && !z->fixed_dig) {
        m_free(z->dig);
        z->dig = nullptr;
        z->alloc = 0;
        z->len = 0;
    }
}

mpz_t *mpz_clone(const mpz_t *src) {
    mpz_t *z = m_new<mpz_t>(1);
    mpz_init_zero(z);
    if (src->alloc != 0) {
        mpz_need_dig(z, src->alloc);
        std::memcpy(z->dig, src->dig, src->alloc * sizeof(mpz_dig_t));
    }
    z->len = src->len;
    z->neg = src->neg;
    return z;
}

void mpz_free(mpz_t *z) {
    if (z != nullptr) {
        mpz_deinit(z);
        m_free(z);
    }
}

void mpz_set(mpz_t *dest, const mpz_t *src) {
    if (dest == src) {
        return;
    }
    mpz_need_dig(dest, src->len);
    if (src->len != 0) {
        std::memcpy(dest->dig, src->dig, src->len * sizeof(mpz_dig_t));
    }
    dest->len = src->len;
    dest->neg = src->neg;
}

static void mpz_set_from_magnitude(mpz_t *z, uint64_t mag, bool neg) {
    mpz_need_dig(z, 4);
    z->len = 0;
    while (mag != 0) {
        z->dig[z->len++] = static_cast<mpz_dig_t>(mag);
        mag >>= MPZ_DIG_SIZE;
    }
    z->neg = neg && z->len != 0;
}

void mpz_set_from_int(mpz_t *z, int32_t val) {
    uint32_t mag = val < 0 ? -static_cast<uint32_t>(val) : static_cast<uint32_t>(val);
    // A fixed number has just the two digits a 32-bit value needs.
    mpz_need_dig(z, MPZ_NUM_DIG_FOR_INT);
    z->len = 0;
    while (mag != 0) {
        z->dig[z->len++] = static_cast<mpz_dig_t>(mag);
        mag >>= MPZ_DIG_SIZE;
    }
    z->neg = val < 0;
}

void mpz_set_from_ll(mpz_t *z, long long val, bool is_signed) {
    uint64_t u = static_cast<uint64_t>(val);
    bool neg = is_signed && val < 0;
    mpz_set_from_magnitude(z, neg ? -u : u, neg);
}

void mpz_set_from_float(mpz_t *z, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    int exp = static_cast<int>((bits >> 23) & 0xff) - 127;
    bool neg = bits >> 31;
    if (exp < 0) {
        z->len = 0;
        z->neg = 0;
        return;
    }
    uint32_t mant = (bits & 0x7fffff) | 0x800000;
    if (exp <= 23) {
        mpz_set_from_magnitude(z, mant >> (23 - exp), neg);
        return;
    }
    mpz_set_from_magnitude(z, mant, neg);
    mpz_shl_inpl(z, z, exp - 23);
}

// The largest power of base that fits a digit, and its exponent.
static unsigned digit_power(unsigned base, unsigned *exponent) {
    unsigned p = base;
    unsigned k = 1;
    while (p * base <= MPZ_DIG_MASK) {
        p *= base;
        k++;
    }
    *exponent = k;
    return p;
}

static int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c |= 0x20;
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    return 99;
}

// z = z * mul + add, with mul at most one digit and add below mul; z has the room.
static void mpn_mul_dig_add_inpl(mpz_t *z, mpz_dbl_dig_t mul, mpz_dbl_dig_t add) {
    mpz_dbl_dig_t carry = add;
    mpz_dig_t *d = z->dig;
    for (size_t i = 0; i < z->len; i++) {
        carry += d[i] * mul;
        d[i] = static_cast<mpz_dig_t>(carry);
        carry >>= MPZ_DIG_SIZE;
    }
    if (carry != 0) {
        d[z->len++] = static_cast<mpz_dig_t>(carry);
    }
}

size_t mpz_set_from_str(mpz_t *z, const char *str, size_t len, bool neg, unsigned int base) {
    OL_ASSERT(base >= 2 && base <= 36);
    // At most six bits per character (base 36 needs log2(36) < 6).
    mpz_need_dig(z, len * 6 / MPZ_DIG_SIZE + 1);
    z->len = 0;
    // Characters are gathered into a chunk worth at most one digit, and each
    // full chunk is multiplied in at once: z = z * base^k + chunk.
    unsigned max_chars;
    digit_power(base, &max_chars);
    mpz_dbl_dig_t chunk = 0, chunk_mul = 1;
    unsigned chunk_chars = 0;
    size_t used = 0;
    for (; used < len; used++) {
        char c = str[used];
        if (c == '_') {
            continue;
        }
        int v = digit_value(c);
        if (v >= static_cast<int>(base)) {
            break;
        }
        chunk = chunk * base + static_cast<mpz_dbl_dig_t>(v);
        chunk_mul *= base;
        if (++chunk_chars == max_chars) {
            poll_interrupt();
            mpn_mul_dig_add_inpl(z, chunk_mul, chunk);
            chunk = 0;
            chunk_mul = 1;
            chunk_chars = 0;
        }
    }
    if (chunk_chars != 0) {
        mpn_mul_dig_add_inpl(z, chunk_mul, chunk);
    }
    z->neg = neg && z->len != 0;
    return used;
}

void mpz_set_from_bytes(mpz_t *z, bool big_endian, size_t len, const uint8_t *buf) {
    size_t ndig = (len + 1) / 2;
    mpz_need_dig(z, ndig);
    std::memset(z->dig, 0, ndig * sizeof(mpz_dig_t));
    for (size_t i = 0; i < len; i++) {
        uint8_t b = big_endian ? buf[len - 1 - i] : buf[i];
        z->dig[i / 2] |= static_cast<mpz_dig_t>(b << (8 * (i % 2)));
    }
    z->len = mpn_remove_trailing_zeros(z->dig, ndig);
    z->neg = 0;
}

// ---------------------------------------------------------------------------
// Comparison and sign.

int mpz_cmp(const mpz_t *lhs, const mpz_t *rhs) {
    bool ln = mpz_is_neg(lhs);
    bool rn = mpz_is_neg(rhs);
    if (ln != rn) {
        return ln ? -1 : 1;
    }
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    return ln ? -c : c;
}

void mpz_abs_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = 0;
}

void mpz_neg_inpl(mpz_t *dest, const mpz_t *z) {
    mpz_set(dest, z);
    dest->neg = dest->len != 0 && !dest->neg;
}

// ---------------------------------------------------------------------------
// Addition and subtraction.

static void add_signed(mpz_t *dest, const mpz_t *lhs, bool lneg, const mpz_t *rhs, bool rneg) {
    if (mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len) < 0) {
        const mpz_t *t = lhs;
        lhs = rhs;
        rhs = t;
        bool tn = lneg;
        lneg = rneg;
        rneg = tn;
    }
    mpz_need_dig(dest, lhs->len + 1);
    size_t len = lneg == rneg ? mpn_add(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len)
                              : mpn_sub(dest->dig, lhs->dig, lhs->len, rhs->dig, rhs->len);
    dest->len = len;
    dest->neg = lneg && len != 0;
}

void mpz_add_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    add_signed(dest, lhs, mpz_is_neg(lhs), rhs, mpz_is_neg(rhs));
}

void mpz_sub_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    add_signed(dest, lhs, mpz_is_neg(lhs), rhs, !mpz_is_neg(rhs) && rhs->len != 0);
}

// Adds one to the magnitude, keeping the sign.
static void mag_increment(mpz_t *z) {
    static const mpz_dig_t one_dig = 1;
    mpz_need_dig(z, z->len + 1);
    if (z->len == 0) {
        z->dig[0] = 1;
        z->len = 1;
        return;
    }
    z->len = mpn_add(z->dig, z->dig, z->len, &one_dig, 1);
}

void mpz_not_inpl(mpz_t *dest, const mpz_t *z) {
    static const mpz_dig_t one_dig = 1;
    bool neg = mpz_is_neg(z);
    mpz_set(dest, z);
    if (neg) {
        dest->len = mpn_sub(dest->dig, dest->dig, dest->len, &one_dig, 1);
        dest->neg = 0;
    } else {
        mag_increment(dest);
        dest->neg = 1;
    }
}

// ---------------------------------------------------------------------------
// Shifts.

void mpz_shl_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    if (lhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    bool neg = lhs->neg;
    size_t lhs_len = lhs->len;
    mpz_need_dig(dest, lhs_len + rhs / MPZ_DIG_SIZE + 1);
    dest->len = mpn_shl(dest->dig, lhs->dig, lhs_len, rhs);
    dest->neg = neg;
}

void mpz_shr_inpl(mpz_t *dest, const mpz_t *lhs, size_t rhs) {
    bool neg = mpz_is_neg(lhs);
    // Whether a 1 bit falls off, for rounding a negative number toward -inf.
    bool lost = false;
    if (neg) {
        size_t dig_shift = rhs / MPZ_DIG_SIZE;
        for (size_t i = 0; i < lhs->len && i < dig_shift; i++) {
            if (lhs->dig[i] != 0) {
                lost = true;
                break;
            }
        }
        unsigned bit_shift = rhs % MPZ_DIG_SIZE;
        if (!lost && dig_shift < lhs->len && bit_shift != 0 &&
            (lhs->dig[dig_shift] & ((1u << bit_shift) - 1)) != 0) {
            lost = true;
        }
    }
    mpz_need_dig(dest, lhs->len);
    dest->len = mpn_shr(dest->dig, lhs->dig, lhs->len, rhs);
    if (lost) {
        mag_increment(dest);
    }
    dest->neg = neg && dest->len != 0;
}

// ---------------------------------------------------------------------------
// Bitwise operations: operands are turned into two's complement digit by
// digit (complement plus carry), combined, and a negative result converted back.

enum bitwise_op_t { BITWISE_AND, BITWISE_OR, BITWISE_XOR };

static void bitwise(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs, bitwise_op_t op) {
    bool lneg = mpz_is_neg(lhs);
    bool rneg = mpz_is_neg(rhs);
    bool neg = op == BITWISE_AND ? (lneg && rneg) : op == BITWISE_OR ? (lneg || rneg) : (lneg != rneg);
    size_t llen = lhs->len;
    size_t rlen = rhs->len;
    if (!lneg && !rneg) {
        // Non-negative operands: the digits combine directly, and beyond the
        // shorter operand `and` ends while `or` and `xor` copy the longer one.
        size_t shorter = llen < rlen ? llen : rlen;
        size_t longer = llen < rlen ? rlen : llen;
        size_t n = op == BITWISE_AND ? shorter : longer;
        mpz_need_dig(dest, n);
        const mpz_dig_t *ld = lhs->dig;
        const mpz_dig_t *rd = rhs->dig;
        mpz_dig_t *out = dest->dig;
        for (size_t i = 0; i < shorter; i++) {
            out[i] = op == BITWISE_AND ? (ld[i] & rd[i]) : op == BITWISE_OR ? (ld[i] | rd[i]) : (ld[i] ^ rd[i]);
        }
        const mpz_dig_t *rest = llen < rlen ? rd : ld;
        if (n > shorter && out != rest) {
            std::memcpy(out + shorter, rest + shorter, (n - shorter) * sizeof(mpz_dig_t));
        }
        dest->len = mpn_remove_trailing_zeros(out, n);
        dest->neg = 0;
        return;
    }
    // One digit more than the longer operand: -65535 & -65534 is -65536.
    size_t n = (llen > rlen ? llen : rlen) + 1;
    mpz_need_dig(dest, n);
    // Read after the growth: dest may be an operand.
    const mpz_dig_t *ld = lhs->dig;
    const mpz_dig_t *rd = rhs->dig;
    mpz_dbl_dig_t lc = lneg, rc = rneg, dc = neg;
    for (size_t i = 0; i < n; i++) {
        mpz_dbl_dig_t a = i < llen ? ld[i] : 0;
        mpz_dbl_dig_t b = i < rlen ? rd[i] : 0;
        if (lneg) {
            a = (~a & MPZ_DIG_MASK) + lc;
            lc = a >> MPZ_DIG_SIZE;
            a &= MPZ_DIG_MASK;
        }
        if (rneg) {
            b = (~b & MPZ_DIG_MASK) + rc;
            rc = b >> MPZ_DIG_SIZE;
            b &= MPZ_DIG_MASK;
        }
        mpz_dbl_dig_t r = op == BITWISE_AND ? (a & b) : op == BITWISE_OR ? (a | b) : (a ^ b);
        if (neg) {
            r = (~r & MPZ_DIG_MASK) + dc;
            dc = r >> MPZ_DIG_SIZE;
            r &= MPZ_DIG_MASK;
        }
        dest->dig[i] = static_cast<mpz_dig_t>(r);
    }
    dest->len = mpn_remove_trailing_zeros(dest->dig, n);
    dest->neg = neg && dest->len != 0;
}

void mpz_and_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { bitwise(dest, lhs, rhs, BITWISE_AND); }
void mpz_or_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { bitwise(dest, lhs, rhs, BITWISE_OR); }
void mpz_xor_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) { bitwise(dest, lhs, rhs, BITWISE_XOR); }

// ---------------------------------------------------------------------------
// Multiplication and power.

void mpz_mul_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (lhs->len == 0 || rhs->len == 0) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    bool neg = lhs->neg != rhs->neg;
    size_t n = lhs->len + rhs->len;
    // The product is written straight into dest when dest is not an operand
    // and has the room; otherwise into fresh storage that replaces dest's.
    bool into_dest = dest != lhs && dest != rhs && dest->alloc >= n;
    mpz_dig_t *out = into_dest ? dest->dig : new_digits(n);
    size_t len;
    if (lhs->dig == rhs->dig && lhs->len == rhs->len) {
        len = mpn_sqr(out, lhs->dig, lhs->len);
    } else if (lhs->len >= rhs->len) {
        len = mpn_mul(out, lhs->dig, lhs->len, rhs->dig, rhs->len);
    } else {
        len = mpn_mul(out, rhs->dig, rhs->len, lhs->dig, lhs->len);
    }
    if (!into_dest) {
        if (dest->fixed_dig) {
            OL_ASSERT(len <= dest->alloc);
            std::memcpy(dest->dig, out, len * sizeof(mpz_dig_t));
            m_free(out);
        } else {
            m_free(dest->dig);
            dest->dig = out;
            dest->alloc = n;
        }
    }
    dest->len = len;
    dest->neg = neg;
}

void mpz_pow_inpl(mpz_t *dest, const mpz_t *lhs, const mpz_t *rhs) {
    if (rhs->len == 0) {
        mpz_set_from_int(dest, 1);
        return;
    }
    if (lhs->len == 0 || rhs->neg) {
        dest->len = 0;
        dest->neg = 0;
        return;
    }
    // Working copies: dest may be either operand.
    mpz_t x, n;
    mpz_init_zero(&x);
    mpz_init_zero(&n);
    mpz_set(&x, lhs);
    mpz_set(&n, rhs);
    mpz_set_from_int(dest, 1);
    for (;;) {
        if (n.dig[0] & 1) {
            mpz_mul_inpl(dest, dest, &x);
        }
        n.len = mpn_shr(n.dig, n.dig, n.len, 1);
        if (n.len == 0) {
            break;
        }
        mpz_mul_inpl(&x, &x, &x);
    }
    mpz_deinit(&x);
    mpz_deinit(&n);
}

// ---------------------------------------------------------------------------
// Division.

// Long division of magnitudes with |num| > |den|, den at least one digit.
// The quotient goes to quo and the remainder to rem when they are given (quo
// has room for nlen - dlen + 1 digits, rem for dlen); returns whether the
// remainder is not zero. A one-digit divisor is divided through directly.
// Otherwise, quotient digits are estimated from the top two remainder digits
// and the top digit of the normalised divisor; the estimate is at most two too
// large and is corrected by adding the divisor back.
static bool mpn_divmod(mpz_t *quo, mpz_t *rem, const mpz_t *num, const mpz_t *den) {
    size_t nlen = num->len;
    size_t dlen = den->len;
    if (dlen == 1) {
        poll_interrupt();
        const mpz_dig_t *n = num->dig;
        mpz_dig_t *q = quo != nullptr ? quo->dig : nullptr;
        mpz_dbl_dig_t d = den->dig[0];
        mpz_dbl_dig_t r = 0;
        for (size_t i = nlen; i-- > 0;) {
            mpz_dbl_dig_t cur = (r << MPZ_DIG_SIZE) | n[i];
            mpz_dbl_dig_t qd = cur / d;
            r = cur - qd * d;
            if (q != nullptr) {
                q[i] = static_cast<mpz_dig_t>(qd);
            }
        }
        if (quo != nullptr) {
            quo->len = mpn_remove_trailing_zeros(q, nlen);
        }
        if (rem != nullptr) {
            rem->dig[0] = static_cast<mpz_dig_t>(r);
            rem->len = r != 0;
        }
        return r != 0;
    }

    // The estimates are those of the divisor and the remainder shifted left
    // by norm (so the divisor's top bit is set), read from the top three
    // remainder digits and the top two divisor digits; the subtractions and
    // corrections work on the unshifted digits, which have the same sign, so
    // the quotient digits are the same as if both had been shifted first.
    // Below the current position the remainder is less than den * 2^16, so
    // its top two digits shifted by norm still fit 32 bits.
    mpz_dig_t *u = new_digits(nlen + 1);
    std::memcpy(u, num->dig, nlen * sizeof(mpz_dig_t));
    u[nlen] = 0;
    const mpz_dig_t *v = den->dig;
    unsigned norm = static_cast<unsigned>(__builtin_clz(static_cast<unsigned>(v[dlen - 1]))) - 16;
    mpz_dbl_dig_t vtop = ((static_cast<mpz_dbl_dig_t>(v[dlen - 1]) << norm) |
                          (static_cast<mpz_dbl_dig_t>(v[dlen - 2]) >> (MPZ_DIG_SIZE - norm))) &
                         MPZ_DIG_MASK;

    mpz_dig_t *q = quo != nullptr ? quo->dig : nullptr;
    for (size_t j = nlen - dlen + 1; j-- > 0;) {
        poll_interrupt();
        mpz_dig_t *uj = u + j;
        mpz_dbl_dig_t top2 = (static_cast<mpz_dbl_dig_t>(uj[dlen]) << MPZ_DIG_SIZE) | uj[dlen - 1];
        mpz_dbl_dig_t top = (top2 << norm) | (static_cast<mpz_dbl_dig_t>(uj[dlen - 2]) >> (MPZ_DIG_SIZE - norm));
        mpz_dbl_dig_t qhat = top / vtop;
        if (qhat > MPZ_DIG_MASK) {
            qhat = MPZ_DIG_MASK;
        }
        // uj[0 .. dlen] -= qhat * v; the borrow is the top bit of each difference.
        mpz_dbl_dig_t mul_carry = 0;
        mpz_dbl_dig_t borrow = 0;
        for (size_t i = 0; i < dlen; i++) {
            mpz_dbl_dig_t p = qhat * v[i] + mul_carry;
            mul_carry = p >> MPZ_DIG_SIZE;
            mpz_dbl_dig_t d = static_cast<mpz_dbl_dig_t>(uj[i]) - (p & MPZ_DIG_MASK) - borrow;
            uj[i] = static_cast<mpz_dig_t>(d);
            borrow = d >> 31;
        }
        mpz_dbl_dig_signed_t top_digit = static_cast<mpz_dbl_dig_signed_t>(uj[dlen]) -
                                         static_cast<mpz_dbl_dig_signed_t>(mul_carry + borrow);
        while (top_digit < 0) {
            mpz_dbl_dig_t add = 0;
            for (size_t i = 0; i < dlen; i++) {
                add += static_cast<mpz_dbl_dig_t>(uj[i]) + v[i];
                uj[i] = static_cast<mpz_dig_t>(add);
                add >>= MPZ_DIG_SIZE;
            }
            top_digit += static_cast<mpz_dbl_dig_signed_t>(add);
            qhat--;
        }
        uj[dlen] = static_cast<mpz_dig_t>(top_digit);
        if (q != nullptr) {
            q[j] = static_cast<mpz_dig_t>(qhat);
        }
    }
    if (quo != nullptr) {
        quo->len = mpn_remove_trailing_zeros(q, nlen - dlen + 1);
    }
    size_t rlen = mpn_remove_trailing_zeros(u, dlen);
    if (rem != nullptr) {
        std::memcpy(rem->dig, u, rlen * sizeof(mpz_dig_t));
        rem->len = rlen;
    }
    m_free(u);
    return rlen != 0;
}

void mpz_divmod_inpl(mpz_t *dest_quo, mpz_t *dest_rem, const mpz_t *lhs, const mpz_t *rhs) {
    OL_ASSERT(rhs->len != 0);
    OL_ASSERT(dest_quo != dest_rem && dest_quo != lhs && dest_quo != rhs && dest_rem != lhs && dest_rem != rhs);
    bool lneg = mpz_is_neg(lhs);
    bool rneg = mpz_is_neg(rhs);
    int c = mpn_cmp(lhs->dig, lhs->len, rhs->dig, rhs->len);
    bool rem_nonzero;
    if (c < 0) {
        if (dest_quo != nullptr) {
            dest_quo->len = 0;
        }
        if (dest_rem != nullptr) {
            mpz_set(dest_rem, lhs);
        }
        rem_nonzero = lhs->len != 0;
    } else if (c == 0) {
        if (dest_quo != nullptr) {
            mpz_set_from_int(dest_quo, 1);
        }
        if (dest_rem != nullptr) {
            dest_rem->len = 0;
        }
        rem_nonzero = false;
    } else {
        if (dest_quo != nullptr) {
            mpz_need_dig(dest_quo, lhs->len - rhs->len + 1);
        }
        if (dest_rem != nullptr) {
            mpz_need_dig(dest_rem, rhs->len);
        }
        rem_nonzero = mpn_divmod(dest_quo, dest_rem, lhs, rhs);
    }
    // Floor: when the signs differ and the division was not exact, the
    // quotient is one less (its magnitude grows) and the remainder moves to
    // the divisor's side.
    bool adjust = lneg != rneg && rem_nonzero;
    if (dest_quo != nullptr) {
        dest_quo->neg = lneg != rneg && dest_quo->len != 0;
        if (adjust) {
            mag_increment(dest_quo);
            dest_quo->neg = 1;
        }
    }
    if (dest_rem != nullptr) {
        dest_rem->neg = lneg && dest_rem->len != 0;
        if (adjust) {
            mpz_add_inpl(dest_rem, dest_rem, rhs);
        }
    }
}

// ---------------------------------------------------------------------------
// Conversions out.

int32_t mpz_hash(const mpz_t *z) {
    uint32_t h = 0;
    for (size_t i = z->len; i-- > 0;) {
        h = z->dig[i] | (h << MPZ_DIG_SIZE);
    }
    if (z->neg) {
        h = -h;
    }
    return static_cast<int32_t>(h);
}

bool mpz_as_int_checked(const mpz_t *z, int32_t *value) {
    if (z->len > 2) {
        return false;
    }
    uint32_t mag = 0;
    for (size_t i = z->len; i-- > 0;) {
        mag = (mag << MPZ_DIG_SIZE) | z->dig[i];
    }
    if (mag > 0x7fffffff) {
        return false;
    }
    *value = z->neg ? -static_cast<int32_t>(mag) : static_cast<int32_t>(mag);
    return true;
}

int32_t mpz_as_int_truncated(const mpz_t *z) {
    uint32_t mag = 0;
    for (size_t i = z->len < 2 ? z->len : 2; i-- > 0;) {
        mag = (mag << MPZ_DIG_SIZE) | z->dig[i];
    }
    return static_cast<int32_t>(z->neg ? -mag : mag);
}

float mpz_as_float(const mpz_t *z) {
    float val = 0;
    for (size_t i = z->len; i-- > 0;) {
        val = val * 65536.0f + static_cast<float>(z->dig[i]);
    }
    return z->neg ? -val : val;
}

size_t mpz_bit_length(const mpz_t *z) {
    if (z->len == 0) {
        return 0;
    }
    size_t bits = (z->len - 1) * MPZ_DIG_SIZE;
    for (mpz_dbl_dig_t top = z->dig[z->len - 1]; top != 0; top >>= 1) {
        bits++;
    }
    return bits;
}

size_t mpz_as_str_inpl(const mpz_t *z, unsigned int base, const char *prefix, char base_char, char comma,
                       char *str) {
    OL_ASSERT(base >= 2 && base <= 32);
    char *s = str;
    size_t prefix_len = prefix != nullptr ? std::strlen(prefix) : 0;
    if (z->len == 0) {
        if (prefix_len != 0) {
            std::memcpy(s, prefix, prefix_len);
        }
        s[prefix_len] = '0';
        return prefix_len + 1;
    }
    unsigned group = base == 10 ? 3 : 4;
    size_t digits = 0;
    // Characters come least significant first; the text is reversed at the end.
    auto emit = [&](unsigned d) {
        if (comma && digits > 0 && digits % group == 0) {
            *s++ = comma;
        }
        *s++ = static_cast<char>(d < 10 ? '0' + d : base_char + d - 10);
        digits++;
    };
    size_t len = z->len;
    if ((base & (base - 1)) == 0) {
        // A power of two: each character is a field of bits, read in one pass.
        unsigned bits = static_cast<unsigned>(__builtin_ctz(base));
        size_t total = mpz_bit_length(z);
        for (size_t pos = 0; pos < total; pos += bits) {
            size_t i = pos / MPZ_DIG_SIZE;
            unsigned shift = pos % MPZ_DIG_SIZE;
            mpz_dbl_dig_t w = z->dig[i];
            if (i + 1 < len) {
                w |= static_cast<mpz_dbl_dig_t>(z->dig[i + 1]) << MPZ_DIG_SIZE;
            }
            emit((w >> shift) & (base - 1));
        }
    } else {
        // Each pass divides by the largest power of base that fits a digit
        // and gives that many characters (the last pass only the significant ones).
        unsigned chunk_chars;
        mpz_dig_t chunk_div = static_cast<mpz_dig_t>(digit_power(base, &chunk_chars));
        mpz_dig_t *work = new_digits(len);
        std::memcpy(work, z->dig, len * sizeof(mpz_dig_t));
        while (len != 0) {
            poll_interrupt();
            unsigned chunk = mpn_div_dig_inpl(work, &len, chunk_div);
            for (unsigned c = 0; c < chunk_chars && (len != 0 || chunk != 0); c++) {
                emit(chunk % base);
                chunk /= base;
            }
        }
        m_free(work);
    }
    for (size_t i = prefix_len; i-- > 0;) {
        *s++ = prefix[i];
    }
    if (z->neg) {
        *s++ = '-';
    }
    for (char *a = str, *b = s - 1; a < b; a++, b--) {
        char t = *a;
        *a = *b;
        *b = t;
    }
    return s - str;
}

void mpz_as_bytes(const mpz_t *z, bool big_endian, size_t len, uint8_t *buf) {
    bool neg = mpz_is_neg(z);
    mpz_dbl_dig_t carry = neg;
    for (size_t i = 0; i < len; i++) {
        mpz_dbl_dig_t b = i / 2 < z->len ? (z->dig[i / 2] >> (8 * (i % 2))) & 0xff : 0;
        if (neg) {
            b = (~b & 0xff) + carry;
            carry = b >> 8;
        }
        buf[big_endian ? len - 1 - i : i] = static_cast<uint8_t>(b);
    }
}

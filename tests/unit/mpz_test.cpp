// The digit arithmetic checked against 64-bit machine arithmetic on operands
// biased toward the digit patterns that reach long division's corrections,
// carries through all-ones digits and the small-int boundaries; then the
// integer object's folding, text and byte conversions and their errors.
#include <cinttypes>
#include <cstdio>

#include "py/mpz.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "test_support.h"

namespace {

// Checks multi-digit integer arithmetic in three layers that share the helpers at the top. The
// random tests draw operands from a fixed-seed generator, load them into digit numbers, run one
// operation and compare the result with the same computation on int64_t. Where numbers outgrow 64
// bits, the check is an algebraic identity instead. Results read back through value_of are also
// checked for canonical form, so a right value stored with a spare zero digit still fails. The
// last tests move up to integer objects: when a result becomes a small integer again, which
// exceptions are raised, and who owns the text buffer.
struct rng_t {
    // The state must not be zero, since shifts and xors would keep it at zero for good. The fixed
    // seed makes every run draw the same operands, so a failing case can be repeated.
    uint64_t s = 0x9e3779b97f4a7c15ull;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
};

// A magnitude of up to max_dig digits, most digits 0, 0xffff, 0x8000 or 1.
int64_t pattern_value(rng_t &r, unsigned max_dig) {
    // Digits are drawn from this list about two times in three; the rest take 16 arbitrary bits.
    // Uniform digits would seldom be all ones or all zeros, the values that make carries and
    // borrows run through several digits.
    static const uint16_t special[] = {0, 0xffff, 0x8000, 1, 0x7fff};
    // n may be 0, which yields the value zero, so callers that divide must check for it.
    unsigned n = r.next() % (max_dig + 1);
    uint64_t v = 0;
    for (unsigned i = 0; i < n; i++) {
        uint64_t pick = r.next();
        uint16_t d = pick % 3 == 0 ? static_cast<uint16_t>(pick >> 8) : special[(pick >> 8) % 5];
        v |= static_cast<uint64_t>(d) << (16 * i);
    }
    // Clearing the top two bits keeps the magnitude below 2^62. The sum or difference of two such
    // values stays below 2^63, so the int64_t reference results cannot overflow.
    v &= 0x3fffffffffffffffull;
    return r.next() & 1 ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Wraps a number so that a test can declare operands and results in one line. The number is
// initialised before the value is stored, and the true argument goes with signed input, as the
// negative operands need.
struct num_t {
    mpz_t z;
    explicit num_t(int64_t v) {
        mpz_init_zero(&z);
        mpz_set_from_ll(&z, v, true);
    }
};

// The value of a number that fits 64 bits; fails the test otherwise.
int64_t value_of(const mpz_t *z) {
    EXPECT_LE(z->len, 4u);
    EXPECT_TRUE(z->len == 0 || z->dig[z->len - 1] != 0) << "leading zero digit";
    EXPECT_FALSE(z->len == 0 && z->neg) << "negative zero";
    uint64_t mag = 0;
    // Goes from the most significant digit down, as dig[0] is the lowest: digits {0x5678, 0x1234}
    // give 0x1234, then 0x12345678. Testing i before decrementing lets the unsigned index stop at
    // 0, and an empty number gives 0.
    for (size_t i = z->len; i-- > 0;) {
        mag = (mag << 16) | z->dig[i];
    }
    return z->neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
}

// C++ division truncates toward zero, while the expected results round down and give the remainder
// the divisor's sign. For -7 and 2, truncation gives -3 and -1, corrected to -4 and 1. b must not
// be zero.
void floor_divmod(int64_t a, int64_t b, int64_t *q, int64_t *r) {
    *q = a / b;
    *r = a % b;
    if (*r != 0 && (*r < 0) != (b < 0)) {
        *q -= 1;
        *r += b;
    }
}

// The string is built from the returned length, not by searching for a terminator. The buffer has
// a fixed 200 bytes, so much longer numbers or small bases on big values need a larger one.
std::string text_of(const mpz_t *z, unsigned base, const char *prefix = nullptr, char comma = 0) {
    char buf[200];
    size_t n = mpz_as_str_inpl(z, base, prefix, 'a', comma, buf);
    return std::string(buf, n);
}

// If nothing was raised the result is an empty string, so a missing exception shows up as an
// ordinary text mismatch.
std::string raise_text_of(ol_obj_t exc) { return exc == OL_OBJ_NULL ? std::string() : str_of(exc, PRINT_EXC); }

class MpzTest : public InterpreterTest {};

TEST_F(MpzTest, ArithmeticAgreesWithMachineIntegers) {
    rng_t rng;
    for (int iter = 0; iter < 4000; iter++) {
        int64_t a = pattern_value(rng, 4), b = pattern_value(rng, 4);
        // With magnitudes below 2^62, the arithmetic shift leaves values from -2^30 to 2^30 - 1.
        // Their product is at most 2^60, and shifting one left by up to 31 bits stays within 2^61.
        int64_t sa = a >> 32, sb = b >> 32;  // operands whose product fits
        SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
        num_t x(a), y(b), sx(sa), sy(sb), d(0), q(0), r(0);
        mpz_add_inpl(&d.z, &x.z, &y.z);
        EXPECT_EQ(value_of(&d.z), a + b);
        mpz_sub_inpl(&d.z, &x.z, &y.z);
        EXPECT_EQ(value_of(&d.z), a - b);
        mpz_mul_inpl(&d.z, &sx.z, &sy.z);
        EXPECT_EQ(value_of(&d.z), sa * sb);
        mpz_and_inpl(&d.z, &x.z, &y.z);
        EXPECT_EQ(value_of(&d.z), a & b);
        mpz_or_inpl(&d.z, &x.z, &y.z);
        EXPECT_EQ(value_of(&d.z), a | b);
        mpz_xor_inpl(&d.z, &x.z, &y.z);
        EXPECT_EQ(value_of(&d.z), a ^ b);
        mpz_not_inpl(&d.z, &x.z);
        EXPECT_EQ(value_of(&d.z), ~a);
        // The expected value is exactly -1, 0 or 1, so a comparison that returned another number
        // of the right sign would fail.
        EXPECT_EQ(mpz_cmp(&x.z, &y.z), a < b ? -1 : a > b ? 1 : 0);
        unsigned n = rng.next() % 70;
        mpz_shr_inpl(&d.z, &x.z, n);
        // Counts go up to 69, but a machine shift by 64 or more is undefined. Clamping to 63 loses
        // nothing: at that count the result is already 0, or -1 for a negative value, as right
        // shifts round down.
        EXPECT_EQ(value_of(&d.z), a >> (n > 63 ? 63 : n)) << "shift " << n;
        mpz_shl_inpl(&d.z, &sx.z, n % 32);
        // Multiplies by a power of two instead of shifting sa, because shifting a negative value
        // left is undefined in older C++ standards.
        EXPECT_EQ(value_of(&d.z), sa * (int64_t{1} << (n % 32))) << "shift " << n;
        // The hash is the low 32 bits of the magnitude, negated for a negative number. The
        // negation is done on uint32_t, where it wraps instead of overflowing.
        EXPECT_EQ(mpz_hash(&x.z), static_cast<int32_t>(a < 0 ? -static_cast<uint32_t>(-a) : static_cast<uint32_t>(a)));
        if (b != 0) {
            int64_t eq, er;
            floor_divmod(a, b, &eq, &er);
            mpz_divmod_inpl(&q.z, &r.z, &x.z, &y.z);
            EXPECT_EQ(value_of(&q.z), eq);
            EXPECT_EQ(value_of(&r.z), er);
        }
        char expect[40];
        // Hexadecimal text is a sign followed by the magnitude, not two's complement, so -255 is
        // expected as -ff.
        std::snprintf(expect, sizeof(expect), "%s%" PRIx64, a < 0 ? "-" : "", static_cast<uint64_t>(a < 0 ? -a : a));
        EXPECT_EQ(text_of(&x.z, 16), expect);
        std::snprintf(expect, sizeof(expect), "%" PRId64, a);
        EXPECT_EQ(text_of(&x.z, 10), expect);
    }
}

// The destination may be the first operand, the second or both. An operation that wrote result
// digits before it had finished reading its inputs would fail here.
TEST_F(MpzTest, OperationsMayWriteIntoAnOperand) {
    num_t x(0x123456789abcll), y(-0xfedcba98ll);
    mpz_add_inpl(&x.z, &x.z, &x.z);
    EXPECT_EQ(value_of(&x.z), 2 * 0x123456789abcll);
    mpz_sub_inpl(&y.z, &x.z, &y.z);
    EXPECT_EQ(value_of(&y.z), 2 * 0x123456789abcll + 0xfedcba98ll);
    // Subtracting a number from itself must drop all digits; value_of would report leftover zero
    // digits or a minus sign.
    mpz_sub_inpl(&y.z, &y.z, &y.z);
    EXPECT_EQ(value_of(&y.z), 0);
    num_t m(-0x12345ll);
    mpz_mul_inpl(&m.z, &m.z, &m.z);
    EXPECT_EQ(value_of(&m.z), 0x12345ll * 0x12345ll);
    // 17 bits are one whole 16-bit digit plus one bit, so digits move up a place and bits cross
    // digit borders while source and destination are the same number.
    mpz_shl_inpl(&m.z, &m.z, 17);
    EXPECT_EQ(value_of(&m.z), (0x12345ll * 0x12345ll) << 17);
    num_t p(-3), e(5);
    mpz_pow_inpl(&p.z, &p.z, &e.z);
    EXPECT_EQ(value_of(&p.z), -243);
}

// Long division of numbers too long for machine arithmetic, checked by
// q * b + r == a with the remainder smaller than b and on b's side.
TEST_F(MpzTest, LongDivisionReconstructsTheDividend) {
    rng_t rng;
    for (int iter = 0; iter < 600; iter++) {
        num_t a(0), b(0), t(0), q(0), r(0);
        // Up to 16 digits in a and 8 in b, from 64-bit pieces shifted in.
        for (int k = rng.next() % 4 + 1; k-- > 0;) {
            num_t piece(pattern_value(rng, 4));
            // Shifting by 62 makes room for the next piece, whose magnitude is below 2^62. Pieces
            // carry their own signs, so an addition may also borrow from the digits above. Four
            // pieces give at most 248 bits, which fit in 16 digits.
            mpz_shl_inpl(&a.z, &a.z, 62);
            mpz_add_inpl(&a.z, &a.z, &piece.z);
        }
        for (int k = rng.next() % 2 + 1; k-- > 0;) {
            num_t piece(pattern_value(rng, 4));
            mpz_shl_inpl(&b.z, &b.z, 62);
            mpz_add_inpl(&b.z, &b.z, &piece.z);
        }
        // Every piece of the divisor can come out as zero, and division by zero is not part of
        // this test.
        if (mpz_is_zero(&b.z)) {
            continue;
        }
        mpz_divmod_inpl(&q.z, &r.z, &a.z, &b.z);
        mpz_mul_inpl(&t.z, &q.z, &b.z);
        mpz_add_inpl(&t.z, &t.z, &r.z);
        ASSERT_EQ(mpz_cmp(&t.z, &a.z), 0) << text_of(&a.z, 16) << " / " << text_of(&b.z, 16);
        // The identity alone would also accept q = 0 and r = a. The bounds on the remainder's size
        // and sign leave a single valid pair.
        num_t abs_r(0), abs_b(0);
        mpz_abs_inpl(&abs_r.z, &r.z);
        mpz_abs_inpl(&abs_b.z, &b.z);
        ASSERT_LT(mpz_cmp(&abs_r.z, &abs_b.z), 0);
        ASSERT_TRUE(mpz_is_zero(&r.z) || mpz_is_neg(&r.z) == mpz_is_neg(&b.z));
    }
}

TEST_F(MpzTest, DivisionWhoseFirstQuotientEstimateIsTooLarge) {
    // 0x7fff_8000_0000_0000 / 0x8000_0000_0001: the estimate from the top
    // digits is 0xffff, one more than the true digit, so the divisor is added back.
    struct {
        int64_t a, b;
    } cases[] = {
        {0x7fff800000000000ll, 0x800000000001ll},
        {0x7fffffffffffffffll, 0x80000001ll},
        {0x0000fffe00000000ll, 0xffff0001ll},
        {-0x7fff800000000000ll, 0x800000000001ll},
        {0x100000000ll, 0xffff},
    };
    // The negative case also needs rounding down: truncation gives -0xfffe with remainder
    // -0x7fffffff0002, and the correction makes it -0xffff with remainder 0xffff. The last case
    // has a one-digit divisor: 0x100000000 is 0x10001 * 0xffff + 1.
    for (const auto &c : cases) {
        num_t a(c.a), b(c.b), q(0), r(0);
        mpz_divmod_inpl(&q.z, &r.z, &a.z, &b.z);
        int64_t eq, er;
        floor_divmod(c.a, c.b, &eq, &er);
        EXPECT_EQ(value_of(&q.z), eq) << c.a << " // " << c.b;
        EXPECT_EQ(value_of(&r.z), er) << c.a << " % " << c.b;
    }
}

TEST_F(MpzTest, MachineWordBoundaries) {
    int32_t v = 0;
    num_t max31(0x7fffffffll), min31(-0x80000000ll), neg_max(-0x7fffffffll);
    EXPECT_TRUE(mpz_as_int_checked(&max31.z, &v));
    EXPECT_EQ(v, 0x7fffffff);
    // The checked conversion accepts magnitudes up to 0x7fffffff on either side of zero, so
    // -0x80000000 is refused although an int32_t could hold it.
    EXPECT_FALSE(mpz_as_int_checked(&min31.z, &v));
    EXPECT_TRUE(mpz_as_int_checked(&neg_max.z, &v));
    EXPECT_EQ(v, -0x7fffffff);
    num_t big(0x1234567890ll);
    // Truncation keeps the low 32 bits of the magnitude and then applies the sign, so 0x1234567890
    // loses its leading 0x12.
    EXPECT_EQ(mpz_as_int_truncated(&big.z), 0x34567890);
    mpz_neg_inpl(&big.z, &big.z);
    EXPECT_EQ(mpz_as_int_truncated(&big.z), -0x34567890);
}

TEST_F(MpzTest, TextWithPrefixAndGrouping) {
    num_t a(1099511627776ll), n(-0x10000000000ll), z(0), g(-0x123456789ll);
    // Separators come every three digits in base 10 but every four in base 16. The prefix goes
    // between the sign and the digits, and is not counted when grouping.
    EXPECT_EQ(text_of(&a.z, 10, nullptr, ','), "1,099,511,627,776");
    EXPECT_EQ(text_of(&n.z, 16, "0x"), "-0x10000000000");
    EXPECT_EQ(text_of(&g.z, 16, "0x", '_'), "-0x1_2345_6789");
    // Zero has no stored digits, yet must still print one.
    EXPECT_EQ(text_of(&z.z, 16, "0x"), "0x0");
    EXPECT_EQ(text_of(&a.z, 2), "1" + std::string(40, '0'));
    EXPECT_EQ(text_of(&a.z, 8, "0o"), "0o20000000000000");
}

// Conversion truncates toward zero, so 0.75 gives 0. Two expected values look odd because the
// literals are rounded to float first: 16777217 is 2^24 + 1, which a float cannot hold, and
// becomes 16777216.
TEST_F(MpzTest, FloatConversions) {
    num_t z(0);
    struct {
        float f;
        int64_t expected;
    } cases[] = {
        {0.75f, 0}, {1.0f, 1}, {-1.0f, -1}, {1073741824.0f, 1073741824}, {-3.5e12f, -3499999887360ll},
        {16777217.0f, 16777216},
    };
    for (const auto &c : cases) {
        mpz_set_from_float(&z.z, c.f);
        EXPECT_EQ(value_of(&z.z), c.expected) << c.f;
    }
    mpz_set_from_float(&z.z, 1e30f);
    EXPECT_EQ(text_of(&z.z, 10), "1000000015047466219876688855040");
    EXPECT_EQ(mpz_as_float(&z.z), 1e30f);
    // Accumulated one digit at a time, rounding at each step: here one unit
    // in the last place below the correctly rounded 2.2012183e17.
    num_t odd(0x30e07a238c0c8fdll);
    EXPECT_EQ(mpz_as_float(&odd.z), 2.201218155638948e+17f);
}

TEST_F(MpzTest, BytesRoundTripInTwosComplement) {
    num_t n(-0x0102ll);
    uint8_t buf[4];
    // The false flag selects little-endian order. In 32 bits, -0x0102 is 0xfffffefe, so the lowest
    // byte comes first and the sign fills the upper two.
    mpz_as_bytes(&n.z, false, 4, buf);
    EXPECT_EQ(buf[0], 0xfe);
    EXPECT_EQ(buf[1], 0xfe);
    EXPECT_EQ(buf[2], 0xff);
    EXPECT_EQ(buf[3], 0xff);
    const uint8_t in[] = {0x00, 0x01, 0x02, 0x03, 0x04};
    // n still holds a negative number here, so loading must clear the sign as well as replace the
    // digits. The leading zero byte must not leave a zero top digit, which value_of checks.
    mpz_set_from_bytes(&n.z, true, sizeof(in), in);
    EXPECT_EQ(value_of(&n.z), 0x01020304ll);
    mpz_set_from_bytes(&n.z, false, sizeof(in), in);
    EXPECT_EQ(value_of(&n.z), 0x0403020100ll);
}

// Small integers run from -2^30 to 2^30 - 1. The uneven range is why negating 2^30 gives a small
// integer while 2^30 itself needs a big one.
TEST_F(MpzTest, ResultsFoldBackToSmallIntegersAtTheBoundaries) {
    ol_obj_t big = ol_obj_new_int_from_ll(1ll << 30);
    ol_obj_t r = ol_binary_op(OL_BINARY_OP_SUBTRACT, big, ol_obj_new_small_int(1));
    EXPECT_TRUE(ol_obj_is_small_int(r));
    EXPECT_EQ(ol_obj_small_int_value(r), OL_SMALL_INT_MAX);
    r = ol_unary_op(OL_UNARY_OP_NEGATIVE, big);
    EXPECT_TRUE(ol_obj_is_small_int(r));
    EXPECT_EQ(ol_obj_small_int_value(r), OL_SMALL_INT_MIN);
    r = ol_binary_op(OL_BINARY_OP_SUBTRACT, r, ol_obj_new_small_int(1));
    EXPECT_TRUE(ol_obj_is_type(r, &ol_type_int));
    EXPECT_EQ(str_of(r), "-1073741825");
    EXPECT_TRUE(ol_obj_is_small_int(ol_obj_new_int(OL_SMALL_INT_MIN)));
    EXPECT_TRUE(ol_obj_is_type(ol_obj_new_int(OL_SMALL_INT_MAX + 1), &ol_type_int));
    EXPECT_TRUE(ol_obj_is_type(ol_obj_new_int_from_uint(1u << 30), &ol_type_int));
    EXPECT_TRUE(ol_obj_is_small_int(ol_obj_new_int_from_float(-1073741824.0f)));
    EXPECT_TRUE(ol_obj_is_type(ol_obj_new_int_from_float(1073741824.0f), &ol_type_int));
    // A big integer holding a small value compares and hashes as the small one.
    ol_obj_t five = ol_obj_new_int_from_ll(5);
    EXPECT_TRUE(ol_obj_equal(five, ol_obj_new_small_int(5)));
    EXPECT_TRUE(ol_obj_equal(ol_obj_new_small_int(5), five));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, five), ol_obj_new_small_int(5));
}

TEST_F(MpzTest, ErrorsOfIntegerObjects) {
    ol_obj_t big = ol_obj_new_int_from_ll(1ll << 40);
    // A zero held in a big integer object, so the divisor must be tested by value. The table
    // reaches the same error with a small 0 and with False.
    ol_obj_t zero = ol_obj_new_int_from_ll(0);
    struct {
        ol_binary_op_t op;
        ol_obj_t rhs;
        const char *expected;
    } cases[] = {
        {OL_BINARY_OP_FLOOR_DIVIDE, ol_obj_new_small_int(0), "ZeroDivisionError: division by zero"},
        {OL_BINARY_OP_MODULO, zero, "ZeroDivisionError: division by zero"},
        {OL_BINARY_OP_DIVMOD, ol_const_false, "ZeroDivisionError: division by zero"},
        {OL_BINARY_OP_TRUE_DIVIDE, zero, "ZeroDivisionError: division by zero"},
        {OL_BINARY_OP_LSHIFT, ol_obj_new_small_int(-1), "ValueError: negative shift count"},
        {OL_BINARY_OP_RSHIFT, big, "OverflowError: overflow converting long int to machine word"},
        {OL_BINARY_OP_MAT_MULTIPLY, big, "TypeError: unsupported types for __matmul__: 'int', 'int'"},
        {OL_BINARY_OP_ADD, ol_const_none, "TypeError: unsupported types for __add__: 'int', 'NoneType'"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(raise_text_of(raised_by([&] { ol_binary_op(c.op, big, c.rhs); })), c.expected);
    }
    EXPECT_EQ(raise_text_of(raised_by([&] { ol_obj_get_int(big); })),
              "OverflowError: overflow converting long int to machine word");
    EXPECT_EQ(raise_text_of(raised_by([] { ol_obj_new_int_from_float(__builtin_nanf("")); })),
              "ValueError: can't convert NaN to int");
    EXPECT_EQ(raise_text_of(raised_by([] { ol_obj_new_int_from_float(-__builtin_inff()); })),
              "OverflowError: can't convert inf to int");
    // 2^40 needs 41 bits, one more than five bytes hold, even unsigned. Six bytes are enough, so
    // the next call must return without raising.
    EXPECT_EQ(raise_text_of(raised_by([&] { ol_obj_int_buffer_overflow_check(big, 5, true); })),
              "OverflowError: value must fit in 5 byte(s)");
    ol_obj_int_buffer_overflow_check(big, 6, true);
    // The lowest value five signed bytes can hold. It is refused when the target is unsigned, and
    // one less is refused when it is signed.
    ol_obj_t min40 = ol_obj_new_int_from_ll(-(1ll << 39));
    ol_obj_int_buffer_overflow_check(min40, 5, true);
    EXPECT_NE(raised_by([&] { ol_obj_int_buffer_overflow_check(min40, 5, false); }), OL_OBJ_NULL);
    ol_obj_t below = ol_obj_new_int_from_ll(-(1ll << 39) - 1);
    EXPECT_NE(raised_by([&] { ol_obj_int_buffer_overflow_check(below, 5, true); }), OL_OBJ_NULL);
}

TEST_F(MpzTest, FormattedTextReplacesAShortBuffer) {
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    ol_obj_t v = ol_obj_new_int_from_ll(-(1ll << 62));
    // The text has 22 characters and cannot fit in 16 bytes, so buf is replaced by an allocated
    // buffer, which the caller must release with m_free.
    char *s = ol_obj_int_formatted(&buf, &buf_size, &fmt_size, v, 16, "0x", 'A', '_');
    EXPECT_NE(buf, stack_buf);
    EXPECT_EQ(std::string(s, fmt_size), "-0x4000_0000_0000_0000");
    m_free(buf);
    // The first call changed buf and may have changed buf_size, so both are set back before reuse.
    // The five characters of -0x1f fit, and buf must stay on the stack buffer.
    buf = stack_buf;
    buf_size = sizeof(stack_buf);
    s = ol_obj_int_formatted(&buf, &buf_size, &fmt_size, ol_obj_new_small_int(-31), 16, "0x", 'a', 0);
    EXPECT_EQ(buf, stack_buf);
    EXPECT_EQ(std::string(s, fmt_size), "-0x1f");
}

}  // namespace

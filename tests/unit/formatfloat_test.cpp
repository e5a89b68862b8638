// The float formatter's digit search: candidates are re-parsed and must give
// the same float word (the two lowest bits ignored), with refinement by steps
// when the first rounding misses. Expected texts are worked out by hand from
// the search in single precision.
#include <bit>
#include <string>

#include "py/print.h"
#include "tests/unit/test_support.h"

namespace {

class FormatFloatTest : public InterpreterTest {};

std::string ff(float f, char fmt, int prec, char sign = '\0') {
    char buf[36];
    int n = ol_format_float(f, buf, 33, fmt, prec, sign);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size()));
    return std::string(buf, n);
}

std::string repr(float f) { return ff(f, 'g', 99); }

TEST_F(FormatFloatTest, ReprTakesTheShortestDigitsThatReadBack) {
    EXPECT_EQ(repr(1.0f), "1");
    // k=6: 0.1 * 10^6 rounds to 100000; the "0." form drops one trailing zero
    // and the rest are stripped.
    EXPECT_EQ(repr(0.1f), "0.1");
    EXPECT_EQ(repr(123.456f), "123.456");
    EXPECT_EQ(repr(-0.0f), "-0");
    // 6 digits (333333) miss and so does the step-1 move; at k=7 the value is
    // rounded one scale coarser (3333330) and refined by 8, 4, 2, 1: 3333338,
    // 3333334, 3333332, 3333333, which reads back within the lowest two bits.
    EXPECT_EQ(repr(1.0f / 3), "0.3333333");
    // 2^24: at k=7, x = -1 gives 1677722 -> "16777220", which parses to
    // 0x4B800002: the same word as 0x4B800000 once the low two bits go.
    EXPECT_EQ(repr(16777216.0f), "16777220");
    // 0x411FFFFF: at k=7 the coarse rounding carries to 10^7 ("10"); steps 8
    // and 4 reach 9999996, whose float 0x411FFFFC is the same word.
    EXPECT_EQ(repr(std::bit_cast<float>(0x411FFFFFu)), "9.999996");
}

TEST_F(FormatFloatTest, ReprExponentRanges) {
    // Positive exponents below 16 are written out, negative ones down to -4.
    EXPECT_EQ(repr(1e15f), "1000000000000000");
    EXPECT_EQ(repr(1e16f), "1e+16");
    EXPECT_EQ(repr(0.0001f), "0.0001");
    EXPECT_EQ(repr(1e-5f), "1e-05");
    EXPECT_EQ(repr(3.4e38f), "3.4e+38");
    EXPECT_EQ(repr(1e-38f), "1e-38");
}

TEST_F(FormatFloatTest, FixedLayouts) {
    EXPECT_EQ(ff(1.5f, 'f', 3), "1.500");
    EXPECT_EQ(ff(0.0f, 'f', -1), "0.000000");
    // 23 -> "2.3" misses; 22 is no closer and does not end in 0, so 23 stays.
    EXPECT_EQ(ff(2.25f, 'f', 1, '+'), "+2.3");
    // 1 -> "1" misses; 0 is as close and ends in 0, so it wins the tie.
    EXPECT_EQ(ff(0.5f, 'f', 0), "0");
    // Rounding carries into a new digit: k and the point position grow.
    EXPECT_EQ(ff(9.6f, 'f', 0), "10");
    // e = -3: "0.0" is written first (lead = min(3, 5) - 2 = 1) and the four
    // digits 0123 follow.
    EXPECT_EQ(ff(0.001234f, 'f', 5), "0.00123");
    // Digits beyond the ninth are zeros: 19 wanted, 9 searched, 10 appended.
    EXPECT_EQ(ff(0.001f, 'f', 20), "0.00100000000000000000");
    EXPECT_EQ(ff(1e15f, 'f', 3), "1000000000000000.000");
    // 30 + 2 + 2 bytes do not fit 32: printed as G with 3 digits.
    EXPECT_EQ(ff(1e30f, 'f', 2), "1e+30");
}

TEST_F(FormatFloatTest, ExponentAndGeneralLayouts) {
    EXPECT_EQ(ff(0.0f, 'e', -1), "0.000000e+00");
    EXPECT_EQ(ff(123456.0f, 'E', 2), "1.23E+05");
    EXPECT_EQ(ff(9.999f, 'e', 2), "1.00e+01");
    EXPECT_EQ(ff(100000.0f, 'g', -1), "100000");
    EXPECT_EQ(ff(1000000.0f, 'g', -1), "1e+06");
    EXPECT_EQ(ff(1234567.0f, 'G', -1), "1.23457E+06");
    EXPECT_EQ(ff(50.0f, 'g', 0), "5e+01");
    EXPECT_EQ(ff(3.0f, 'g', -1, ' '), " 3");
}

TEST_F(FormatFloatTest, InfinityAndNan) {
    EXPECT_EQ(ff(__builtin_inff(), 'g', 99), "inf");
    EXPECT_EQ(ff(-__builtin_inff(), 'F', 2), "-INF");
    EXPECT_EQ(ff(__builtin_nanf(""), 'e', 2, '+'), "+nan");
}

}  // namespace

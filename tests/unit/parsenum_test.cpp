// The number literal parsers: integer bases, prefixes and errors, and decimal
// values worked out by hand from the mantissa/exponent algorithm.
#include <cmath>
#include <cstring>

#include "py/objexcept.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

namespace {

class ParseNumTest : public InterpreterTest {};

ol_obj_t parse_int(const char *s, int base) {
    return ol_parse_num_integer(s, std::strlen(s), base, nullptr);
}

// A float as the object word holds it: the two lowest mantissa bits are
// rebuilt from the next two.
float packed(float f) { return ol_obj_float_get(ol_obj_new_float(f)); }

float parse_float(const char *s) {
    ol_obj_t o = ol_parse_num_decimal(s, std::strlen(s), false, false, nullptr);
    EXPECT_TRUE(ol_obj_is_float(o)) << s;
    return ol_obj_float_get(o);
}

TEST_F(ParseNumTest, Integers) {
    struct {
        const char *text;
        int base;
        ol_int_t value;
    } cases[] = {
        {"0", 0, 0}, {"00", 0, 0}, {"0o12", 0, 10}, {"1_000", 0, 1000}, {"  -0x_1f ", 0, -31},
        {"0B101", 0, 5}, {"+7", 10, 7}, {"z", 36, 35}, {"0x1f", 16, 31}, {"0b1", 16, 0xb1},
        {"1073741823", 0, 1073741823},
    };
    for (const auto &c : cases) {
        ol_obj_t o = parse_int(c.text, c.base);
        ASSERT_TRUE(ol_obj_is_small_int(o)) << c.text;
        EXPECT_EQ(ol_obj_small_int_value(o), c.value) << c.text;
    }
}

TEST_F(ParseNumTest, IntegerErrors) {
    struct {
        const char *text;
        int base;
        const char *message;
    } cases[] = {
        {"012", 0, "invalid syntax for integer with base 0"},
        {"0x", 0, "invalid syntax for integer with base 16"},
        {"0b12", 0, "invalid syntax for integer with base 2"},
        {"", 10, "invalid syntax for integer with base 10"},
        {"12 3", 10, "invalid syntax for integer with base 10"},
        {"-", 10, "invalid syntax for integer with base 10"},
    };
    for (const auto &c : cases) {
        ol_obj_t exc = raised_by([&] { parse_int(c.text, c.base); });
        ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_ValueError)) << c.text;
        EXPECT_EQ(str_of(exc), c.message) << c.text;
    }
    // Beyond the small range the digits go to the big-integer constructor,
    // and what follows them is still checked.
    EXPECT_EQ(str_of(parse_int(" -1_073_741_825 ", 0)), "-1073741825");
    EXPECT_EQ(str_of(parse_int("0x1_0000_0000_0000", 0)), "281474976710656");
    ol_obj_t exc = raised_by([] { parse_int("1073741824x", 10); });
    ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_ValueError));
    EXPECT_EQ(str_of(exc), "invalid syntax for integer with base 10");
}

TEST_F(ParseNumTest, Decimals) {
    EXPECT_EQ(parse_float("1.5"), 1.5f);
    EXPECT_EQ(parse_float("  -1_0.25 "), -10.25f);
    EXPECT_EQ(parse_float("0.1"), packed(0.1f));
    EXPECT_EQ(parse_float("100.0e-2"), 1.0f);
    EXPECT_EQ(parse_float(".5"), 0.5f);
    EXPECT_EQ(parse_float("5."), 5.0f);
    EXPECT_EQ(parse_float("1e10"), packed(1e10f));
    EXPECT_EQ(parse_float("000123"), 123.0f);
    // Ten significant digits at most: the eleventh raises the exponent, so the
    // value is float(1234567890) * 10.
    EXPECT_EQ(parse_float("12345678901"), packed(static_cast<float>(static_cast<double>(1234567890.0f) * 10)));
    // Fraction digits beyond the mantissa are ignored.
    EXPECT_EQ(parse_float("1234567890.99"), packed(1234567890.0f));
    // The mantissa is rounded to a float first: 34028235 becomes 34028236,
    // and 34028236e31 lies beyond the largest float.
    EXPECT_EQ(parse_float("3.4028235e38"), __builtin_inff());
    EXPECT_EQ(parse_float("3.4e38"), packed(3.4e38f));
    // 1e-45 rounds to the smallest subnormal, whose lowest bits the object
    // word cannot hold.
    EXPECT_EQ(ol_obj_word(ol_parse_num_decimal("1e-45", 5, false, false, nullptr)), ol_obj_word(ol_obj_new_float(1e-45f)));
    EXPECT_EQ(parse_float("1e-50"), 0.0f);
    EXPECT_EQ(parse_float("1e39"), __builtin_inff());
    EXPECT_EQ(parse_float("1e999999999999"), __builtin_inff());
    EXPECT_EQ(parse_float("-Infinity"), -__builtin_inff());
    EXPECT_EQ(parse_float("INF"), __builtin_inff());
    EXPECT_TRUE(std::isnan(parse_float("nan")));
    EXPECT_EQ(parse_float("0e5"), 0.0f);
}

TEST_F(ParseNumTest, ImaginaryAndComplex) {
    ol_float_t re, im;
    ol_obj_t o = ol_parse_num_decimal("2.5j", 4, true, false, nullptr);
    ASSERT_TRUE(ol_obj_is_type(o, &ol_type_complex));
    ol_obj_get_complex(o, &re, &im);
    EXPECT_EQ(re, 0.0f);
    EXPECT_EQ(im, 2.5f);
    o = ol_parse_num_decimal("1-2j", 4, false, true, nullptr);
    ol_obj_get_complex(o, &re, &im);
    EXPECT_EQ(re, 1.0f);
    EXPECT_EQ(im, -2.0f);
    o = ol_parse_num_decimal("j", 1, true, false, nullptr);
    ol_obj_get_complex(o, &re, &im);
    EXPECT_EQ(im, 1.0f);
}

TEST_F(ParseNumTest, DecimalErrors) {
    const char *bad[] = {"1e", "1e+", "1.2.3", "", "e5", ".", "1x", "1j", "--1"};
    for (const char *s : bad) {
        ol_obj_t exc = raised_by([&] { ol_parse_num_decimal(s, std::strlen(s), false, false, nullptr); });
        ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_ValueError)) << s;
        EXPECT_EQ(str_of(exc), "invalid syntax for number") << s;
    }
}

}  // namespace

// The formatted print and the padding and integer printers: each directive,
// flag and width combination that formatting relies on.
#include <cstring>

#include "py/objstr.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

class PrintTest : public InterpreterTest {};

// Formats into a string and checks on each call that the returned count equals the characters
// written. The arguments are variadic, so each must have exactly the type its directive reads,
// hence the casts to qstr and to pointers in the callers.
static std::string fmt(const char *format, ...) {
    string_sink_t sink;
    va_list ap;
    va_start(ap, format);
    int n = ol_vprintf(&sink.print, format, ap);
    va_end(ap);
    EXPECT_EQ(n, static_cast<int>(sink.text.size()));
    return sink.text;
}

TEST_F(PrintTest, Directives) {
    // The precision cuts the text to "ab" before the width pads it to five.
    EXPECT_EQ(fmt("%5.2s|", "abc"), "   ab|");
    EXPECT_EQ(fmt("%-5d|", -3), "-3   |");
    // The zeros go between the sign and the digit, and the sign counts towards the width.
    EXPECT_EQ(fmt("%05d", -3), "-0003");
    EXPECT_EQ(fmt("%P", reinterpret_cast<void *>(255)), "0xFF");
    EXPECT_EQ(fmt("%p", reinterpret_cast<void *>(255)), "ff");
    EXPECT_EQ(fmt("%q", static_cast<qstr>(OL_QSTR_index)), "index");
    EXPECT_EQ(fmt("%.3q", static_cast<qstr>(OL_QSTR_index)), "ind");
    EXPECT_EQ(fmt("%b %b", 0, 7), "false true");
    EXPECT_EQ(fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(fmt("%s", static_cast<const char *>(nullptr)), "(null)");
    // 4000000000 does not fit a signed 32-bit int, so it would print as negative if %u were read
    // as signed.
    EXPECT_EQ(fmt("%d %u %x %X", -12, 4000000000u, 0xabcu, 0xabcu), "-12 4000000000 abc ABC");
    EXPECT_EQ(fmt("%+d % d %+d", 5, 5, -5), "+5  5 -5");
    EXPECT_EQ(fmt("100%%"), "100%");
    EXPECT_EQ(fmt("%.*s", 2, "abc"), "ab");
    // A negative precision given through '*' prints nothing, unlike in standard C, where it counts
    // as no precision.
    EXPECT_EQ(fmt("%.*s", -4, "abc"), "");
    EXPECT_EQ(fmt("%ld", 42), "42");
    EXPECT_EQ(fmt("%d", 0), "0");
    // The magnitude of this value has no positive counterpart in 32 signed bits, so a plain
    // negation would overflow.
    EXPECT_EQ(fmt("%d", INT32_MIN), "-2147483648");
    EXPECT_EQ(fmt("%S!", OL_ERROR_TEXT("empty")), "empty!");
    EXPECT_EQ(fmt("%8s|%-8s|", "ab", "cd"), "      ab|cd      |");
    // A format that ends in a bare '%' prints nothing for it.
    EXPECT_EQ(fmt("tail%"), "tail");
}

static std::string pad(const char *s, unsigned flags, char fill, int width) {
    string_sink_t sink;
    int n = ol_print_strn(&sink.print, s, std::strlen(s), flags, fill, width);
    EXPECT_EQ(n, static_cast<int>(sink.text.size()));
    return sink.text;
}

TEST_F(PrintTest, PaddingAndSeparators) {
    // The separator character travels in the upper bits of the flags, next to the alignment bits.
    const unsigned comma = ',' << PRINT_FLAG_SEP_SHIFT;
    const unsigned under = '_' << PRINT_FLAG_SEP_SHIFT;
    // Zero fill continues the grouping of the digits, so the commas in the padding line up with
    // the one already in the text.
    EXPECT_EQ(pad("1,234", comma, '0', 9), "0,001,234");
    EXPECT_EQ(pad("1,234", comma, '0', 8), "0,001,234");  // never a leading separator
    // Four columns would start with the comma, ",001", so one more zero is added and the result is
    // wider than asked.
    EXPECT_EQ(pad("1", comma, '0', 4), "0,001");
    // Underscores group by four digits, and here too the width of 10 grows to 11 to avoid starting
    // with a separator.
    EXPECT_EQ(pad("1234", under, '0', 10), "0_0000_1234");
    // Of the five fill characters two go left, and the odd one goes right.
    EXPECT_EQ(pad("ab", PRINT_FLAG_CENTER, '*', 7), "**ab***");
    EXPECT_EQ(pad("ab", PRINT_FLAG_LEFT, ' ', 5), "ab   ");
    // A zero fill character stands for a space.
    EXPECT_EQ(pad("ab", 0, '\0', 4), "  ab");
    // The width is a minimum; longer text is not cut.
    EXPECT_EQ(pad("abc", 0, ' ', 2), "abc");
    EXPECT_EQ(pad("x", 0, '0', 40), std::string(39, '0') + "x");
    EXPECT_EQ(pad("", 0, ' ', 0), "");
}

// A precision of -1 means none was given. The base character sets the case of the letter digits
// and of the prefix, as 0xff and 0X1F show.
static std::string int_fmt(ol_int_t v, unsigned base, int base_char, unsigned flags, char fill,
                           int width, int prec) {
    string_sink_t sink;
    int n = ol_print_ol_int(&sink.print, ol_obj_new_small_int(v), base, base_char, flags, fill, width, prec);
    EXPECT_EQ(n, static_cast<int>(sink.text.size()));
    return sink.text;
}

TEST_F(PrintTest, Integers) {
    const unsigned comma = ',' << PRINT_FLAG_SEP_SHIFT;
    EXPECT_EQ(int_fmt(255, 16, 'a', PRINT_FLAG_PREFIX, ' ', 0, -1), "0xff");
    EXPECT_EQ(int_fmt(-31, 16, 'A', PRINT_FLAG_PREFIX, ' ', 0, -1), "-0X1F");
    EXPECT_EQ(int_fmt(5, 2, 'a', PRINT_FLAG_PREFIX, ' ', 0, -1), "0b101");
    EXPECT_EQ(int_fmt(8, 8, 'a', PRINT_FLAG_PREFIX | PRINT_FLAG_OCTAL_LETTER, ' ', 0, -1), "0o10");
    EXPECT_EQ(int_fmt(8, 8, 'a', PRINT_FLAG_PREFIX, ' ', 0, -1), "010");
    EXPECT_EQ(int_fmt(1234567, 10, 'a', comma, ' ', 0, -1), "1,234,567");
    EXPECT_EQ(int_fmt(-42, 10, 'a', PRINT_FLAG_ZERO_AFTER_SIGN, '0', 6, -1), "-00042");
    EXPECT_EQ(int_fmt(42, 10, 'a', PRINT_FLAG_PLUS, ' ', 6, -1), "   +42");
    // The precision first fills the digits to four with zeros, then the width pads with spaces.
    EXPECT_EQ(int_fmt(42, 10, 'a', 0, ' ', 6, 4), "  0042");
    // The sign is not counted in the precision: four digits and the minus make five characters,
    // and two spaces follow.
    EXPECT_EQ(int_fmt(-42, 10, 'a', PRINT_FLAG_LEFT, ' ', 7, 4), "-0042  ");
    EXPECT_EQ(int_fmt(0, 10, 'a', 0, ' ', 0, -1), "0");
    EXPECT_EQ(int_fmt(OL_SMALL_INT_MIN, 10, 'a', 0, ' ', 0, -1), "-1073741824");
    // The largest small integer is 2^30 - 1, which is thirty ones in base 2.
    EXPECT_EQ(int_fmt(OL_SMALL_INT_MAX, 2, 'a', 0, ' ', 0, -1), std::string(30, '1'));
    // True prints as 1 through the integer conversion.
    string_sink_t sink;
    ol_print_ol_int(&sink.print, ol_const_true, 10, 'a', 0, ' ', 0, -1);
    EXPECT_EQ(sink.text, "1");
}

TEST_F(PrintTest, ObjectsPrintTheirForms) {
    EXPECT_EQ(str_of(ol_const_none, PRINT_REPR), "None");
    EXPECT_EQ(str_of(ol_const_none, PRINT_JSON), "null");
    EXPECT_EQ(str_of(ol_const_true), "True");
    EXPECT_EQ(str_of(ol_const_false, PRINT_JSON), "false");
    EXPECT_EQ(str_of(OL_OBJ_NULL), "(nil)");
    EXPECT_EQ(str_of(ol_obj_new_small_int(-7)), "-7");
    EXPECT_EQ(str_of(ol_const_ellipsis()), "Ellipsis");
    EXPECT_EQ(str_of(ol_const_notimplemented()), "NotImplemented");
    EXPECT_EQ(str_of(ol_obj_new_qstr(OL_QSTR_index), PRINT_REPR), "'index'");
    // Double quotes are chosen when the text holds a single quote but no double one. With both
    // present, as in the next check, single quotes are used and the inner one is escaped.
    EXPECT_EQ(str_of(ol_obj_new_str("it's", 4), PRINT_REPR), "\"it's\"");
    EXPECT_EQ(str_of(ol_obj_new_str("a'\"\n\t\x01", 6), PRINT_REPR), "'a\\'\"\\n\\t\\x01'");
    EXPECT_EQ(str_of(ol_obj_new_str("\xc3\xa9", 2), PRINT_REPR), "'\xc3\xa9'");
    // U+2028 is a line separator and not printable, so it is escaped, while the accented letter
    // above is written out as its UTF-8 bytes.
    EXPECT_EQ(str_of(ol_obj_new_str("\xe2\x80\xa8", 3), PRINT_REPR), "'\\u2028'");
    EXPECT_EQ(str_of(ol_obj_new_bytes(reinterpret_cast<const byte *>("a\xff"), 2), PRINT_REPR), "b'a\\xff'");
    EXPECT_EQ(str_of(ol_obj_new_str("q\"\x01", 3), PRINT_JSON), "\"q\\\"\\u0001\"");
    EXPECT_EQ(str_of(ol_obj_from_ptr(&ol_type_int), PRINT_REPR), "<class 'int'>");
}

TEST_F(PrintTest, JsonKindRefusesTypesWithoutTheFlag) {
    ol_obj_t exc = raised_by([] {
        string_sink_t sink;
        // The bytes object is empty, so the refusal comes from its type and not from its contents.
        ol_obj_print_helper(&sink.print, ol_obj_from_ptr(&ol_const_empty_bytes_obj), PRINT_JSON);
    });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_EQ(str_of(exc, PRINT_EXC), "TypeError: can't convert bytes to json");
}

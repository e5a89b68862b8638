// The interpreter's formatted print and the padding and number printers behind
// %-formatting and format(). Padding is written in runs from constant strings,
// never a character at a time.
#include "py/print.h"

#include <cstring>

#include "py/objint.h"
#include "py/runtime.h"

// Turns text and numbers into padded pieces and hands them to a sink through its print_strn
// callback and data pointer. ol_vprintf walks a format string, passes literal stretches straight
// on and sends each directive's argument to the integer, float or text path. Those paths build
// their digits in a local buffer and end in ol_print_strn, which works out the padding and lets
// write_pad emit it. Signs and prefixes may go out as separate pieces, so the number printers
// reduce the width by what they have already written. The printers return the number of characters
// written, and callers add these counts up.
static const char pad_spaces[] = "                ";
static const char pad_zeroes[] = "0000000000000000";
static const char pad_zero_underscore[] = "0000_";
static const char pad_zero_comma[] = "000,";
constexpr int PAD_RUN = 16;


// Writes n characters of padding taken cyclically from src (of src_len) starting
// at offset phase.
static void write_pad(const ol_print_t *print, const char *src, int src_len, int phase, int n) {
    // A caller's own fill character is spread into a 16-character run first, so that wide padding
    // costs few sink calls: 40 characters go out as 16, 16 and 8.
    if (src_len == 1) {
        char c = src[0];
        char run[PAD_RUN];
        std::memset(run, c, sizeof(run));
        while (n > 0) {
            int k = n < PAD_RUN ? n : PAD_RUN;
            print->print_strn(print->data, run, k);
            n -= k;
        }
        return;
    }
    // Both patterns of this length repeat a single character, so phase makes no difference and is
    // ignored.
    if (src_len == PAD_RUN) {
        while (n > 0) {
            int k = n < PAD_RUN ? n : PAD_RUN;
            print->print_strn(print->data, src, k);
            n -= k;
        }
        return;
    }
    // Only the first piece starts at phase; later ones start at the head of the pattern, which
    // keeps the separators evenly spaced.
    while (n > 0) {
        int k = src_len - phase;
        if (k > n) {
            k = n;
        }
        print->print_strn(print->data, src + phase, k);
        n -= k;
        phase = 0;
    }
}

// Pads one text to width and returns the characters written, padding included. A NUL fill means
// spaces. Text longer than width is written whole, never cut.
int ol_print_strn(const ol_print_t *print, const char *str, size_t len, unsigned flags, char fill,
                  int width) {
    // The length is made signed before subtracting, so a text wider than the field gives a
    // negative pad, which writes nothing.
    int pad = width - static_cast<int>(len);
    const char *src;
    int src_len;
    int phase = 0;
    char sep = static_cast<char>(ol_print_flag_sep(flags));
    char single[1] = {fill};
    if (fill == '\0' || fill == ' ') {
        src = pad_spaces;
        src_len = PAD_RUN;
    } else if (fill == '0' && sep == 0) {
        src = pad_zeroes;
        src_len = PAD_RUN;
    } else if (fill == '0') {
        if (sep == '_') {
            src = pad_zero_underscore;
            src_len = 5;
        } else {
            src = pad_zero_comma;
            src_len = 4;
        }
        // Grouped zeros must line up with the separators already in str, counted from the right
        // end. If the field would begin with a separator, it grows by one character. With ',' and
        // "1,234" in width 8, width becomes 9, pad 4 and phase 2, so "0,00" is written and the
        // result reads "0,001,234".
        if (width % src_len == 0) {
            pad++;
            width++;
        }
        phase = src_len - 1 - width % src_len;
    } else {
        src = single;
        src_len = 1;
    }
    int left = 0;
    int right = 0;
    if (pad > 0) {
        // Centring gives the odd character to the right: a pad of 5 becomes 2 on the left and 3 on
        // the right. The centre flag wins over the left flag.
        if (flags & PRINT_FLAG_CENTER) {
            left = pad / 2;
            right = pad - left;
        } else if (flags & PRINT_FLAG_LEFT) {
            right = pad;
        } else {
            left = pad;
        }
    }
    if (left > 0) {
        write_pad(print, src, src_len, phase, left);
    }
    if (len > 0) {
        print->print_strn(print->data, str, len);
    }
    if (right > 0) {
        write_pad(print, src, src_len, phase, right);
    }
    return static_cast<int>(len) + (left > 0 ? left : 0) + (right > 0 ? right : 0);
}

// Integers of the C directives: digits built from the end of a 16-byte buffer.
static int print_int(const ol_print_t *print, uint32_t x, bool sgn, int base, int base_char,
                     unsigned flags, char fill, int width) {
    // x carries the raw 32 bits; sgn decides whether the top bit is read as a sign.
    char sign = 0;
    if (sgn) {
        if (static_cast<int32_t>(x) < 0) {
            sign = '-';
            // Negating the unsigned value also works for the lowest integer: -2147483648 becomes
            // 2147483648 without signed overflow.
            x = -x;
        } else if (flags & PRINT_FLAG_PLUS) {
            sign = '+';
        } else if (flags & PRINT_FLAG_SPACE) {
            sign = ' ';
        }
    }
    // The callers use bases 10 and 16, so at most 10 digits and a sign are stored. No NUL is
    // needed because the length is passed on.
    char buf[16];
    char *b = buf + sizeof(buf);
    if (x == 0) {
        *--b = '0';
    } else {
        do {
            int c = static_cast<int>(x % base);
            x /= base;
            if (c >= 10) {
                // base_char is the letter for ten, so it also sets the case: 11 with 'a' gives
                // 'b'.
                c += base_char - 10;
            } else {
                c += '0';
            }
            *--b = static_cast<char>(c);
        } while (b > buf && x != 0);
    }
    int chrs = 0;
    // Zero padding has to come between sign and digits, so the sign goes out first and uses up one
    // column: -42 in width 5 gives "-" and then "0042". Otherwise the sign joins the digits and
    // the padding goes before both.
    if (flags & PRINT_FLAG_ZERO_AFTER_SIGN) {
        if (sign) {
            chrs += ol_print_strn(print, &sign, 1, flags, fill, 1);
            width--;
        }
    } else if (sign) {
        *--b = sign;
    }
    int len = static_cast<int>(buf + sizeof(buf) - b);
    return chrs + ol_print_strn(print, b, len, flags, fill, width);
}

// Prints an integer object of any size that ol_obj_int_formatted can format, with optional sign,
// base prefix, digit grouping and a minimum digit count in prec. The text is either formatted in
// one piece with its prefix, or split into sign, prefix and digits when zeros must go between
// them.
int ol_print_ol_int(const ol_print_t *print, ol_obj_t x, unsigned base, int base_char,
                    unsigned flags, char fill, int width, int prec) {
    OL_ASSERT(base == 2 || base == 8 || base == 10 || base == 16);
    if (!ol_obj_is_int(x)) {
        x = ol_obj_new_small_int(ol_obj_get_int(x));
    }
    // With right-aligned zero fill, precision and width both ask for leading zeros, so the larger
    // becomes the width and the precision logic below is switched off.
    if ((flags & (PRINT_FLAG_LEFT | PRINT_FLAG_CENTER)) == 0 && fill == '0') {
        if (prec > width) {
            width = prec;
        }
        prec = 0;
    }
    // Exactly large enough for the longest case: a sign, '0', a base letter and the NUL.
    char prefix_buf[4];
    char *prefix = prefix_buf;
    *prefix = '\0';
    // Only '+' and space are put in the prefix; a minus comes from the formatter, so the two never
    // appear together.
    bool non_negative = !ol_obj_int_is_negative(x);
    if (non_negative) {
        if (flags & PRINT_FLAG_PLUS) {
            *prefix++ = '+';
        } else if (flags & PRINT_FLAG_SPACE) {
            *prefix++ = ' ';
        }
    }
    // The letters are offsets from base_char, so they follow its case: 'a' + 1 is 'b', 'a' + 14 is
    // 'o' and 'a' + 23 is 'x'. Base 10 has no prefix.
    if (flags & PRINT_FLAG_PREFIX) {
        if (base == 2) {
            *prefix++ = '0';
            *prefix++ = static_cast<char>(base_char + 1);
        } else if (base == 8) {
            *prefix++ = '0';
            if (flags & PRINT_FLAG_OCTAL_LETTER) {
                *prefix++ = static_cast<char>(base_char + 14);
            }
        } else if (base == 16) {
            *prefix++ = '0';
            *prefix++ = static_cast<char>(base_char + 23);
        }
    }
    *prefix = '\0';
    int prefix_len = static_cast<int>(prefix - prefix_buf);
    prefix = prefix_buf;

    char comma = static_cast<char>(ol_print_flag_sep(flags));
    // A minimum digit count puts zeros after the sign and prefix, so it forces the split form.
    if (prec > 1) {
        flags |= PRINT_FLAG_ZERO_AFTER_SIGN;
    }
    char sign = '\0';
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size = 0;
    char *str;
    if (flags & PRINT_FLAG_ZERO_AFTER_SIGN) {
        // The prefix is withheld here and printed separately below. A leading '-' is also taken
        // off, so that fmt_size counts only digits and separators.
        str = ol_obj_int_formatted(&buf, &buf_size, &fmt_size, x, base, nullptr,
                                   static_cast<char>(base_char), comma);
        if (*str == '-') {
            sign = *str++;
            fmt_size--;
        }
    } else {
        str = ol_obj_int_formatted(&buf, &buf_size, &fmt_size, x, base, prefix,
                                   static_cast<char>(base_char), comma);
    }
    int spaces_before = 0;
    int spaces_after = 0;
    // Works out the outer spaces before the digits are widened. For -42 with width 8 and prec 4,
    // the digits take 4 columns and the sign 1, leaving 3 spaces, and the output is "   -0042".
    if (prec > 1) {
        int prec_width = static_cast<int>(fmt_size);
        if (prec_width < prec) {
            prec_width = prec;
        }
        if (sign) {
            prec_width++;
        }
        prec_width += prefix_len;
        if (prec_width < width) {
            if (flags & PRINT_FLAG_LEFT) {
                spaces_after = width - prec_width;
            } else {
                spaces_before = width - prec_width;
            }
        }
        fill = '0';
        // Left alignment is already covered by spaces_after; leaving the flag set would put the
        // zeros behind the digits.
        flags &= ~PRINT_FLAG_LEFT;
    }
    int len = 0;
    // Flags of 0 keep the digit separator out of these spaces.
    if (spaces_before) {
        len += ol_print_strn(print, "", 0, 0, ' ', spaces_before);
    }
    if (flags & PRINT_FLAG_ZERO_AFTER_SIGN) {
        if (sign) {
            len += ol_print_strn(print, &sign, 1, flags, fill, 1);
            width--;
        }
        if (prefix_len) {
            len += ol_print_strn(print, prefix, prefix_len, flags, fill, 1);
            width -= prefix_len;
        }
    }
    // From here the field is only the digits, since the surrounding spaces were counted
    // separately.
    if (prec > 1) {
        width = prec;
    }
    len += ol_print_strn(print, str, fmt_size, flags, fill, width);
    if (spaces_after) {
        len += ol_print_strn(print, "", 0, 0, ' ', spaces_after);
    }
    // The formatter may replace buf with a larger heap block. str points into it, so it is
    // released only after the last print.
    if (buf != stack_buf) {
        m_free(buf);
    }
    return len;
}

// Formats the number first and then adjusts the text: a forced ".0", a percent sign, and zeros
// between sign and digits.
int ol_print_float(const ol_print_t *print, ol_float_t f, char fmt, unsigned flags, char fill,
                   int width, int prec) {
    char buf[36];
    char sign = '\0';
    if (flags & PRINT_FLAG_PLUS) {
        sign = '+';
    } else if (flags & PRINT_FLAG_SPACE) {
        sign = ' ';
    }
    // The limit of 33 allows 32 characters and a NUL, which leaves room in the 36 bytes for ".0"
    // and '%' to be appended.
    int len = ol_format_float(f, buf, 33, fmt, prec, sign);
    char *s = buf;
    // A bare "1" becomes "1.0". Text with a point or an exponent stays as it is, and the 'n' test
    // leaves out "inf" and "nan".
    if ((flags & PRINT_FLAG_FORCE_POINT) && !std::strchr(buf, '.') && !std::strchr(buf, 'e') &&
        !std::strchr(buf, 'n')) {
        buf[len++] = '.';
        buf[len++] = '0';
        buf[len] = '\0';
    }
    if (flags & PRINT_FLAG_PERCENT) {
        buf[len++] = '%';
        buf[len] = '\0';
    }
    int chrs = 0;
    // The sign characters '+', '-' and space all sort below '0'. Printing the sign first turns
    // -1.5 in width 6 with zero fill into "-001.5".
    if ((flags & PRINT_FLAG_ZERO_AFTER_SIGN) && *s < '0') {
        chrs += ol_print_strn(print, s, 1, 0, 0, 1);
        s++;
        width--;
        len--;
    }
    chrs += ol_print_strn(print, s, len, flags, fill, width);
    return chrs;
}

int ol_printf(const ol_print_t *print, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = ol_vprintf(print, fmt, ap);
    va_end(ap);
    return ret;
}

// Reads each directive as flags, width, precision, an optional 'l' and a letter. Arguments are
// fetched in that order and must match the types the cases name, because va_arg cannot check them.
int ol_vprintf(const ol_print_t *print, const char *fmt, va_list args) {
    int chrs = 0;
    for (;;) {
        const char *f = fmt;
        while (*f != '\0' && *f != '%') {
            ++f;
        }
        if (f > fmt) {
            print->print_strn(print->data, fmt, f - fmt);
            chrs += static_cast<int>(f - fmt);
            fmt = f;
        }
        if (*fmt == '\0') {
            break;
        }
        ++fmt;  // the '%'

        unsigned flags = 0;
        char fill = ' ';
        // Flags may come in any order and may repeat; the first other character ends them, so a
        // '0' here is a flag and not part of the width.
        for (;; ++fmt) {
            if (*fmt == '-') {
                flags |= PRINT_FLAG_LEFT;
            } else if (*fmt == '+') {
                flags |= PRINT_FLAG_PLUS;
            } else if (*fmt == ' ') {
                flags |= PRINT_FLAG_SPACE;
            } else if (*fmt == '0') {
                flags |= PRINT_FLAG_ZERO_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        int width = 0;
        for (; '0' <= *fmt && *fmt <= '9'; ++fmt) {
            width = width * 10 + *fmt - '0';
        }
        // -1 means that no precision was given, which differs from ".0": text is cut only from 0
        // upwards, and the float formatter receives the -1 unchanged.
        int prec = -1;
        if (*fmt == '.') {
            ++fmt;
            if (*fmt == '*') {
                ++fmt;
                prec = va_arg(args, int);
                if (prec < 0) {
                    prec = 0;
                }
            } else {
                prec = 0;
                for (; '0' <= *fmt && *fmt <= '9'; ++fmt) {
                    prec = prec * 10 + *fmt - '0';
                }
            }
        }
        if (*fmt == 'l') {
            ++fmt;
        }
        // A format that ends inside a directive stops here, and the unfinished directive prints
        // nothing.
        if (*fmt == '\0') {
            break;
        }
        switch (*fmt) {
            case '%':
                print->print_strn(print->data, "%", 1);
                chrs += 1;
                break;
            case 'b':
                if (va_arg(args, int)) {
                    chrs += ol_print_strn(print, "true", 4, flags, fill, width);
                } else {
                    chrs += ol_print_strn(print, "false", 5, flags, fill, width);
                }
                break;
            case 'c': {
                char str = static_cast<char>(va_arg(args, int));
                chrs += ol_print_strn(print, &str, 1, flags, fill, width);
                break;
            }
            case 'q': {
                qstr q = va_arg(args, qstr);
                size_t len;
                const char *str = reinterpret_cast<const char *>(qstr_data(q, &len));
                if (prec >= 0 && static_cast<size_t>(prec) < len) {
                    len = prec;
                }
                chrs += ol_print_strn(print, str, len, flags, fill, width);
                break;
            }
            case 'S': {
                ol_rom_error_text_t msg = va_arg(args, ol_rom_error_text_t);
                // The message is expanded in full on the stack, with one byte for the NUL, even
                // when the precision then shortens what is printed. Long messages therefore cost
                // stack space.
                size_t full = ol_rom_error_text_len(msg);
                char text[full + 1];
                ol_rom_error_text_expand(msg, text);
                size_t len = full;
                if (prec >= 0 && static_cast<size_t>(prec) < len) {
                    len = prec;
                }
                chrs += ol_print_strn(print, text, len, flags, fill, width);
                break;
            }
            case 's': {
                const char *str = va_arg(args, const char *);
                if (str == nullptr) {
                    str = "(null)";
                }
                // The length is measured before the precision applies, so the text must end in a
                // NUL even with "%.*s".
                size_t len = std::strlen(str);
                if (prec >= 0 && static_cast<size_t>(prec) < len) {
                    len = prec;
                }
                chrs += ol_print_strn(print, str, len, flags, fill, width);
                break;
            }
            // The integer directives do not use the precision, as print_int has no parameter for
            // it.
            case 'd':
                chrs += print_int(print, va_arg(args, int), true, 10, 'a', flags, fill, width);
                break;
            case 'u':
                chrs += print_int(print, va_arg(args, unsigned), false, 10, 'a', flags, fill, width);
                break;
            case 'x':
                chrs += print_int(print, va_arg(args, unsigned), false, 16, 'a', flags, fill, width);
                break;
            case 'X':
                chrs += print_int(print, va_arg(args, unsigned), false, 16, 'A', flags, fill, width);
                break;
            case 'p':
                chrs += print_int(print, reinterpret_cast<uintptr_t>(va_arg(args, void *)), false, 16,
                                  'a', flags, fill, width);
                break;
            case 'P': {
                uintptr_t p = reinterpret_cast<uintptr_t>(va_arg(args, void *));
                chrs += ol_print_strn(print, "0x", 2, flags, fill, width);
                chrs += print_int(print, p, false, 16, 'A', flags, fill, width);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': {
                // A float passed through "..." arrives as a double, so it is fetched as one and
                // narrowed again.
                ol_float_t f = static_cast<ol_float_t>(va_arg(args, double));
                chrs += ol_print_float(print, f, *fmt, flags, fill, width, prec);
                break;
            }
            default:
                OL_ASSERT(!"unknown printf directive");
                break;
        }
        ++fmt;
    }
    return chrs;
}

int ol_cprintf(const ol_print_t *print, ol_rom_error_text_t fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int ret = ol_vcprintf(print, fmt, ap);
    va_end(ap);
    return ret;
}

// Expands the compressed format into a stack buffer that lives until ol_vprintf returns, so
// printing a message needs no heap block of its own here.
int ol_vcprintf(const ol_print_t *print, ol_rom_error_text_t fmt, va_list args) {
    size_t len = ol_rom_error_text_len(fmt);
    char text[len + 1];
    ol_rom_error_text_expand(fmt, text);
    return ol_vprintf(print, text, args);
}

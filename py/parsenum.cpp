// Number literal parsers. Integers accumulate in a machine word and hand long
// digit texts to the big-integer constructor. Decimals gather at most ten
// significant digits into a 32-bit mantissa and a decimal exponent, then scale
// by 2^e and 5^e; the float formatter re-parses its own output through this,
// so the result must not depend on the platform's libm.
#include "py/parsenum.h"

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/runtime.h"

static bool is_space(byte c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ValueError, or for a literal in source a SyntaxError at the literal's line.
[[noreturn]] static void raise_literal_error(ol_lexer_t *lex, ol_obj_t exc) {
    if (lex != nullptr) {
        ol_obj_exception_t *native = ol_obj_exception_get_native(exc);
        native->base.type = &ol_type_SyntaxError;
        ol_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, OL_QSTRnull);
    }
    nlr_raise(exc);
}

ol_obj_t ol_parse_num_integer(const char *str_in, size_t len, int base, ol_lexer_t *lex) {
    const byte *str = reinterpret_cast<const byte *>(str_in);
    const byte *top = str + len;
    bool neg = false;

    while (str < top && is_space(*str)) {
        str++;
    }
    if (str < top && (*str == '+' || *str == '-')) {
        neg = *str == '-';
        str++;
    }

    if (str < top && *str == '0') {
        int prefix = top - str >= 2 ? (str[1] | 0x20) : 0;
        int prefix_base = prefix == 'x' ? 16 : prefix == 'o' ? 8 : prefix == 'b' ? 2 : 0;
        if (prefix_base != 0 && (base == 0 || base == prefix_base)) {
            base = prefix_base;
            str += 2;
        } else if (base == 0 && top - str > 1) {
            // Only zeros are valid after a leading zero.
            base = 1;
        }
    }
    if (base == 0) {
        base = 10;
    }

    const byte *digits = str;
    bool any_digit = false;
    ol_int_t value = 0;
    for (; str < top; str++) {
        byte c = *str;
        if (c == '_') {
            continue;
        }
        int dv = c >= '0' && c <= '9' ? c - '0' : ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? (c | 0x20) - 'a' + 10 : 99;
        if (dv >= base) {
            break;
        }
        any_digit = true;
        int64_t next = static_cast<int64_t>(value) * base + dv;
        if (next > OL_SMALL_INT_MAX) {
            const char *s = reinterpret_cast<const char *>(digits);
            ol_obj_t big = ol_obj_new_int_from_str_len(&s, top - digits, neg, base);
            str = reinterpret_cast<const byte *>(s);
            while (str < top && is_space(*str)) {
                str++;
            }
            if (str != top) {
                break;
            }
            return big;
        }
        value = static_cast<ol_int_t>(next);
    }
    while (str < top && is_space(*str)) {
        str++;
    }
    if (!any_digit || str != top) {
        raise_literal_error(lex, ol_obj_new_exception_msg_varg(&ol_type_ValueError,
            OL_ERROR_TEXT("invalid syntax for integer with base %d"), base == 1 ? 0 : base));
    }
    return ol_obj_new_small_int(neg ? -value : value);
}

// Digits are appended to the mantissa while it is at most this, so that
// mantissa * 10 + 9 still fits 32 bits.
constexpr uint32_t DEC_MANTISSA_MAX = 429496727;
// Exponent digits beyond this value cannot change the (infinite or zero) result.
constexpr int32_t DEC_EXPONENT_MAX = 107374180;

// mantissa * 10^exponent to single precision. The mantissa is first rounded
// to a float; then the scaling by 2^e (exact) and 5^e happens in double with
// 5^e applied in exact steps of at most 5^22, and the result is rounded to
// single precision once more.
ol_float_t ol_parse_num_scale(uint32_t mantissa, int32_t exponent) {
    ol_float_t f = static_cast<ol_float_t>(mantissa);
    if (mantissa == 0) {
        return 0;
    }
    // Beyond these every mantissa gives infinity or zero.
    if (exponent > 60) {
        return __builtin_inff();
    }
    if (exponent < -80) {
        return 0;
    }
    double r = __builtin_ldexp(static_cast<double>(f), exponent);
    int32_t k = exponent < 0 ? -exponent : exponent;
    while (k > 0) {
        int32_t step = k > 22 ? 22 : k;
        double p = 1;
        for (int32_t i = 0; i < step; i++) {
            p *= 5;
        }
        r = exponent < 0 ? r / p : r * p;
        k -= step;
    }
    return static_cast<ol_float_t>(r);
}

static bool match_word(const byte *str, const byte *top, const char *word) {
    for (; *word != 0; word++, str++) {
        if (str >= top || (*str | 0x20) != *word) {
            return false;
        }
    }
    return true;
}

// Parses one real or imaginary number at *pstr; returns false on bad syntax.
static bool parse_decimal_part(const byte **pstr, const byte *top, bool allow_imag, ol_float_t *value,
                               bool *imag) {
    const byte *str = *pstr;
    bool neg = false;
    if (str < top && (*str == '+' || *str == '-')) {
        neg = *str == '-';
        str++;
    }
    ol_float_t v;
    bool any_digit = false;
    if (match_word(str, top, "inf")) {
        str += 3;
        if (match_word(str, top, "inity")) {
            str += 5;
        }
        v = __builtin_inff();
        any_digit = true;
    } else if (match_word(str, top, "nan")) {
        str += 3;
        v = __builtin_nanf("");
        any_digit = true;
    } else {
        uint32_t mantissa = 0;
        int32_t exponent = 0;
        size_t held_int_zeros = 0;
        size_t held_frac_zeros = 0;
        bool in_frac = false;
        bool exp_neg = false;
        int32_t exp_val = 0;
        bool in_exp = false;
        for (; str < top; str++) {
            byte c = *str;
            if (c >= '0' && c <= '9') {
                unsigned dig = c - '0';
                if (in_exp) {
                    if (exp_val <= DEC_EXPONENT_MAX) {
                        exp_val = exp_val * 10 + static_cast<int32_t>(dig);
                    }
                    continue;
                }
                any_digit = true;
                if (dig == 0) {
                    if (in_frac) {
                        held_frac_zeros++;
                    } else {
                        held_int_zeros++;
                    }
                    continue;
                }
                for (; held_int_zeros > 0; held_int_zeros--) {
                    if (mantissa <= DEC_MANTISSA_MAX) {
                        mantissa *= 10;
                    } else {
                        exponent++;
                    }
                }
                for (; held_frac_zeros > 0; held_frac_zeros--) {
                    if (mantissa <= DEC_MANTISSA_MAX) {
                        mantissa *= 10;
                        exponent--;
                    }
                }
                if (mantissa <= DEC_MANTISSA_MAX) {
                    mantissa = mantissa * 10 + dig;
                    if (in_frac) {
                        exponent--;
                    }
                } else if (!in_frac) {
                    exponent++;
                }
            } else if (c == '_') {
                continue;
            } else if (c == '.' && !in_frac && !in_exp) {
                in_frac = true;
            } else if ((c | 0x20) == 'e' && !in_exp && any_digit) {
                in_exp = true;
                if (str + 1 < top && (str[1] == '+' || str[1] == '-')) {
                    exp_neg = str[1] == '-';
                    str++;
                }
                if (str + 1 == top) {
                    return false;
                }
            } else {
                break;
            }
        }
        // Integer-part zeros still held back are a power of ten; fraction zeros
        // still held back change nothing.
        exponent += static_cast<int32_t>(held_int_zeros);
        exponent += exp_neg ? -exp_val : exp_val;
        v = ol_parse_num_scale(mantissa, exponent);
    }
    *imag = false;
    if (allow_imag && str < top && (*str | 0x20) == 'j') {
        str++;
        *imag = true;
        if (!any_digit) {
            // A lone j is 1j.
            v = 1;
            any_digit = true;
        }
    }
    if (!any_digit) {
        return false;
    }
    *value = neg ? -v : v;
    *pstr = str;
    return true;
}

ol_obj_t ol_parse_num_decimal(const char *str_in, size_t len, bool allow_imag, bool force_complex,
                              ol_lexer_t *lex) {
    const byte *str = reinterpret_cast<const byte *>(str_in);
    const byte *top = str + len;
    while (str < top && is_space(*str)) {
        str++;
    }
    ol_float_t real = 0;
    ol_float_t imag_part = 0;
    bool imag = false;
    bool ok = parse_decimal_part(&str, top, allow_imag || force_complex, &real, &imag);
    if (ok && imag) {
        imag_part = real;
        real = 0;
    } else if (ok && force_complex && str < top && (*str == '+' || *str == '-')) {
        ok = parse_decimal_part(&str, top, true, &imag_part, &imag) && imag;
    }
    while (ok && str < top && is_space(*str)) {
        str++;
    }
    if (!ok || str != top) {
        raise_literal_error(lex, ol_obj_new_exception_msg(&ol_type_ValueError,
                                                          OL_ERROR_TEXT("invalid syntax for number")));
    }
    if (imag || force_complex) {
        return ol_obj_new_complex(real, imag_part);
    }
    return ol_obj_new_float(real);
}

// The int type for the values that fit the object word. Integer objects for
// larger values extend the same routines.
#include "py/objint.h"

#include <cstring>

#include "py/print.h"
#include "py/runtime.h"

static int log_base2_floor(int base) {
    int r = 0;
    while (base >>= 1) {
        r++;
    }
    return r;
}

size_t ol_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    OL_ASSERT(base >= 2 && base <= 16);
    size_t num_digits = num_bits / log_base2_floor(base);
    size_t num_commas = comma ? (base == 10 ? (num_digits + 1) / 3 : (num_digits + 1) / 4) : 0;
    size_t prefix_len = prefix ? std::strlen(prefix) : 0;
    return num_digits + num_commas + prefix_len + 3;
}

bool ol_obj_int_is_negative(ol_obj_t x) {
    if (ol_obj_is_small_int(x)) {
        return ol_obj_small_int_value(x) < 0;
    }
    // FIXME: integer objects beyond the small range come with arbitrary precision.
    OL_ASSERT(!"integer object");
    return false;
}

char *ol_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ol_obj_t self_in,
                           int base, const char *prefix, char base_char, char comma) {
    OL_ASSERT(ol_obj_is_small_int(self_in));
    ol_int_t v = ol_obj_small_int_value(self_in);
    size_t needed = ol_int_format_size(32, base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new<char>(needed);
        *buf_size = needed;
    }
    // Digits are produced least significant first, backwards from the end.
    char *b = *buf + *buf_size;
    uint32_t num = v < 0 ? -static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    int group = base == 10 ? 3 : 4;
    int digits = 0;
    do {
        if (comma && digits > 0 && digits % group == 0) {
            *--b = comma;
        }
        int c = static_cast<int>(num % base);
        num /= base;
        *--b = static_cast<char>(c >= 10 ? c - 10 + base_char : c + '0');
        digits++;
    } while (num != 0);
    if (prefix) {
        size_t n = std::strlen(prefix);
        b -= n;
        std::memcpy(b, prefix, n);
    }
    if (v < 0) {
        *--b = '-';
    }
    *fmt_size = *buf + *buf_size - b;
    return b;
}

static void int_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    char *str = ol_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, nullptr, 'a', '\0');
    print->print_strn(print->data, str, fmt_size);
    if (buf != stack_buf) {
        m_free(buf);
    }
}

static ol_obj_t int_unary_op(ol_unary_op_t op, ol_obj_t o) {
    if (!ol_obj_is_small_int(o)) {
        return OL_OBJ_NULL;
    }
    ol_int_t v = ol_obj_small_int_value(o);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(v != 0);
        case OL_UNARY_OP_HASH:
        case OL_UNARY_OP_POSITIVE:
        case OL_UNARY_OP_INT_MAYBE: return o;
        case OL_UNARY_OP_INVERT: return ol_obj_new_small_int(~v);
        case OL_UNARY_OP_NEGATIVE:
            // FIXME: -(-2**30) leaves the small range and needs an integer object.
            if (v == OL_SMALL_INT_MIN) {
                return OL_OBJ_NULL;
            }
            return ol_obj_new_small_int(-v);
        case OL_UNARY_OP_ABS:
            if (v == OL_SMALL_INT_MIN) {
                return OL_OBJ_NULL;
            }
            return ol_obj_new_small_int(v < 0 ? -v : v);
        default: return OL_OBJ_NULL;
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_int, OL_QSTR_int, OL_TYPE_FLAG_JSON,
                         print, int_print,
                         unary_op, int_unary_op);

// FIXME: integer objects beyond the small range come with arbitrary precision;
// until then no such object exists and these are never reached.
bool ol_obj_int_get_checked_maybe(ol_obj_t, ol_int_t *) {
    OL_ASSERT(!"integer object");
    return false;
}
ol_int_t ol_obj_int_get_truncated(ol_obj_t o) { return ol_obj_small_int_value(o); }
ol_float_t ol_obj_int_as_float(ol_obj_t o) { return static_cast<ol_float_t>(ol_obj_small_int_value(o)); }

// FIXME: integers beyond the small range come with arbitrary precision; until
// then a literal that needs one is refused with a clear error.
ol_obj_t ol_obj_new_int_from_str_len(const char **, size_t, bool, unsigned int) {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("integers beyond the small range are not supported yet"));
}

ol_obj_t ol_obj_new_int(ol_int_t value) {
    if (ol_small_int_fits(value)) {
        return ol_obj_new_small_int(value);
    }
    return ol_obj_new_int_from_ll(value);
}

ol_obj_t ol_obj_new_int_from_float(ol_float_t f) {
    if (f != f) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (f == __builtin_inff() || f == -__builtin_inff()) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    if (f > -1073741825.0f && f < 1073741824.0f) {
        return ol_obj_new_small_int(static_cast<ol_int_t>(f));
    }
    // FIXME: larger magnitudes become integer objects with arbitrary precision.
    ol_raise_msg(&ol_type_OverflowError, OL_ERROR_TEXT("small int overflow"));
}

// FIXME: integer objects with arbitrary precision take over from here; until
// they exist a value beyond the small range cannot be held.
ol_obj_t ol_obj_new_int_from_ll(long long) {
    ol_raise_msg(&ol_type_OverflowError, OL_ERROR_TEXT("small int overflow"));
}

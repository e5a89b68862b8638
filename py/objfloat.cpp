// The float type: single precision, held in the object word, and its
// arithmetic, which the integer operations also reach for mixed operands.
#include "py/objfloat.h"

#include <cmath>

#include "py/argcheck.h"
#include "py/obj.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

// Implements the float type by unwrapping operands to plain ol_float_t values, computing, and
// boxing the result again. Construction accepts nothing, text, a buffer or a number. Binary
// operators enter through float_binary_op, which unwraps the left side and passes on to
// ol_obj_float_binary_op; that one sorts out the right side, tries the shared comparisons and
// basic arithmetic, and then handles division by zero, floor division, modulo and powers itself. A
// null result tells the caller that the operation is unsupported.
static ol_obj_t float_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ol_obj_new_float(0);
    }
    ol_obj_t x = args[0];
    const byte *data = nullptr;
    size_t len = 0;
    ol_buffer_info_t info;
    if (ol_obj_is_str(x)) {
        // Text and buffers both end up as a byte range, so a single parser call below serves the
        // two.
        data = ol_obj_str_get_data(x, &len);
    } else if (ol_get_buffer(x, &info, OL_BUFFER_READ)) {
        data = static_cast<const byte *>(info.buf);
        len = info.len;
    }
    if (data != nullptr) {
        ol_obj_t r = ol_parse_num_decimal(reinterpret_cast<const char *>(data), len, false, false, nullptr);
        // The text's object must outlive the parse, which may allocate.
        asm volatile("" : : "g"(x) : "memory");
        return r;
    }
    if (ol_obj_is_float(x)) {
        return x;
    }
    return ol_obj_new_float(ol_obj_get_float(x));
}

static void float_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_print_float(print, ol_obj_float_get(self_in), 'g', PRINT_FLAG_FORCE_POINT, '\0', 0, 99);
}

static ol_obj_t float_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    ol_float_t f = ol_obj_float_get(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(f != 0);
        case OL_UNARY_OP_POSITIVE:
        case OL_UNARY_OP_FLOAT_MAYBE: return self_in;
        case OL_UNARY_OP_NEGATIVE: return ol_obj_new_float(-f);
        // The sign bit is tested rather than f < 0, because -0.0 < 0 is false and abs(-0.0) would
        // keep its minus sign.
        case OL_UNARY_OP_ABS: return __builtin_signbit(f) ? ol_obj_new_float(-f) : self_in;
        case OL_UNARY_OP_HASH: {
            // Truncated toward zero, so integral floats hash like equal ints;
            // values beyond 64 bits (and NaN) have no integer to truncate to.
            int64_t t = std::fabs(f) < 9.2e18f ? static_cast<int64_t>(f) : 0;
            return ol_obj_new_small_int(static_cast<ol_int_t>(t));
        }
        default: return OL_OBJ_NULL;
    }
}

// The divisor must not be zero; the callers here raise first. For -7 and 2, fmod gives -1 and div
// is -3; the signs differ, so mod becomes 1 and div -4, and -4 * 2 + 1 is -7 again.
void ol_obj_float_divmod(ol_float_t *x, ol_float_t *y) {
    ol_float_t a = *x;
    ol_float_t b = *y;
    ol_float_t mod = std::fmod(a, b);
    ol_float_t div = (a - mod) / b;
    if (mod == 0) {
        // An exact division leaves a zero that carries the divisor's sign, so 4 and -2 give a
        // modulo of -0.0.
        mod = std::copysign(0.0f, b);
    } else if ((mod < 0) != (b < 0)) {
        mod += b;
        div -= 1;
    }
    ol_float_t q;
    if (div != 0) {
        q = std::floor(div);
        // A quotient that fell just below an integer is corrected up.
        if (div - q > 0.5f) {
            q += 1;
        }
    } else {
        // A zero quotient takes the sign of the true quotient: -0.0 divided by 2 stays -0.0.
        q = std::copysign(0.0f, a / b);
    }
    *x = q;
    *y = mod;
}

ol_obj_t ol_obj_float_binary_op(ol_binary_op_t op, ol_float_t x, ol_obj_t rhs) {
    ol_float_t y;
    if (ol_obj_is_float(rhs)) {
        y = ol_obj_float_get(rhs);
    } else if (ol_obj_is_type(rhs, &ol_type_complex)) {
        // A complex right side turns the whole operation complex, with x as the real part and 0 as
        // the imaginary part.
        return ol_obj_complex_binary_op(op, x, 0, rhs);
    } else if (!ol_obj_get_float_maybe(rhs, &y)) {
        return OL_OBJ_NULL;
    }
    ol_obj_t common = ol_obj_float_op_common(op, x, y);
    if (common != OL_OBJ_NULL) {
        return common;
    }
    switch (op) {
        case OL_BINARY_OP_TRUE_DIVIDE:
            // The shared operations divide by anything but zero.
            ol_raise_ZeroDivisionError();
        case OL_BINARY_OP_FLOOR_DIVIDE:
            if (y == 0) {
                ol_raise_ZeroDivisionError();
            }
            ol_obj_float_divmod(&x, &y);
            return ol_obj_new_float(x);
        case OL_BINARY_OP_MODULO: {
            if (y == 0) {
                ol_raise_ZeroDivisionError();
            }
            // The same sign rule as in ol_obj_float_divmod, without the quotient: -7 % 2 starts as
            // -1 and becomes 1.
            ol_float_t m = std::fmod(x, y);
            if (m == 0) {
                m = std::copysign(0.0f, y);
            } else if ((m < 0) != (y < 0)) {
                m += y;
            }
            return ol_obj_new_float(m);
        }
        case OL_BINARY_OP_POWER:
            // Only a finite negative exponent raises for a zero base; 0 ** -inf goes on to
            // std::pow, which gives infinity.
            if (x == 0 && y < 0 && std::isfinite(y)) {
                ol_raise_ZeroDivisionError();
            }
            // A negative base with a fractional exponent has no real result, so (-8) ** 0.5 goes
            // to the complex code while (-8) ** 3 stays here. The y == y test keeps NaN out, and
            // an infinite y equals its own truncation, so both reach std::pow.
            if (x < 0 && y == y && y != std::trunc(y)) {
                return ol_obj_complex_binary_op(op, x, 0, rhs);
            }
            return ol_obj_new_float(std::pow(x, y));
        case OL_BINARY_OP_DIVMOD: {
            if (y == 0) {
                ol_raise_ZeroDivisionError();
            }
            ol_obj_float_divmod(&x, &y);
            ol_obj_t items[2] = {ol_obj_new_float(x), ol_obj_new_float(y)};
            return ol_obj_new_tuple(2, items);
        }
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t float_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    return ol_obj_float_binary_op(op, ol_obj_float_get(lhs), rhs);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_float, OL_QSTR_float,
                         OL_TYPE_FLAG_EQ_IRREFLEXIVE | OL_TYPE_FLAG_EQ_ANY_TYPE | OL_TYPE_FLAG_JSON,
                         make_new, float_make_new,
                         print, float_print,
                         unary_op, float_unary_op,
                         binary_op, float_binary_op);

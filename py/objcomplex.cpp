// The complex type: an immutable heap record of two singles, and the complex
// arithmetic that floats and integers hand over to for mixed operands.
#include <cmath>

#include "py/argcheck.h"
#include "py/obj.h"
#include "py/objfloat.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

// Stores complex values and does their arithmetic. The type's own operators unpack the left
// operand and pass its two parts to ol_obj_complex_binary_op, which takes bare floats so that
// other numeric types can call it without first making a complex object. No operation here changes
// an existing record: each arithmetic result is a new object, and only unary plus and conversion
// from a complex hand back the one they were given.
struct ol_obj_complex_t {
    ol_obj_base_t base;
    ol_float_t real;
    ol_float_t imag;
};

ol_obj_t ol_obj_new_complex(ol_float_t real, ol_float_t imag) {
    ol_obj_complex_t *o = static_cast<ol_obj_complex_t *>(ol_obj_malloc_helper(sizeof(ol_obj_complex_t), &ol_type_complex));
    o->real = real;
    o->imag = imag;
    return ol_obj_from_ptr(o);
}

void ol_obj_complex_get(ol_obj_t o, ol_float_t *real, ol_float_t *imag) {
    const ol_obj_complex_t *c = ol_obj_to_ptr<const ol_obj_complex_t>(o);
    *real = c->real;
    *imag = c->imag;
}

// No arguments give 0, one is parsed from text or converted, and two are combined as first +
// second * j, where either may itself be complex.
static ol_obj_t complex_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return ol_obj_new_complex(0, 0);
    }
    ol_obj_t first = args[0];
    if (n_args == 1) {
        if (ol_obj_is_str(first)) {
            size_t len;
            const byte *data = ol_obj_str_get_data(first, &len);
            ol_obj_t r = ol_parse_num_decimal(reinterpret_cast<const char *>(data), len, true, true, nullptr);
            // The text's object must outlive the parse, which allocates.
            asm volatile("" : : "g"(first) : "memory");
            return r;
        }
        if (ol_obj_is_type(first, &ol_type_complex)) {
            // Sharing the object is fine because it never changes.
            return first;
        }
        ol_float_t re, im;
        ol_obj_get_complex(first, &re, &im);
        return ol_obj_new_complex(re, im);
    }
    ol_float_t r1, i1 = 0;
    if (ol_obj_is_type(first, &ol_type_complex)) {
        ol_obj_complex_get(first, &r1, &i1);
    } else {
        r1 = ol_obj_get_float(first);
    }
    if (ol_obj_is_type(args[1], &ol_type_complex)) {
        ol_float_t r2, i2;
        ol_obj_complex_get(args[1], &r2, &i2);
        // Multiplying the second argument by j turns r2 + i2*j into -i2 + r2*j. complex(1+2j,
        // 3+4j) is therefore (1 - 4) + (2 + 3)j, or -3+5j.
        return ol_obj_new_complex(r1 - i2, i1 + r2);
    }
    return ol_obj_new_complex(r1, i1 + ol_obj_get_float(args[1]));
}

static void complex_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_complex_t *c = ol_obj_to_ptr<const ol_obj_complex_t>(self_in);
    // A zero real part is left out, giving 2j, and otherwise both parts stand in parentheses, as
    // in (1+2j). The plus flag makes the imaginary part carry its sign, which is what separates
    // the two numbers.
    if (c->real == 0) {
        ol_print_float(print, c->imag, 'g', 0, '\0', -1, 99);
        ol_print_str(print, "j");
    } else {
        ol_print_str(print, "(");
        ol_print_float(print, c->real, 'g', 0, '\0', -1, 99);
        ol_print_float(print, c->imag, 'g', PRINT_FLAG_PLUS, '\0', -1, 99);
        ol_print_str(print, "j)");
    }
}

// Truncated toward zero; values without a 64-bit integer (and NaN) give 0.
static ol_int_t truncated(ol_float_t f) {
    // Converting a float outside the target's range is undefined in C++, so the size is tested
    // first; the limit lies just below 2 to the power 63. A NaN fails the comparison and so takes
    // the 0 as well.
    return static_cast<ol_int_t>(std::fabs(f) < 9.2e18f ? static_cast<int64_t>(f) : 0);
}

static ol_obj_t complex_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_complex_t *c = ol_obj_to_ptr<const ol_obj_complex_t>(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(c->real != 0 || c->imag != 0);
        case OL_UNARY_OP_POSITIVE: return self_in;
        case OL_UNARY_OP_NEGATIVE: return ol_obj_new_complex(-c->real, -c->imag);
        case OL_UNARY_OP_HASH: return ol_obj_new_small_int(truncated(c->real) ^ truncated(c->imag));
        case OL_UNARY_OP_ABS: return ol_obj_new_float(std::sqrt(c->real * c->real + c->imag * c->imag));
        default: return OL_OBJ_NULL;
    }
}

// Only loads of real and imag are answered, each as a new float; any other name leaves dest[0]
// null.
static void complex_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] != OL_OBJ_NULL) {
        return;
    }
    const ol_obj_complex_t *c = ol_obj_to_ptr<const ol_obj_complex_t>(self_in);
    if (attr == OL_QSTR_real) {
        dest[0] = ol_obj_new_float(c->real);
    } else if (attr == OL_QSTR_imag) {
        dest[0] = ol_obj_new_float(c->imag);
    }
}

// Multiplies a + bi by c + di in place. The new real part is held in re until the imaginary part
// is done, since that still needs the old a: (1+2i) times (3+4i) gives 3 - 8 = -5 and 4 + 6 = 10.
static void complex_multiply(ol_float_t *a, ol_float_t *b, ol_float_t c, ol_float_t d) {
    ol_float_t re = *a * c - *b * d;
    *b = *a * d + *b * c;
    *a = re;
}

ol_obj_t ol_obj_complex_binary_op(ol_binary_op_t op, ol_float_t a, ol_float_t b, ol_obj_t rhs) {
    ol_float_t c, d;
    // An operand that is not a number yields null, so the operation counts as unsupported instead
    // of raising here.
    if (!ol_obj_get_complex_maybe(rhs, &c, &d)) {
        return OL_OBJ_NULL;
    }
    switch (op) {
        case OL_BINARY_OP_EQUAL: return ol_obj_new_bool(a == c && b == d);
        case OL_BINARY_OP_ADD:
        case OL_BINARY_OP_INPLACE_ADD: return ol_obj_new_complex(a + c, b + d);
        case OL_BINARY_OP_SUBTRACT:
        case OL_BINARY_OP_INPLACE_SUBTRACT: return ol_obj_new_complex(a - c, b - d);
        case OL_BINARY_OP_MULTIPLY:
        case OL_BINARY_OP_INPLACE_MULTIPLY: complex_multiply(&a, &b, c, d); return ol_obj_new_complex(a, b);
        case OL_BINARY_OP_TRUE_DIVIDE:
        case OL_BINARY_OP_INPLACE_TRUE_DIVIDE:
            // A divisor with one zero part is handled by plain division. For a purely imaginary
            // one, (a + bi) / di is b/d - (a/d)i, so (1+2i) / 2i gives 1 - 0.5i.
            if (d == 0) {
                if (c == 0) {
                    ol_raise_msg(&ol_type_ZeroDivisionError, OL_ERROR_TEXT("complex divide by zero"));
                }
                return ol_obj_new_complex(a / c, b / c);
            }
            if (c == 0) {
                return ol_obj_new_complex(b / d, -a / d);
            }
            {
                // In general the dividend is multiplied by the divisor's conjugate over its
                // squared size: for (1+2i) / (3+4i), r2 is 25 and the factor is 0.12 - 0.16i,
                // which gives 0.44 + 0.08i.
                ol_float_t r2 = c * c + d * d;
                complex_multiply(&a, &b, c / r2, -d / r2);
            }
            return ol_obj_new_complex(a, b);
        case OL_BINARY_OP_FLOOR_DIVIDE:
        case OL_BINARY_OP_INPLACE_FLOOR_DIVIDE:
            ol_raise_TypeError(OL_ERROR_TEXT("can't truncate-divide a complex number"));
        case OL_BINARY_OP_POWER:
        case OL_BINARY_OP_INPLACE_POWER: {
            ol_float_t r = std::sqrt(a * a + b * b);
            // Zero has no logarithm, so it is settled before the polar form is used: 0 to the
            // power 0 is 1, to a positive real power 0, and to a negative or non-real power an
            // error.
            if (r == 0) {
                if (d == 0 && c >= 0) {
                    return ol_obj_new_complex(c == 0 ? 1 : 0, b);
                }
                ol_raise_msg(&ol_type_ZeroDivisionError, OL_ERROR_TEXT("0.0 to a complex power"));
            }
            // Uses z**w = exp(w * ln z) with ln z = ln r + i*theta; the real part of the product
            // gives the magnitude and the imaginary part the angle. For 1j ** 2, r is 1 and theta
            // pi/2, so the magnitude is 1 and the angle pi, which gives -1 up to rounding.
            ol_float_t ln = std::log(r);
            ol_float_t theta = std::atan2(b, a);
            ol_float_t magnitude = std::exp(c * ln - theta * d);
            ol_float_t angle = d * ln + c * theta;
            return ol_obj_new_complex(magnitude * std::cos(angle), magnitude * std::sin(angle));
        }
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t complex_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    const ol_obj_complex_t *c = ol_obj_to_ptr<const ol_obj_complex_t>(lhs);
    return ol_obj_complex_binary_op(op, c->real, c->imag, rhs);
}

// Equality is marked irreflexive because a value with a NaN part is not equal to itself, so
// identity must not stand in for the comparison.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_complex, OL_QSTR_complex,
                         OL_TYPE_FLAG_EQ_IRREFLEXIVE | OL_TYPE_FLAG_EQ_ANY_TYPE,
                         make_new, complex_make_new,
                         print, complex_print,
                         unary_op, complex_unary_op,
                         binary_op, complex_binary_op,
                         attr, complex_attr);

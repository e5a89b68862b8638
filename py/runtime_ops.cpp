// The unary and binary operators: small-int and float fast paths, then the
// operand type's slot.
// FIXME: only the slice that constant folding needs; big-integer promotion,
// reflected operators, `in` and the method-name messages come with the full
// runtime operations.
#include <cmath>

#include "py/objint.h"
#include "py/runtime.h"

[[noreturn]] static void raise_unsupported(ol_obj_t lhs, ol_obj_t rhs) {
    ol_raise_TypeError_varg(OL_ERROR_TEXT("unsupported types for %q: '%q', '%q'"), (qstr)OL_QSTR_,
                            ol_obj_get_type_qstr(lhs), ol_obj_get_type_qstr(rhs));
}

[[noreturn]] static void raise_big_int() {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("integers beyond the small range are not supported yet"));
}

static ol_obj_t new_int(int64_t v) {
    if (!ol_small_int_fits(v)) {
        raise_big_int();
    }
    return ol_obj_new_small_int(static_cast<ol_int_t>(v));
}

ol_obj_t ol_unary_op(ol_unary_op_t op, ol_obj_t arg) {
    if (op == OL_UNARY_OP_NOT) {
        return ol_obj_new_bool(!ol_obj_is_true(arg));
    }
    if (ol_obj_is_small_int(arg)) {
        ol_int_t v = ol_obj_small_int_value(arg);
        switch (op) {
            case OL_UNARY_OP_POSITIVE:
            case OL_UNARY_OP_HASH:
            case OL_UNARY_OP_INT_MAYBE: return arg;
            case OL_UNARY_OP_NEGATIVE: return new_int(-static_cast<int64_t>(v));
            case OL_UNARY_OP_ABS: return new_int(v < 0 ? -static_cast<int64_t>(v) : v);
            case OL_UNARY_OP_INVERT: return ol_obj_new_small_int(~v);
            case OL_UNARY_OP_BOOL: return ol_obj_new_bool(v != 0);
            default: break;
        }
    }
    const ol_obj_type_t *type = ol_obj_get_type(arg);
    if (OL_TYPE_HAS_SLOT(type, unary_op)) {
        ol_obj_t r = OL_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (r != OL_OBJ_NULL) {
            return r;
        }
    }
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_const_true;
        case OL_UNARY_OP_INT_MAYBE:
        case OL_UNARY_OP_FLOAT_MAYBE:
        case OL_UNARY_OP_COMPLEX_MAYBE: return OL_OBJ_NULL;
        default:
            ol_raise_TypeError_varg(OL_ERROR_TEXT("unsupported type for %q: '%s'"), (qstr)OL_QSTR_,
                                    ol_obj_get_type_str(arg));
    }
}

static ol_obj_t small_int_binary_op(ol_binary_op_t op, ol_int_t a, ol_int_t b) {
    if (op >= OL_BINARY_OP_INPLACE_OR && op <= OL_BINARY_OP_INPLACE_POWER) {
        op = static_cast<ol_binary_op_t>(op + (OL_BINARY_OP_OR - OL_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case OL_BINARY_OP_LESS: return ol_obj_new_bool(a < b);
        case OL_BINARY_OP_MORE: return ol_obj_new_bool(a > b);
        case OL_BINARY_OP_EQUAL: return ol_obj_new_bool(a == b);
        case OL_BINARY_OP_LESS_EQUAL: return ol_obj_new_bool(a <= b);
        case OL_BINARY_OP_MORE_EQUAL: return ol_obj_new_bool(a >= b);
        case OL_BINARY_OP_NOT_EQUAL: return ol_obj_new_bool(a != b);
        case OL_BINARY_OP_OR: return ol_obj_new_small_int(a | b);
        case OL_BINARY_OP_XOR: return ol_obj_new_small_int(a ^ b);
        case OL_BINARY_OP_AND: return ol_obj_new_small_int(a & b);
        case OL_BINARY_OP_LSHIFT:
            if (b < 0) {
                ol_raise_ValueError(OL_ERROR_TEXT("negative shift count"));
            }
            if (b >= 32) {
                if (a == 0) {
                    return ol_obj_new_small_int(0);
                }
                raise_big_int();
            }
            return new_int(static_cast<int64_t>(a) * (int64_t(1) << b));
        case OL_BINARY_OP_RSHIFT:
            if (b < 0) {
                ol_raise_ValueError(OL_ERROR_TEXT("negative shift count"));
            }
            return ol_obj_new_small_int(a >> (b < 31 ? b : 31));
        case OL_BINARY_OP_ADD: return new_int(static_cast<int64_t>(a) + b);
        case OL_BINARY_OP_SUBTRACT: return new_int(static_cast<int64_t>(a) - b);
        case OL_BINARY_OP_MULTIPLY: return new_int(static_cast<int64_t>(a) * b);
        case OL_BINARY_OP_FLOOR_DIVIDE:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return new_int(ol_small_int_floor_divide(a, b));
        case OL_BINARY_OP_MODULO:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return ol_obj_new_small_int(ol_small_int_modulo(a, b));
        case OL_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return ol_obj_new_float(static_cast<ol_float_t>(a) / static_cast<ol_float_t>(b));
        case OL_BINARY_OP_POWER: {
            if (b < 0) {
                return OL_OBJ_NULL;  // the float operation
            }
            int64_t result = 1;
            int64_t base = a;
            while (b > 0) {
                if (b & 1) {
                    result *= base;
                    if (!ol_small_int_fits(result)) {
                        raise_big_int();
                    }
                }
                b >>= 1;
                if (b > 0) {
                    base *= base;
                    if (base > INT32_MAX || base < INT32_MIN) {
                        raise_big_int();
                    }
                }
            }
            return ol_obj_new_small_int(static_cast<ol_int_t>(result));
        }
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t float_binary_op(ol_binary_op_t op, ol_float_t a, ol_float_t b) {
    if (op >= OL_BINARY_OP_INPLACE_OR && op <= OL_BINARY_OP_INPLACE_POWER) {
        op = static_cast<ol_binary_op_t>(op + (OL_BINARY_OP_OR - OL_BINARY_OP_INPLACE_OR));
    }
    switch (op) {
        case OL_BINARY_OP_LESS: return ol_obj_new_bool(a < b);
        case OL_BINARY_OP_MORE: return ol_obj_new_bool(a > b);
        case OL_BINARY_OP_EQUAL: return ol_obj_new_bool(a == b);
        case OL_BINARY_OP_LESS_EQUAL: return ol_obj_new_bool(a <= b);
        case OL_BINARY_OP_MORE_EQUAL: return ol_obj_new_bool(a >= b);
        case OL_BINARY_OP_NOT_EQUAL: return ol_obj_new_bool(a != b);
        case OL_BINARY_OP_ADD: return ol_obj_new_float(a + b);
        case OL_BINARY_OP_SUBTRACT: return ol_obj_new_float(a - b);
        case OL_BINARY_OP_MULTIPLY: return ol_obj_new_float(a * b);
        case OL_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return ol_obj_new_float(a / b);
        case OL_BINARY_OP_POWER:
            if (a == 0 && b < 0) {
                ol_raise_ZeroDivisionError();
            }
            if (a < 0 && b != std::floor(b)) {
                return OL_OBJ_NULL;  // a complex result is not a float
            }
            return ol_obj_new_float(std::pow(a, b));
        default: return OL_OBJ_NULL;
    }
}

ol_obj_t ol_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    if (op == OL_BINARY_OP_IS) {
        return ol_obj_new_bool(lhs == rhs);
    }
    if (op == OL_BINARY_OP_EQUAL || op == OL_BINARY_OP_NOT_EQUAL) {
        return ol_obj_equal_not_equal(op, lhs, rhs);
    }
    ol_obj_t r = OL_OBJ_NULL;
    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs)) {
        r = small_int_binary_op(op, ol_obj_small_int_value(lhs), ol_obj_small_int_value(rhs));
    }
    ol_float_t a, b;
    if (r == OL_OBJ_NULL && (ol_obj_is_float(lhs) || ol_obj_is_float(rhs)) &&
        ol_obj_get_float_maybe(lhs, &a) && ol_obj_get_float_maybe(rhs, &b)) {
        r = float_binary_op(op, a, b);
    } else if (r == OL_OBJ_NULL && op == OL_BINARY_OP_POWER && ol_obj_is_small_int(lhs) &&
               ol_obj_is_small_int(rhs)) {
        r = float_binary_op(op, ol_obj_small_int_value(lhs), ol_obj_small_int_value(rhs));
    }
    if (r == OL_OBJ_NULL) {
        const ol_obj_type_t *type = ol_obj_get_type(lhs);
        if (OL_TYPE_HAS_SLOT(type, binary_op)) {
            r = OL_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
        }
    }
    if (r == OL_OBJ_NULL) {
        raise_unsupported(lhs, rhs);
    }
    return r;
}

// Arithmetic of floats and complex numbers as the integer and runtime
// operations reach it when an operand is a float or a complex.
#pragma once

#include "py/obj.h"

// Results, or null when the operation is unsupported for the operands.
ol_obj_t ol_obj_float_binary_op(ol_binary_op_t op, ol_float_t lhs, ol_obj_t rhs);
ol_obj_t ol_obj_complex_binary_op(ol_binary_op_t op, ol_float_t lhs_real, ol_float_t lhs_imag, ol_obj_t rhs);
ol_obj_t ol_obj_new_complex(ol_float_t real, ol_float_t imag);
// x becomes the floor quotient and y the modulo of x and y.
void ol_obj_float_divmod(ol_float_t *x, ol_float_t *y);

// The comparisons and + - * / of two floats, shared by the fast path and the
// general float operation; null for the other operators and for a zero
// divisor, which the general operation answers or raises.
inline ol_obj_t ol_obj_float_op_common(ol_binary_op_t op, ol_float_t x, ol_float_t y) {
    switch (op) {
        case OL_BINARY_OP_LESS: return ol_obj_new_bool(x < y);
        case OL_BINARY_OP_MORE: return ol_obj_new_bool(x > y);
        case OL_BINARY_OP_EQUAL: return ol_obj_new_bool(x == y);
        case OL_BINARY_OP_LESS_EQUAL: return ol_obj_new_bool(x <= y);
        case OL_BINARY_OP_MORE_EQUAL: return ol_obj_new_bool(x >= y);
        case OL_BINARY_OP_NOT_EQUAL: return ol_obj_new_bool(x != y);
        case OL_BINARY_OP_ADD:
        case OL_BINARY_OP_INPLACE_ADD: return ol_obj_new_float(x + y);
        case OL_BINARY_OP_SUBTRACT:
        case OL_BINARY_OP_INPLACE_SUBTRACT: return ol_obj_new_float(x - y);
        case OL_BINARY_OP_MULTIPLY:
        case OL_BINARY_OP_INPLACE_MULTIPLY: return ol_obj_new_float(x * y);
        case OL_BINARY_OP_TRUE_DIVIDE:
        case OL_BINARY_OP_INPLACE_TRUE_DIVIDE:
            if (y == 0) {
                return OL_OBJ_NULL;
            }
            return ol_obj_new_float(x / y);
        default: return OL_OBJ_NULL;
    }
}

// The common float operations without a type slot: arithmetic (true division
// by a non-zero value included) and comparisons of a float with a float or a
// small int, on either side. Null for any other operands or operators, and for
// a zero divisor: those take the general path, which answers or raises the same.
inline ol_obj_t ol_obj_float_binary_op_fast(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    ol_float_t x, y;
    if (ol_obj_is_float(lhs)) {
        x = ol_obj_float_get(lhs);
        if (ol_obj_is_float(rhs)) {
            y = ol_obj_float_get(rhs);
        } else if (ol_obj_is_small_int(rhs)) {
            y = static_cast<ol_float_t>(ol_obj_small_int_value(rhs));
        } else {
            return OL_OBJ_NULL;
        }
    } else if (ol_obj_is_small_int(lhs) && ol_obj_is_float(rhs)) {
        x = static_cast<ol_float_t>(ol_obj_small_int_value(lhs));
        y = ol_obj_float_get(rhs);
    } else {
        return OL_OBJ_NULL;
    }
    return ol_obj_float_op_common(op, x, y);
}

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

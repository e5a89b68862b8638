// False and True: immediate words that behave as the integers 0 and 1.
#include "py/argcheck.h"
#include "py/obj.h"
#include "py/print.h"
#include "py/runtime.h"

static void bool_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    bool value = self_in == ol_const_true;
    if (kind == PRINT_JSON) {
        ol_print_str(print, value ? "true" : "false");
    } else {
        ol_print_str(print, value ? "True" : "False");
    }
}

static ol_obj_t bool_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    ol_int_t value = self_in == ol_const_true;
    switch (op) {
        case OL_UNARY_OP_BOOL: return self_in;
        case OL_UNARY_OP_HASH:
        case OL_UNARY_OP_INT_MAYBE:
        case OL_UNARY_OP_POSITIVE:
        case OL_UNARY_OP_ABS: return ol_obj_new_small_int(value);
        case OL_UNARY_OP_NEGATIVE: return ol_obj_new_small_int(-value);
        case OL_UNARY_OP_INVERT: return ol_obj_new_small_int(~value);
        default: return OL_OBJ_NULL;
    }
}

// bool(x): the truth of x; bool() is False.
static ol_obj_t bool_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 1, false);
    return n_args == 0 ? ol_const_false : ol_obj_new_bool(ol_obj_is_true(args[0]));
}

// Arithmetic and comparisons treat False and True as the integers 0 and 1.
static ol_obj_t bool_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    // Between two booleans the bitwise operators stay boolean.
    if (ol_obj_is_bool(lhs) && ol_obj_is_bool(rhs)) {
        bool a = lhs == ol_const_true;
        bool b = rhs == ol_const_true;
        switch (op) {
            case OL_BINARY_OP_AND:
            case OL_BINARY_OP_INPLACE_AND: return ol_obj_new_bool(a && b);
            case OL_BINARY_OP_OR:
            case OL_BINARY_OP_INPLACE_OR: return ol_obj_new_bool(a || b);
            case OL_BINARY_OP_XOR:
            case OL_BINARY_OP_INPLACE_XOR: return ol_obj_new_bool(a != b);
            default: break;
        }
    }
    if (ol_obj_is_bool(lhs)) {
        lhs = ol_obj_new_small_int(lhs == ol_const_true);
    }
    if (ol_obj_is_bool(rhs)) {
        rhs = ol_obj_new_small_int(rhs == ol_const_true);
    }
    // A reflected form was asked because the other operand gave up; as ints
    // the plain form with the operands in their original order applies.
    if (op >= OL_BINARY_OP_REVERSE_OR && op <= OL_BINARY_OP_REVERSE_POWER) {
        return ol_binary_op(static_cast<ol_binary_op_t>(op - (OL_BINARY_OP_REVERSE_OR - OL_BINARY_OP_OR)), rhs, lhs);
    }
    return ol_binary_op(op, lhs, rhs);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_bool, OL_QSTR_bool, OL_TYPE_FLAG_EQ_ANY_TYPE | OL_TYPE_FLAG_JSON,
                         make_new, bool_make_new,
                         print, bool_print,
                         unary_op, bool_unary_op,
                         binary_op, bool_binary_op,
                         // bool is a subclass of int, for isinstance and int's methods.
                         parent, static_cast<const void *>(&ol_type_int));

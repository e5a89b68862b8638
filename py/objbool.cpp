// False and True: immediate words that behave as the integers 0 and 1.
#include "py/obj.h"
#include "py/print.h"

// Prints the two truth values and answers unary operators on them, telling them apart by comparing
// the word with ol_const_true.
static void bool_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    bool value = self_in == ol_const_true;
    if (kind == PRINT_JSON) {
        ol_print_str(print, value ? "true" : "false");
    } else {
        ol_print_str(print, value ? "True" : "False");
    }
}

// A truth test gives back the bool itself, while the arithmetic operators give plain integers:
// +True is 1, -True is -1, ~True is -2 and ~False is -1. The hash is that same 0 or 1.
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

OL_DEFINE_CONST_OBJ_TYPE(ol_type_bool, OL_QSTR_bool, OL_TYPE_FLAG_EQ_ANY_TYPE | OL_TYPE_FLAG_JSON,
                         print, bool_print,
                         unary_op, bool_unary_op,
                         // bool is a subclass of int, for isinstance and int's methods.
                         parent, static_cast<const void *>(&ol_type_int));

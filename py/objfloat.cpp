// The float type: single precision, held in the object word.
#include "py/obj.h"
#include "py/print.h"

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
        case OL_UNARY_OP_ABS: return ol_obj_new_float(f < 0 ? -f : f);
        default: return OL_OBJ_NULL;
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_float, OL_QSTR_float,
                         OL_TYPE_FLAG_EQ_IRREFLEXIVE | OL_TYPE_FLAG_EQ_ANY_TYPE | OL_TYPE_FLAG_JSON,
                         print, float_print,
                         unary_op, float_unary_op);

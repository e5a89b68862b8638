// The complex type: a heap record of two singles.
#include "py/obj.h"
#include "py/objfloat.h"
#include "py/print.h"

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

static void complex_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_complex_t *c = ol_obj_to_ptr<const ol_obj_complex_t>(self_in);
    if (c->real == 0 && !__builtin_signbit(c->real)) {
        ol_print_float(print, c->imag, 'g', 0, '\0', 0, 99);
        ol_print_str(print, "j");
    } else {
        ol_print_str(print, "(");
        ol_print_float(print, c->real, 'g', 0, '\0', 0, 99);
        ol_print_float(print, c->imag, 'g', PRINT_FLAG_PLUS, '\0', 0, 99);
        ol_print_str(print, "j)");
    }
}

// FIXME: complex arithmetic; until it exists every operation is unsupported.
ol_obj_t ol_obj_complex_binary_op(ol_binary_op_t, ol_float_t, ol_float_t, ol_obj_t) { return OL_OBJ_NULL; }

OL_DEFINE_CONST_OBJ_TYPE(ol_type_complex, OL_QSTR_complex,
                         OL_TYPE_FLAG_EQ_IRREFLEXIVE | OL_TYPE_FLAG_EQ_ANY_TYPE,
                         print, complex_print);

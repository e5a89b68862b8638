// The attribute-tuple type: prints as (name=value, ...) and loads field i as
// item i; iteration, indexing and comparison are the tuple's.
#include "py/objattrtuple.h"

#include "py/print.h"

// Finds the field names through the object's layout: the pointer to them lies directly behind the
// last item, so it is read from the address of items[len], and len must therefore equal the number
// of items laid out. Printing and attribute loads both walk names and items side by side, name i
// belonging to item i.
static const uint16_t *attrtuple_fields(const ol_obj_tuple_t *t) {
    return *reinterpret_cast<const uint16_t *const *>(&t->items[t->len]);
}

static void attrtuple_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t) {
    const ol_obj_tuple_t *o = ol_obj_to_ptr<const ol_obj_tuple_t>(o_in);
    const uint16_t *fields = attrtuple_fields(o);
    ol_print_str(print, "(");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ol_print_str(print, ", ");
        }
        ol_printf(print, "%q=", static_cast<qstr>(fields[i]));
        ol_obj_print_helper(print, o->items[i], PRINT_REPR);
    }
    ol_print_str(print, ")");
}

// Only loads are served. A non-null dest[0] marks some other request, and leaving dest untouched
// reports that nothing was done, as it also does for an unknown name.
static void attrtuple_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] != OL_OBJ_NULL) {
        return;
    }
    const ol_obj_tuple_t *self = ol_obj_to_ptr<const ol_obj_tuple_t>(self_in);
    const uint16_t *fields = attrtuple_fields(self);
    for (size_t i = 0; i < self->len; i++) {
        if (fields[i] == attr) {
            dest[0] = self->items[i];
            return;
        }
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_attrtuple, OL_QSTR_tuple, OL_TYPE_FLAG_NONE,
                         print, attrtuple_print,
                         unary_op, ol_obj_tuple_unary_op,
                         binary_op, ol_obj_tuple_binary_op,
                         attr, attrtuple_attr,
                         subscr, ol_obj_tuple_subscr,
                         getiter, ol_obj_tuple_getiter);

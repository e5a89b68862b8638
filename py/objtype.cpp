// The type of types and the root class object. Classes made at run time extend
// the type record with all twelve slots.
#include "py/obj.h"
#include "py/print.h"

static void type_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_type_t *self = ol_obj_to_ptr<const ol_obj_type_t>(self_in);
    ol_printf(print, "<class '%q'>", static_cast<qstr>(self->name));
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_type, OL_QSTR_type, OL_TYPE_FLAG_NONE,
                         print, type_print);

static void object_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<%s object at %p>", ol_obj_get_type_str(self_in), ol_obj_to_ptr(self_in));
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_object, OL_QSTR_object, OL_TYPE_FLAG_NONE,
                         print, object_print);

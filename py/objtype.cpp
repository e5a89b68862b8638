// The type of types and the root class object. Classes made at run time extend
// the type record with all twelve slots.
#include "py/obj.h"
#include "py/objdict.h"
#include "py/print.h"
#include "py/runtime.h"

static void type_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_type_t *self = ol_obj_to_ptr<const ol_obj_type_t>(self_in);
    ol_printf(print, "<class '%q'>", static_cast<qstr>(self->name));
}

// Calling a type makes an instance through its make_new slot; type(x) itself
// answers the type of x.
// FIXME: the class machinery brings type() with 3 arguments and __init__.
static ol_obj_t type_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_type_t *self = ol_obj_to_ptr<const ol_obj_type_t>(self_in);
    if (self == &ol_type_type) {
        if (n_args != 1 || n_kw != 0) {
            ol_raise_TypeError(OL_ERROR_TEXT("type takes 1 or 3 arguments"));
        }
        return ol_obj_from_ptr(ol_obj_get_type(args[0]));
    }
    if (!OL_TYPE_HAS_SLOT(self, make_new)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't create '%q' instances"), static_cast<qstr>(self->name));
    }
    return OL_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

// FIXME: loads from native types' own method tables only; classes made at run
// time bring their bases and stores.
static void type_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    const ol_obj_type_t *self = ol_obj_to_ptr<const ol_obj_type_t>(self_in);
    if (dest[0] != OL_OBJ_NULL) {
        return;
    }
    if (attr == OL_QSTR___name__) {
        dest[0] = ol_obj_new_qstr(self->name);
        return;
    }
    if (!OL_TYPE_HAS_SLOT(self, locals_dict)) {
        return;
    }
    ol_map_t *map = const_cast<ol_map_t *>(&OL_TYPE_GET_SLOT(self, locals_dict)->map);
    ol_map_elem_t *elem = ol_map_lookup(map, ol_obj_new_qstr(attr), OL_MAP_LOOKUP);
    if (elem != nullptr) {
        ol_convert_member_lookup(OL_OBJ_NULL, self, elem->value, dest);
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_type, OL_QSTR_type, OL_TYPE_FLAG_NONE,
                         print, type_print,
                         call, type_call,
                         attr, type_attr);

static void object_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<%s object at %p>", ol_obj_get_type_str(self_in), ol_obj_to_ptr(self_in));
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_object, OL_QSTR_object, OL_TYPE_FLAG_NONE,
                         print, object_print);

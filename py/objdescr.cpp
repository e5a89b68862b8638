// The descriptor records that attribute lookup recognises: staticmethod and
// classmethod wrappers and properties.
// FIXME: their Python constructors come with the class machinery.
#include "py/objfun.h"

OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ol_type_staticmethod, OL_QSTR_staticmethod, OL_TYPE_FLAG_NONE);
OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ol_type_classmethod, OL_QSTR_classmethod, OL_TYPE_FLAG_NONE);
OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ol_type_property, OL_QSTR_property, OL_TYPE_FLAG_NONE);

const ol_obj_t *ol_obj_property_get(ol_obj_t self_in, size_t *n_proxy) {
    // FIXME: native classes' property records with fewer proxies need their
    // count recorded; every record here has all three.
    *n_proxy = 3;
    return ol_obj_to_ptr<const ol_obj_property_t>(self_in)->proxy;
}

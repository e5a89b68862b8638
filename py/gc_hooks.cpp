// The collector's finaliser call: `__del__` found through the type's attr slot.
// (The extra roots it gathers are port obligations, py/port_obligations.h.)
#include "py/gc.h"

void gc_call_finaliser(ol_obj_t obj) {
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    if (!OL_TYPE_HAS_SLOT(type, attr)) {
        return;
    }
    // A load: dest[0] receives the attribute, or a function with dest[1] the
    // object it is to be called on.
    ol_obj_t dest[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
    OL_TYPE_GET_SLOT(type, attr)(obj, OL_QSTR___del__, dest);
    if (dest[0] == OL_OBJ_NULL) {
        return;
    }
    const ol_obj_type_t *fun_type = ol_obj_get_type(dest[0]);
    if (!OL_TYPE_HAS_SLOT(fun_type, call)) {
        return;
    }
    if (dest[1] != OL_OBJ_NULL) {
        OL_TYPE_GET_SLOT(fun_type, call)(dest[0], 1, 0, &dest[1]);
    } else {
        OL_TYPE_GET_SLOT(fun_type, call)(dest[0], 0, 0, nullptr);
    }
}

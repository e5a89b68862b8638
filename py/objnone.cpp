// None: an immediate word; prints null in JSON.
#include "py/obj.h"
#include "py/print.h"

static void none_print(const ol_print_t *print, ol_obj_t, ol_print_kind_t kind) {
    ol_print_str(print, kind == PRINT_JSON ? "null" : "None");
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_NoneType, OL_QSTR_NoneType, OL_TYPE_FLAG_JSON,
                         print, none_print);

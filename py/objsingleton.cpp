// Ellipsis and NotImplemented: constant records that print their name.
#include "py/obj.h"
#include "py/print.h"

// Prints each of the two singletons by the interned name stored in its record, so a single type
// and print function serve both; the type fills no slot but print.
static void singleton_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "%q", ol_obj_to_ptr<const ol_obj_singleton_t>(self_in)->name);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_singleton, OL_QSTR_, OL_TYPE_FLAG_NONE,
                         print, singleton_print);

constexpr ol_obj_singleton_t ol_const_ellipsis_obj = {{&ol_type_singleton}, OL_QSTR_Ellipsis};
constexpr ol_obj_singleton_t ol_const_notimplemented_obj = {{&ol_type_singleton}, OL_QSTR_NotImplemented};

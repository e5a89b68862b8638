// Printing and lookup of enumeration members.
#include "shared-bindings/util/enum.h"

#include "py/print.h"

// Prints a member from its type's name and its own, and finds one by a linear scan of a class's
// locals.
void vl_enum_print_in(const ol_print_t *print, qstr module, ol_obj_t member) {
    const vl_enum_obj_t *e = ol_obj_to_ptr<const vl_enum_obj_t>(member);
    ol_printf(print, "%q.%q.%q", module, static_cast<qstr>(ol_obj_get_type(member)->name), static_cast<qstr>(e->name));
}

ol_obj_t vl_enum_find(const ol_obj_dict_t *locals, int value) {
    const ol_map_t &map = locals->map;
    for (size_t i = 0; i < map.used; i++) {
        const ol_rom_map_elem_t &e = map.rom_table[i];
        // Object entries are read as members without a further check, so the locals must hold no
        // other objects.
        if (ol_obj_is_obj(e.value.word)) {
            const vl_enum_obj_t *m = static_cast<const vl_enum_obj_t *>(e.value.ptr);
            if (m->value == value) {
                return e.value.word;
            }
        }
    }
    return ol_const_none;
}

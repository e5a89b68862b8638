// help(): the welcome text, the sorted table of built-in modules in four
// columns, or an object's type and the entries of its dictionary.
#include <cstring>

#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/version.h"

namespace {

constexpr size_t MODULE_COLUMNS = 4;
// Counted in characters; a longer name pushes the next one to a later multiple of this width.
constexpr size_t MODULE_COLUMN_WIDTH = 18;
// Both module maps together; they are constant tables of a few dozen names.
constexpr size_t MODULES_MAX = 128;

// Appends from index n and returns the new count, so a second call continues where the first
// stopped. Names beyond MODULES_MAX are left out. The keys must be interned strings, as their
// numbers are read without a type check.
size_t collect_module_names(const ol_map_t *map, qstr *names, size_t n) {
    for (size_t i = 0; i < map->alloc && n < MODULES_MAX; i++) {
        if (ol_map_slot_is_filled(map, i)) {
            names[n++] = ol_obj_qstr_value(map->table[i].key);
        }
    }
    return n;
}

void print_modules() {
    const ol_print_t *out = &ol_sys_stdout_print;
    // The names are gathered and sorted in this stack array, which holds only string numbers, so
    // listing modules needs no heap list.
    qstr names[MODULES_MAX];
    size_t n = collect_module_names(&ol_builtin_module_map, names, 0);
    n = collect_module_names(&ol_builtin_extensible_module_map, names, n);
    // Insertion sort by text: the table is short.
    for (size_t i = 1; i < n; i++) {
        qstr q = names[i];
        size_t j = i;
        for (; j > 0 && std::strcmp(qstr_str(names[j - 1]), qstr_str(q)) > 0; j--) {
            names[j] = names[j - 1];
        }
        names[j] = q;
    }
    // Rounds up, so that the names read down the columns: 10 names give (10 + 3) / 4 = 3 rows, and
    // row 0 shows names 0, 3, 6 and 9. With no names there are no rows, and the step below is
    // never zero.
    size_t rows = (n + MODULE_COLUMNS - 1) / MODULE_COLUMNS;
    for (size_t row = 0; row < rows; row++) {
        size_t column = 0;
        for (size_t i = row; i < n; i += rows) {
            // After a 5-character name the stop is 18. After one of exactly 18 it is 36, because
            // the division has already moved on, so two names never touch.
            if (column > 0) {
                // Pad to the next column stop, by at least one space.
                size_t stop = (column / MODULE_COLUMN_WIDTH + 1) * MODULE_COLUMN_WIDTH;
                for (; column < stop; column++) {
                    ol_print_str(out, " ");
                }
            }
            const char *name = qstr_str(names[i]);
            ol_print_str(out, name);
            column += std::strlen(name);
        }
        ol_print_str(out, "\n");
    }
    ol_print_str(&ol_plat_print, "Plus any modules on the filesystem\r\n");
}

void print_entries(const ol_map_t *map) {
    const ol_print_t *out = &ol_sys_stdout_print;
    for (size_t i = 0; i < map->alloc; i++) {
        if (ol_map_slot_is_filled(map, i)) {
            ol_print_str(out, "  ");
            // PRINT_STR shows strings as plain text, without quotes.
            ol_obj_print_helper(out, map->table[i].key, PRINT_STR);
            ol_print_str(out, " -- ");
            ol_obj_print_helper(out, map->table[i].value, PRINT_STR);
            ol_print_str(out, "\n");
        }
    }
}

void print_object(ol_obj_t obj) {
    const ol_print_t *out = &ol_sys_stdout_print;
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    ol_print_str(out, "object ");
    ol_obj_print_helper(out, obj, PRINT_STR);
    ol_printf(out, " is of type %q\r\n", static_cast<qstr>(type->name));
    const ol_obj_dict_t *dict = nullptr;
    // A module keeps its names in its own globals, so those are listed instead of the dictionary
    // of the module type.
    if (type == &ol_type_module) {
        dict = ol_obj_to_ptr<ol_obj_module_t>(obj)->globals;
    } else {
        // A class lists its own dictionary, anything else its type's.
        const ol_obj_type_t *owner = type == &ol_type_type ? ol_obj_to_ptr<ol_obj_type_t>(obj) : type;
        // A type may have no locals_dict, so the slot is tested before it is read; dict then stays
        // null and only the heading line appears. Entries of base classes are not followed.
        if (OL_TYPE_HAS_SLOT(owner, locals_dict)) {
            dict = OL_TYPE_GET_SLOT(owner, locals_dict);
        }
    }
    if (dict != nullptr) {
        print_entries(&dict->map);
    }
}

bool is_text(ol_obj_t o, const char *text) {
    if (!ol_obj_is_str(o)) {
        return false;
    }
    size_t len;
    const byte *data = ol_obj_str_get_data(o, &len);
    // Compares bytes, so the string need not be interned. The length test comes first and keeps
    // memcmp within both texts.
    return len == std::strlen(text) && std::memcmp(data, text, len) == 0;
}

ol_obj_t builtin_help(size_t n_args, const ol_obj_t *args) {
    if (n_args == 0) {
        ol_printf(&ol_sys_stdout_print,
                  "Welcome to Halvane Velmora %s!\r\n\r\n"
                  "Visit " VELMORA_WEB_SITE " to learn more.\r\n\r\n"
                  "To list built-in modules type `help(\"modules\")`.\r\n",
                  VELMORA_VERSION_STRING);
    } else if (is_text(args[0], "modules")) {
        print_modules();
    } else {
        print_object(args[0]);
    }
    return ol_const_none;
}

}  // namespace

// The argument is optional, which is why args[0] is read only after n_args is known not to be
// zero.
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_help_obj, 0, 1, builtin_help);

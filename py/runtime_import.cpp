// The interpreter's import entry points: import statements call __import__
// (an override stored into builtins wins), `from m import x` falls back to
// importing a submodule of a package, and `import *` copies public names.
#include <cstring>

#include "py/builtin.h"
#include "py/import.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/state.h"

// Builds the five positional arguments of __import__ (name, globals, locals as None, fromlist,
// level) and hands them to the override if there is one. A missing override dictionary, or one
// without __import__, leads to the default import.
ol_obj_t ol_import_name(qstr name, ol_obj_t fromlist, ol_obj_t level) {
    ol_obj_t args[5] = {ol_obj_new_qstr(name), ol_obj_from_ptr(ol_globals_get()), ol_const_none, fromlist, level};
    ol_obj_dict_t *override = OL_STATE_VM(ol_module_builtins_override_dict);
    if (override != nullptr) {
        ol_map_elem_t *elem = ol_map_lookup(&override->map, ol_obj_new_qstr(OL_QSTR___import__), OL_MAP_LOOKUP);
        if (elem != nullptr) {
            return ol_call_function_n_kw(elem->value, 5, 0, args);
        }
    }
    return ol_builtin___import___default(5, args);
}

ol_obj_t ol_import_from(ol_obj_t module, qstr name) {
    ol_obj_t dest[2];
    ol_load_method_maybe(module, name, dest);
    // A set dest[1] means the lookup found a method, which needs its self joined to it before it
    // can be stored under a name.
    if (dest[1] != OL_OBJ_NULL) {
        return ol_obj_new_bound_meth(dest[0], dest[1]);
    }
    if (dest[0] != OL_OBJ_NULL) {
        return dest[0];
    }
    // A package: import the submodule <package>.<name>.
    ol_obj_t path[2];
    ol_load_method_maybe(module, OL_QSTR___path__, path);
    ol_obj_t pkg_name[2];
    ol_load_method_maybe(module, OL_QSTR___name__, pkg_name);
    // Only a module with __path__ and a string __name__ can have submodules to try; for others the
    // name is simply missing.
    if (path[0] == OL_OBJ_NULL || pkg_name[0] == OL_OBJ_NULL || !ol_obj_is_str(pkg_name[0])) {
        ol_raise_msg_varg(&ol_type_ImportError, OL_ERROR_TEXT("can't import name %q"), name);
    }
    size_t pkg_len, name_len;
    const byte *pkg = ol_obj_str_get_data(pkg_name[0], &pkg_len);
    const byte *sub = qstr_data(name, &name_len);
    // For package "pkg" and name "sub" this is 3 + 1 + 3 = 7 bytes. No terminator is added, since
    // interning takes the length.
    size_t len = pkg_len + 1 + name_len;
    char *buf = static_cast<char *>(ol_pystack_alloc(len));
    std::memcpy(buf, pkg, pkg_len);
    buf[pkg_len] = '.';
    std::memcpy(buf + pkg_len + 1, sub, name_len);
    qstr full = qstr_from_strn(buf, len);
    ol_pystack_free(buf);
    // The true fromlist asks for the submodule itself rather than the top-level package, and level
    // 0 makes the import absolute, as the name is already complete.
    return ol_import_name(full, ol_const_true, ol_obj_new_small_int(0));
}

void ol_import_all(ol_obj_t module) {
    if (!ol_obj_is_type(module, &ol_type_module)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_module),
                                static_cast<qstr>(OL_QSTR_module), ol_obj_get_type_qstr(module));
    }
    ol_map_t *map = &ol_obj_to_ptr<ol_obj_module_t>(module)->globals->map;
    // The walk covers the table's capacity, so unused slots have to be skipped.
    for (size_t i = 0; i < map->alloc; i++) {
        if (!ol_map_slot_is_filled(map, i)) {
            continue;
        }
        ol_obj_t key = map->table[i].key;
        if (!ol_obj_is_qstr(key)) {
            continue;
        }
        qstr q = ol_obj_qstr_value(key);
        size_t len;
        const byte *text = qstr_data(q, &len);
        // The length test comes first so that text[0] is not read for an empty name. A name such
        // as "_x" is left out, while "x" is stored in the current namespace.
        if (len == 0 || text[0] != '_') {
            ol_store_name(q, map->table[i].value);
        }
    }
}

// The module type: printing, attribute access through the globals dict, the
// module-level __getattr__ hook, and the stores that constant modules route
// to the builtins override dict or to state slots (sys.path).
#include "py/objmodule.h"

#include "py/misc.h"
#include "py/objdict.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"

// Implements attribute access on modules over a globals dict, with fallbacks for constant modules
// whose dict cannot be written. module_attr receives each access and uses dest[0] to tell a load
// from a store or delete. Loads try the globals first and the special cases after; stores go to
// the globals, to the builtins override dict or to the state slots of sys. A handled store clears
// dest[0], and a load that finds nothing leaves it null. ol_obj_new_module creates the writable
// modules and registers them among the loaded ones.
static ol_map_elem_t *globals_lookup(const ol_obj_module_t *self, qstr name) {
    return ol_map_lookup(&self->globals->map, ol_obj_new_qstr(name), OL_MAP_LOOKUP);
}

static void module_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_module_t *self = ol_obj_to_ptr<const ol_obj_module_t>(self_in);
    ol_map_elem_t *name = globals_lookup(self, OL_QSTR___name__);
    // A module without __name__ still prints, with a fixed interned string in its place. With both
    // entries present the output looks like <module 'os' from 'os.py'>.
    ol_obj_t name_obj = name != nullptr ? name->value : ol_obj_new_qstr(OL_QSTR_);
    ol_print_str(print, "<module '");
    ol_obj_print_helper(print, name_obj, PRINT_STR);
    ol_map_elem_t *file = globals_lookup(self, OL_QSTR___file__);
    if (file != nullptr) {
        ol_print_str(print, "' from '");
        ol_obj_print_helper(print, file->value, PRINT_STR);
    }
    ol_print_str(print, "'>");
}

static void module_load_attr(ol_obj_module_t *self, qstr attr, ol_obj_t *dest) {
    ol_map_elem_t *elem = globals_lookup(self, attr);
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    // Checked after the globals, so an entry of that name in the module takes precedence over the
    // dict itself.
    if (attr == OL_QSTR___dict__) {
        dest[0] = ol_obj_from_ptr(self->globals);
        return;
    }
    // The hook runs only for names missing from the globals. A request for __getattr__ itself
    // skips this step, since the lookup above has already failed for that name.
    if (attr != OL_QSTR___getattr__) {
        ol_map_elem_t *hook = globals_lookup(self, OL_QSTR___getattr__);
        if (hook != nullptr) {
            dest[0] = ol_call_function_1(hook->value, ol_obj_new_qstr(attr));
            return;
        }
    }
    if (self == &ol_module_sys) {
        ol_module_sys_attr(attr, dest);
    }
}

static void module_store_attr(ol_obj_module_t *self, qstr attr, ol_obj_t *dest) {
    ol_obj_t key = ol_obj_new_qstr(attr);
    ol_obj_t value = dest[1];
    // A writable dict takes the change directly. dest[0] is cleared only after the dict call
    // returns, so an exception raised there does not report success.
    if (!self->globals->map.is_fixed) {
        if (value == OL_OBJ_NULL) {
            ol_obj_dict_delete(ol_obj_from_ptr(self->globals), key);
        } else {
            ol_obj_dict_store(ol_obj_from_ptr(self->globals), key, value);
        }
        dest[0] = OL_OBJ_NULL;
        return;
    }
    if (self == &ol_module_builtins) {
        // The override dict is created at the first change to builtins and kept in the VM state,
        // because the module's own map is constant.
        if (OL_STATE_VM(ol_module_builtins_override_dict) == nullptr) {
            OL_STATE_VM(ol_module_builtins_override_dict) = ol_obj_to_ptr<ol_obj_dict_t>(ol_obj_new_dict(1));
        }
        ol_obj_t override = ol_obj_from_ptr(OL_STATE_VM(ol_module_builtins_override_dict));
        if (value == OL_OBJ_NULL) {
            ol_obj_dict_delete(override, key);
        } else {
            ol_obj_dict_store(override, key, value);
        }
        dest[0] = OL_OBJ_NULL;
    } else if (self == &ol_module_sys) {
        ol_module_sys_attr(attr, dest);
    }
}

static void module_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    ol_obj_module_t *self = ol_obj_to_ptr<ol_obj_module_t>(self_in);
    // On entry dest[0] is null for a load. Otherwise dest[1] holds the value to store, or null to
    // delete.
    if (dest[0] == OL_OBJ_NULL) {
        module_load_attr(self, attr, dest);
    } else {
        module_store_attr(self, attr, dest);
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_module, OL_QSTR_module, OL_TYPE_FLAG_NONE,
                         print, module_print,
                         attr, module_attr);

void ol_module_generic_attr(qstr attr, ol_obj_t *dest, const uint16_t *keys, ol_obj_t *values) {
    // The list ends at 0, so 0 cannot serve as an attribute key. A delete writes null into the
    // slot, and a later load then returns that null, just as for a missing attribute.
    for (size_t i = 0; keys[i] != 0; i++) {
        if (keys[i] != attr) {
            continue;
        }
        if (dest[0] == OL_OBJ_NULL) {
            dest[0] = values[i];
        } else {
            values[i] = dest[1];
            dest[0] = OL_OBJ_NULL;
        }
        return;
    }
}

ol_obj_module_t *ol_obj_new_module(qstr name) {
    ol_obj_t key = ol_obj_new_qstr(name);
    ol_map_elem_t *elem = ol_map_lookup(&OL_STATE_VM(ol_loaded_modules_dict).map, key, OL_MAP_LOOKUP);
    // A name that is already registered returns the existing module, with its globals untouched.
    if (elem != nullptr) {
        return ol_obj_to_ptr<ol_obj_module_t>(elem->value);
    }
    // Everything is allocated before the entry is made, so a failed
    // allocation leaves sys.modules as it was.
    ol_module_context_t *context = static_cast<ol_module_context_t *>(m_malloc0(sizeof(ol_module_context_t)));
    context->module.base.type = &ol_type_module;
    ol_obj_t globals = ol_obj_new_dict(1);
    context->module.globals = ol_obj_to_ptr<ol_obj_dict_t>(globals);
    // __name__ holds the same interned string that serves as the key in sys.modules, so the two
    // agree from the start.
    ol_obj_dict_store(globals, ol_obj_new_qstr(OL_QSTR___name__), key);
    ol_obj_dict_store(ol_obj_from_ptr(&OL_STATE_VM(ol_loaded_modules_dict)), key, ol_obj_from_ptr(&context->module));
    return &context->module;
}

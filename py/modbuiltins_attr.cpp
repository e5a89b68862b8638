// The built-ins that look at namespaces and attributes: getattr, setattr,
// hasattr, delattr, dir, globals, locals, callable, id, isinstance and
// issubclass.
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"

// Attribute names are interned first, so that the lookups compare numbers.
static qstr attr_name(ol_obj_t name) {
    // A name that is already interned gives its number at once, without touching its text.
    if (ol_obj_is_qstr(name)) {
        return ol_obj_qstr_value(name);
    }
    // Any other type must be turned away here, because the code below reads the object as string
    // data.
    if (!ol_obj_is_str(name)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), OL_QSTR_name, OL_QSTR_str,
                                ol_obj_get_type_qstr(name));
    }
    size_t len;
    const byte *data = ol_obj_str_get_data(name, &len);
    return qstr_from_strn(reinterpret_cast<const char *>(data), len);
}

// The load fills a pair: dest[0] is the value found, and dest[1] the object to pass as self, or
// null when there is none. Without a default a missing attribute is left to ol_load_method to
// report; with one, a null dest[0] selects args[2].
static ol_obj_t builtin_getattr(size_t n_args, const ol_obj_t *args) {
    qstr attr = attr_name(args[1]);
    ol_obj_t dest[2];
    if (n_args == 2) {
        ol_load_method(args[0], attr, dest);
    } else {
        ol_load_method_protected(args[0], attr, dest, false);
        if (dest[0] == OL_OBJ_NULL) {
            return args[2];
        }
    }
    // A method found with its self becomes a bound method object, since the caller gets one value
    // and not the pair. A plain value is returned as it is, with no new object.
    return dest[1] == OL_OBJ_NULL ? dest[0] : ol_obj_new_bound_meth(dest[0], dest[1]);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_getattr_obj, 2, 3, builtin_getattr);

static ol_obj_t builtin_setattr(ol_obj_t obj, ol_obj_t name, ol_obj_t value) {
    ol_store_attr(obj, attr_name(name), value);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(ol_builtin_setattr_obj, builtin_setattr);

static ol_obj_t builtin_delattr(ol_obj_t obj, ol_obj_t name) {
    // A null value asks the store to delete, so setattr and delattr share one path.
    ol_store_attr(obj, attr_name(name), OL_OBJ_NULL);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_builtin_delattr_obj, builtin_delattr);

static ol_obj_t builtin_hasattr(ol_obj_t obj, ol_obj_t name) {
    ol_obj_t dest[2];
    // The attribute is really loaded, as in getattr with a default; only whether dest[0] was
    // filled matters, and the value is dropped.
    ol_load_method_protected(obj, attr_name(name), dest, false);
    return ol_obj_new_bool(dest[0] != OL_OBJ_NULL);
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_builtin_hasattr_obj, builtin_hasattr);

// The result wraps the pointer from ol_globals_get itself; no copy is made here. locals below does
// the same.
static ol_obj_t builtin_globals() { return ol_obj_from_ptr(ol_globals_get()); }
OL_DEFINE_CONST_FUN_OBJ_0(ol_builtin_globals_obj, builtin_globals);

static ol_obj_t builtin_locals() { return ol_obj_from_ptr(ol_locals_get()); }
OL_DEFINE_CONST_FUN_OBJ_0(ol_builtin_locals_obj, builtin_locals);

// dir(): the current locals' keys in table order. dir(obj): every interned
// string, in number order, that obj answers as an attribute; a __dir__ method
// (interned string 2) answers instead.
static ol_obj_t builtin_dir(size_t n_args, const ol_obj_t *args) {
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    if (n_args == 0) {
        ol_map_t *map = &ol_locals_get()->map;
        // The loop runs over all allocated slots, not the number of entries, because a table can
        // have empty slots between filled ones.
        for (size_t i = 0; i < map->alloc; i++) {
            if (ol_map_slot_is_filled(map, i)) {
                ol_obj_list_append(list, map->table[i].key);
            }
        }
        return list;
    }
    const qstr_pool_t *last = OL_STATE_VM(last_pool);
    // Strings are numbered across the pools: with 300 in earlier pools and 20 in the last, the
    // numbers run from 0 to 319. The bound is read once, so strings interned during the loop are
    // not visited.
    size_t n_qstr = last->total_prev_len + last->len;
    // Starting at __dir__ makes it the first name tried, so the list is still empty if the
    // object's own method takes over.
    for (size_t q = OL_QSTR___dir__; q < n_qstr; q++) {
        ol_obj_t dest[2];
        ol_load_method_protected(args[0], static_cast<qstr>(q), dest, true);
        if (dest[0] == OL_OBJ_NULL) {
            continue;
        }
        // The method is called only when it came with a self. A __dir__ found without one is
        // listed like any other name.
        if (q == OL_QSTR___dir__ && dest[1] != OL_OBJ_NULL) {
            return ol_call_method_n_kw(0, 0, dest);
        }
        ol_obj_list_append(list, ol_obj_new_qstr(static_cast<qstr>(q)));
    }
    return list;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_dir_obj, 0, 1, builtin_dir);

static ol_obj_t builtin_callable(ol_obj_t obj) { return ol_obj_new_bool(ol_obj_is_callable(obj)); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_callable_obj, builtin_callable);

// ol_obj_id already takes one object and returns one, so it is wrapped directly.
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_id_obj, ol_obj_id);

// Whatever is cast to ol_obj_type_t in the checks below must pass this test first, apart from the
// result of ol_obj_get_type.
static bool is_type(ol_obj_t o) { return ol_obj_is_obj(o) && ol_obj_is_type(o, &ol_type_type); }

// Run-time classes are walked through their bases by ol_obj_is_subclass_fast.
static ol_obj_t subclass_check(const ol_obj_type_t *cls, ol_obj_t classinfo) {
    size_t len;
    ol_obj_t *items;
    if (is_type(classinfo)) {
        len = 1;
        // A single class is treated as a sequence of one by pointing at the parameter, which lives
        // until the function returns.
        items = &classinfo;
    } else if (!ol_obj_is_type(classinfo, &ol_type_tuple) || !ol_obj_tuple_or_list_items(classinfo, &len, &items)) {
        ol_raise_TypeError(OL_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
    }
    // Items are checked only as they are reached: (object, 5) gives True before 5 is looked at,
    // while (5, object) raises. A nested tuple raises too, and an empty one gives False.
    for (size_t i = 0; i < len; i++) {
        if (!is_type(items[i])) {
            ol_raise_TypeError(OL_ERROR_TEXT("issubclass() arg 2 must be a class or a tuple of classes"));
        }
        const ol_obj_type_t *entry = ol_obj_to_ptr<const ol_obj_type_t>(items[i]);
        // object matches every class without a walk through the bases.
        if (entry == &ol_type_object || ol_obj_is_subclass_fast(cls, entry)) {
            return ol_const_true;
        }
    }
    return ol_const_false;
}

static ol_obj_t builtin_issubclass(ol_obj_t cls, ol_obj_t classinfo) {
    if (!is_type(cls)) {
        ol_raise_TypeError(OL_ERROR_TEXT("issubclass() arg 1 must be a class"));
    }
    return subclass_check(ol_obj_to_ptr<const ol_obj_type_t>(cls), classinfo);
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_builtin_issubclass_obj, builtin_issubclass);

static ol_obj_t builtin_isinstance(ol_obj_t obj, ol_obj_t classinfo) {
    // The type of obj is a class by construction, so the argument check of issubclass is not
    // needed.
    return subclass_check(ol_obj_get_type(obj), classinfo);
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_builtin_isinstance_obj, builtin_isinstance);

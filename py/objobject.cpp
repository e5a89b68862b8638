// The root class `object`: bare instances, and the __init__, __new__,
// __setattr__ and __delattr__ that work directly on an instance's members, for
// classes that override those methods and still need the plain behaviour.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"

// Supplies the behaviour every class can fall back on. Calling object itself yields a record with
// nothing but a type pointer, while __new__ builds an instance of a run-time class. __setattr__
// and __delattr__ both go through user_members, which checks the object, interns the name and
// hands back the member map for a single lookup. As they work on that map directly, a class's own
// override can call them without being entered again.
static ol_obj_t object_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *) {
    ol_arg_check_num(n_args, n_kw, 0, 0, false);
    return ol_obj_from_ptr(ol_obj_malloc_helper(sizeof(ol_obj_base_t), type));
}

static void object_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<%s object at %p>", ol_obj_get_type_str(self_in), ol_obj_to_ptr(self_in));
}

// Takes self alone and does nothing, which gives a chain of super().__init__() calls a place to
// end.
static ol_obj_t object___init__(ol_obj_t) { return ol_const_none; }
OL_DEFINE_CONST_FUN_OBJ_1(object___init___obj, object___init__);

// Only creates the instance; __init__ is not called from here.
static ol_obj_t object___new__(ol_obj_t cls) {
    // The type test has to come first, because the second test reads cls as a type record.
    if (!ol_obj_is_type(cls, &ol_type_type) || !ol_obj_is_instance_type(ol_obj_to_ptr<const ol_obj_type_t>(cls))) {
        ol_raise_TypeError(OL_ERROR_TEXT("__new__ arg must be a user-type"));
    }
    const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_type_t>(cls);
    const ol_obj_type_t *native = nullptr;
    // A null native tells ol_obj_new_instance that the class has no native base to provide for.
    if (instance_count_native_bases(type, &native) == 0) {
        native = nullptr;
    }
    return ol_obj_from_ptr(ol_obj_new_instance(type, native));
}
OL_DEFINE_CONST_FUN_OBJ_1(object___new___fun_obj, object___new__);
// Wrapped as a static method so that cls arrives as an ordinary argument, as in
// object.__new__(cls), with no self bound in front.
constexpr ol_rom_obj_static_class_method_t object___new___obj = {{&ol_type_staticmethod},
                                                                 OL_ROM_PTR(&object___new___fun_obj)};

// The members of an instance of a run-time class, and the name as an
// interned-string key.
static ol_map_t *user_members(ol_obj_t obj, ol_obj_t name, ol_obj_t *key) {
    // Only instances of run-time classes have a members map. Without this test the cast at the end
    // would treat some other object's memory as a map.
    if (!ol_obj_is_obj(obj) || !ol_obj_is_instance_type(ol_obj_get_type(obj))) {
        ol_raise_TypeError(OL_ERROR_TEXT("arg must be user-type"));
    }
    if (!ol_obj_is_str(name)) {
        ol_raise_TypeError(nullptr);
    }
    size_t len;
    const byte *data = ol_obj_str_get_data(name, &len);
    *key = ol_obj_new_qstr(qstr_from_strn(reinterpret_cast<const char *>(data), len));
    return &ol_obj_to_ptr<ol_obj_instance_t>(obj)->members;
}

static ol_obj_t object___setattr__(ol_obj_t self, ol_obj_t name, ol_obj_t value) {
    ol_obj_t key;
    ol_map_t *members = user_members(self, name, &key);
    // The lookup returns the entry whether it was found or just added, so one assignment both
    // creates and overwrites.
    ol_map_lookup(members, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(object___setattr___obj, object___setattr__);

static ol_obj_t object___delattr__(ol_obj_t self, ol_obj_t name) {
    ol_obj_t key;
    ol_map_t *members = user_members(self, name, &key);
    ol_map_elem_t *elem = ol_map_lookup(members, key, OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        ol_raise_AttributeError(OL_ERROR_TEXT("no such attribute"));
    }
    // The entry handed back for a removed key can still hold the old value; clearing it drops that
    // reference.
    elem->value = OL_OBJ_NULL;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(object___delattr___obj, object___delattr__);

constexpr ol_rom_map_elem_t object_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___init__), OL_ROM_PTR(&object___init___obj)},
    {OL_ROM_QSTR(OL_QSTR___new__), OL_ROM_PTR(&object___new___obj)},
    {OL_ROM_QSTR(OL_QSTR___setattr__), OL_ROM_PTR(&object___setattr___obj)},
    {OL_ROM_QSTR(OL_QSTR___delattr__), OL_ROM_PTR(&object___delattr___obj)},
};
OL_DEFINE_CONST_DICT(object_locals_dict, object_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_object, OL_QSTR_object, OL_TYPE_FLAG_NONE,
                         make_new, object_make_new,
                         print, object_print,
                         locals_dict, &object_locals_dict);

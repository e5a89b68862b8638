// The descriptor records that attribute lookup recognises: staticmethod and
// classmethod wrappers and properties, with their Python constructors and the
// getter/setter/deleter methods that copy a property with one function changed.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Builds both wrapper kinds: the two types below name this as their make_new, so the type argument
// alone tells a staticmethod from a classmethod. It takes exactly one positional argument and no
// keywords, and stores that object as it is, without checking that it can be called.
static ol_obj_t static_class_method_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw,
                                             const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 1, 1, false);
    ol_obj_static_class_method_t *o =
        static_cast<ol_obj_static_class_method_t *>(ol_obj_malloc_helper(sizeof(ol_obj_static_class_method_t), type));
    o->fun = args[0];
    return ol_obj_from_ptr(o);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_staticmethod, OL_QSTR_staticmethod, OL_TYPE_FLAG_NONE,
                         make_new, static_class_method_make_new);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_classmethod, OL_QSTR_classmethod, OL_TYPE_FLAG_NONE,
                         make_new, static_class_method_make_new);

// Copies the three functions out of proxy in the order getter, setter, deleter, so callers may
// pass an array on their own stack.
static ol_obj_t new_property(const ol_obj_t *proxy) {
    ol_obj_property_t *o =
        static_cast<ol_obj_property_t *>(ol_obj_malloc_helper(sizeof(ol_obj_property_t), &ol_type_property));
    for (size_t i = 0; i < 3; i++) {
        o->proxy[i] = proxy[i];
    }
    return ol_obj_from_ptr(o);
}

// property(fget=None, fset=None, fdel=None, doc=None): the functions by
// position only; doc is accepted and dropped, as docstrings are.
static ol_obj_t property_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // The order of this table fixes the order of vals. The first three entries have a null name,
    // so no keyword can match them, and an omitted function becomes None.
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTRnull, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTRnull, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTRnull, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_doc, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[4];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    ol_obj_t proxy[3] = {vals[0].u_obj, vals[1].u_obj, vals[2].u_obj};
    return new_property(proxy);
}

// Returns a new property and leaves self_in as it was, so a name still bound to the old one keeps
// its behaviour. For a property holding (f, None, None), which = 1 and fun = g give (f, g, None).
static ol_obj_t property_with(ol_obj_t self_in, size_t which, ol_obj_t fun) {
    ol_obj_t proxy[3];
    size_t n_proxy;
    const ol_obj_t *old = ol_obj_property_get(self_in, &n_proxy);
    for (size_t i = 0; i < 3; i++) {
        // Slots past n_proxy are filled with None, so old is not read beyond the count it came
        // with.
        proxy[i] = i < n_proxy ? old[i] : ol_const_none;
    }
    proxy[which] = fun;
    return new_property(proxy);
}

// The index passed here must match the order in proxy: 0 getter, 1 setter, 2 deleter.
static ol_obj_t property_getter(ol_obj_t self_in, ol_obj_t fun) { return property_with(self_in, 0, fun); }
OL_DEFINE_CONST_FUN_OBJ_2(property_getter_obj, property_getter);
static ol_obj_t property_setter(ol_obj_t self_in, ol_obj_t fun) { return property_with(self_in, 1, fun); }
OL_DEFINE_CONST_FUN_OBJ_2(property_setter_obj, property_setter);
static ol_obj_t property_deleter(ol_obj_t self_in, ol_obj_t fun) { return property_with(self_in, 2, fun); }
OL_DEFINE_CONST_FUN_OBJ_2(property_deleter_obj, property_deleter);

constexpr ol_rom_map_elem_t property_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_getter), OL_ROM_PTR(&property_getter_obj)},
    {OL_ROM_QSTR(OL_QSTR_setter), OL_ROM_PTR(&property_setter_obj)},
    {OL_ROM_QSTR(OL_QSTR_deleter), OL_ROM_PTR(&property_deleter_obj)},
};
OL_DEFINE_CONST_DICT(property_locals_dict, property_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_property, OL_QSTR_property, OL_TYPE_FLAG_NONE,
                         make_new, property_make_new,
                         locals_dict, &property_locals_dict);

// Returns a pointer into the property's own record, not a copy. The cast is unchecked, so self_in
// must already be known to be a property.
const ol_obj_t *ol_obj_property_get(ol_obj_t self_in, size_t *n_proxy) {
    // FIXME: native classes' property records with fewer proxies need their
    // count recorded; every record here has all three.
    *n_proxy = 3;
    return ol_obj_to_ptr<const ol_obj_property_t>(self_in)->proxy;
}

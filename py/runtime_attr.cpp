// Attribute access: lookup through the type's attr slot and its locals
// dictionary, method binding (plain, checked, static and class methods),
// properties, and attribute stores.
#include "py/attrquick.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"

#include "py/builtin.h"

// Resolves a member found on a type into the dest pair. The branches for static methods,
// properties and plain values write dest[0] alone, so the caller must have nulled dest[1]
// beforehand, as load_method_maybe does; a stale value there would be bound as self.
void ol_convert_member_lookup(ol_obj_t self, const ol_obj_type_t *type, ol_obj_t member, ol_obj_t *dest) {
    const ol_obj_type_t *mtype = ol_obj_get_type(member);
    if (mtype->flags & OL_TYPE_FLAG_BINDS_SELF) {
        if (mtype->flags & OL_TYPE_FLAG_NATIVE_FUN) {
            if (type->flags & OL_TYPE_FLAG_INSTANCE) {
                // A native function stored in a run-time class behaves as a
                // static method.
                dest[0] = member;
                return;
            }
            // Without a self the method is being read from the class itself, so it is wrapped
            // together with the type. Methods of object skip the wrapping and go out as they are.
            if (self == OL_OBJ_NULL && type != &ol_type_object) {
                dest[0] = ol_obj_new_checked_fun(type, member);
                return;
            }
        }
        dest[0] = member;
        dest[1] = self;
    } else if (mtype == &ol_type_staticmethod) {
        dest[0] = ol_obj_to_ptr<ol_obj_static_class_method_t>(member)->fun;
    } else if (mtype == &ol_type_classmethod) {
        // The class to bind is the searched type when there is no self, self when self is already
        // a class, and otherwise the instance's own type, which may be a subclass of the one that
        // holds the member.
        ol_obj_t cls;
        if (self == OL_OBJ_NULL) {
            cls = ol_obj_from_ptr(type);
        } else if (ol_obj_is_type(self, &ol_type_type)) {
            cls = self;
        } else {
            cls = ol_obj_from_ptr(ol_obj_get_type(self));
        }
        dest[0] = ol_obj_to_ptr<ol_obj_static_class_method_t>(member)->fun;
        dest[1] = cls;
    } else if (mtype == &ol_type_property && self != OL_OBJ_NULL && !(type->flags & OL_TYPE_FLAG_INSTANCE)) {
        // A property read without a self, or through a run-time class, misses this branch and
        // comes out as the property object.
        size_t n_proxy;
        const ol_obj_t *proxy = ol_obj_property_get(member, &n_proxy);
        if (proxy[0] == ol_const_none) {
            ol_raise_AttributeError(OL_ERROR_TEXT("unreadable attribute"));
        }
        // The getter's result goes out with dest[1] still null; otherwise a caller would bind self
        // to the value.
        dest[0] = ol_call_function_1(proxy[0], self);
    } else {
        dest[0] = member;
    }
}

// The entry for attr in the type's locals dictionary, or null. A built-in
// type's dictionary is read through the (type, name) cache; a run-time class
// keeps its entries there for the lookup through its bases.
static ol_map_elem_t *lookup_locals(const ol_obj_type_t *type, qstr attr) {
    if (!OL_TYPE_HAS_SLOT(type, locals_dict)) {
        return nullptr;
    }
    ol_map_t *map = const_cast<ol_map_t *>(&OL_TYPE_GET_SLOT(type, locals_dict)->map);
    // Run-time classes leave before an entry is claimed, so the cache code below sees built-in
    // types only.
    if (ol_obj_is_instance_type(type)) {
        return ol_map_lookup(map, ol_obj_new_qstr(attr), OL_MAP_LOOKUP);
    }
    ol_attr_cache_entry_t *e = ol_attr_cache_claim(type, attr);
    const ol_obj_type_t *holder;
    ol_map_elem_t *elem;
    if (ol_attr_cache_answer(e, &holder, &elem)) {
        OL_ASSERT(elem == ol_map_lookup(map, ol_obj_new_qstr(attr), OL_MAP_LOOKUP));
        return elem;
    }
    // On a cache miss the map decides, and the cache is then told about the pair even if the
    // lookup found nothing.
    elem = ol_map_lookup(map, ol_obj_new_qstr(attr), OL_MAP_LOOKUP);
    ol_attr_cache_learn_own(type, attr);
    return elem;
}

// The type of obj; pointers, the usual case, without the call.
static inline const ol_obj_type_t *type_of(ol_obj_t obj) {
    if (ol_obj_is_obj(obj)) {
        return ol_obj_to_ptr<ol_obj_base_t>(obj)->type;
    }
    return ol_obj_get_type(obj);
}

// Shared body of the three public loaders, forced inline to spare them a call. An absent attribute
// is reported by a null dest[0], so each caller chooses whether that is an error.
__attribute__((always_inline)) static inline void load_method_maybe(ol_obj_t obj, qstr attr, ol_obj_t *dest) {
    dest[0] = OL_OBJ_NULL;
    dest[1] = OL_OBJ_NULL;
    const ol_obj_type_t *type = type_of(obj);
    // Answered before any slot or dictionary is consulted, so a type's attr slot is not asked for
    // this name.
    if (attr == OL_QSTR___class__) {
        dest[0] = ol_obj_from_ptr(type);
        return;
    }
    if (type->flags & OL_TYPE_FLAG_INSTANCE) {
        // An instance of a run-time class: its attr slot, which never asks
        // for the generic lookup, and its class has no iteration flags.
        if (!ol_attr_quick_instance(obj, type, attr, dest)) {
            ol_obj_instance_load_attr(obj, attr, dest);
        }
        return;
    }
    // A type with an attr slot must be asked through it first, and __next__ has its own rule
    // below, so neither may take this shortcut.
    if (!OL_TYPE_HAS_SLOT(type, attr) && attr != OL_QSTR___next__ && ol_attr_quick_native(obj, type, attr, dest)) {
        return;
    }
    // For a native iterator the name __next__ gives the generic next builtin with the iterator as
    // its self.
    if (attr == OL_QSTR___next__ && (type->flags & (OL_TYPE_FLAG_ITER_NEXT | OL_TYPE_FLAG_ITER_CUSTOM))) {
        dest[0] = ol_obj_from_ptr(&ol_builtin_next_obj);
        dest[1] = obj;
        return;
    }
    if (OL_TYPE_HAS_SLOT(type, attr)) {
        OL_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        // A sentinel in dest[1] is the slot's request to continue with the generic lookup;
        // anything else is final, including a null dest[0] for not found.
        if (dest[1] != OL_OBJ_SENTINEL) {
            return;
        }
        dest[1] = OL_OBJ_NULL;
    }
    ol_map_elem_t *elem = lookup_locals(type, attr);
    if (elem == nullptr) {
        return;
    }
    ol_obj_t member = elem->value;
    // Unless its type is flagged for special accessors, a property here counts as not found and
    // its getter is not run.
    if (ol_obj_is_type(member, &ol_type_property) && !(type->flags & OL_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        return;
    }
    ol_convert_member_lookup(obj, type, member, dest);
}

void ol_load_method_maybe(ol_obj_t obj, qstr attr, ol_obj_t *dest) { load_method_maybe(obj, attr, dest); }

[[noreturn]] static void raise_no_attribute(ol_obj_t obj, qstr attr);

void ol_load_method(ol_obj_t obj, qstr attr, ol_obj_t *dest) {
    load_method_maybe(obj, attr, dest);
    if (dest[0] == OL_OBJ_NULL) {
        raise_no_attribute(obj, attr);
    }
}

// Kept out of line so that the error path does not swell the callers that inline the lookup. For a
// class the message names the class itself, not its metatype.
[[noreturn]] __attribute__((noinline)) static void raise_no_attribute(ol_obj_t obj, qstr attr) {
    if (ol_obj_is_type(obj, &ol_type_type)) {
        ol_raise_msg_varg(&ol_type_AttributeError, OL_ERROR_TEXT("type object '%q' has no attribute '%q'"),
                          static_cast<qstr>(ol_obj_to_ptr<const ol_obj_type_t>(obj)->name), attr);
    }
    ol_raise_msg_varg(&ol_type_AttributeError, OL_ERROR_TEXT("'%s' object has no attribute '%q'"),
                      ol_obj_get_type_str(obj), attr);
}

void ol_load_method_protected(ol_obj_t obj, qstr attr, ol_obj_t *dest, bool catch_all_exc) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_load_method(obj, attr, dest);
        nlr_pop();
        return;
    }
    // Without catch_all_exc only AttributeError and its subclasses become a null pair; other
    // exceptions travel on to the next outer handler.
    if (!catch_all_exc && !ol_obj_is_subclass_fast(ol_obj_get_type(nlr.ret_val), &ol_type_AttributeError)) {
        nlr_jump(nlr.ret_val);
    }
    // The interrupted load may have written part of the pair.
    dest[0] = OL_OBJ_NULL;
    dest[1] = OL_OBJ_NULL;
}

ol_obj_t ol_load_attr(ol_obj_t obj, qstr attr) {
    ol_obj_t dest[2];
    load_method_maybe(obj, attr, dest);
    if (dest[0] == OL_OBJ_NULL) {
        raise_no_attribute(obj, attr);
    }
    // A method must leave here as one object, so function and self are joined into a bound method;
    // ol_load_method callers avoid that allocation by taking the pair.
    if (dest[1] == OL_OBJ_NULL) {
        return dest[0];
    }
    return ol_obj_new_bound_meth(dest[0], dest[1]);
}

void ol_store_attr(ol_obj_t obj, qstr attr, ol_obj_t value) {
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    if (OL_TYPE_HAS_SLOT(type, attr)) {
        // The sentinel in dest[0] tells the slot that this is a store, or a delete when value is
        // null. The slot nulls dest[0] to report success; otherwise the search goes on to
        // properties.
        ol_obj_t dest[2] = {OL_OBJ_SENTINEL, value};
        OL_TYPE_GET_SLOT(type, attr)(obj, attr, dest);
        if (dest[0] == OL_OBJ_NULL) {
            return;
        }
    }
    ol_map_elem_t *elem = obj != OL_OBJ_NULL ? lookup_locals(type, attr) : nullptr;
    if (elem != nullptr && ol_obj_is_type(elem->value, &ol_type_property)) {
        size_t n_proxy;
        const ol_obj_t *proxy = ol_obj_property_get(elem->value, &n_proxy);
        if (value != OL_OBJ_NULL) {
            // proxy[1] is the setter and proxy[2] the deleter. n_proxy is tested first because a
            // shorter array does not have those entries.
            if (n_proxy >= 2 && proxy[1] != ol_const_none) {
                ol_call_function_2(proxy[1], obj, value);
                return;
            }
        } else if (n_proxy >= 3 && proxy[2] != ol_const_none) {
            ol_call_function_1(proxy[2], obj);
            return;
        }
    }
    // Stores and deletes that nothing accepted both end here, such as a store to a property whose
    // setter is None.
    ol_raise_msg_varg(&ol_type_AttributeError, OL_ERROR_TEXT("can't set attribute '%q'"), attr);
}

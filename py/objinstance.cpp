// Instances of run-time classes: the class lookup through the bases
// (depth-first, left to right, object skipped), creation with __new__ and
// __init__, the member map with its descriptor handling, and the native part of
// instances whose class derives from a built-in type.
#include "py/objtype.h"

#include "py/attrcache.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// ---------------------------------------------------------------------------
// The native part.

// The placeholder is callable only when bound to an instance: the call then
// builds the instance's native part from the arguments.
static ol_obj_t native_base_init_wrapper_call(ol_obj_t, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_type_t *native = nullptr;
    // The tests run from cheap to deep: args[0] must exist, then be a heap object, before its type
    // is read. Exactly one native base is required, because the record has a single native slot to
    // fill.
    if (n_args == 0 || !ol_obj_is_obj(args[0]) || args[0] == OL_OBJ_NULL ||
        !ol_obj_is_instance_type(ol_obj_get_type(args[0])) ||
        instance_count_native_bases(ol_obj_get_type(args[0]), &native) != 1) {
        ol_raise_TypeError(nullptr);
    }
    ol_obj_instance_t *self = ol_obj_to_ptr<ol_obj_instance_t>(args[0]);
    // args[0] is the instance and stays out of the constructor call. For a class L derived from
    // list, super().__init__([1, 2]) arrives with n_args 2 and calls list's constructor with the
    // one argument [1, 2]. A second call replaces the native part.
    self->subobj[0] = OL_TYPE_GET_SLOT(native, make_new)(native, n_args - 1, n_kw, args + 1);
    return ol_const_none;
}

static constexpr ol_obj_type_t native_base_init_wrapper_type = {
    {&ol_type_type}, OL_TYPE_FLAG_NONE, OL_QSTR_function, ol_type_slot_indices({OL_SLOT_call}),
    {ol_type_slot_t{.call = native_base_init_wrapper_call}}};
// One constant object stands in for the native part of instances still under construction. It is
// recognised by address, so it must not be copied.
constexpr ol_obj_base_t native_base_init_wrapper_obj = {&native_base_init_wrapper_type};

static bool is_placeholder(ol_obj_t o) { return o == ol_obj_from_ptr(&native_base_init_wrapper_obj); }

// Guards uses of the native part before it exists, for instance a list method called in __init__
// ahead of super().__init__().
void ol_obj_assert_native_inited(ol_obj_t native_object) {
    if (is_placeholder(native_object)) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("Call super().__init__() before accessing native object."));
    }
}

// The native part of an instance, constructed.
static ol_obj_t native_part(const ol_obj_instance_t *self) {
    ol_obj_assert_native_inited(self->subobj[0]);
    return self->subobj[0];
}

// Adds up the native bases found along the paths through the bases, with object counting 0. *last
// is written only when one is met, so callers start it at null. For a class M(L) with L(list) the
// result is 1 and *last is list.
size_t instance_count_native_bases(const ol_obj_type_t *type, const ol_obj_type_t **last) {
    if (type == &ol_type_object) {
        return 0;
    }
    // A built-in type counts as one whole; its own parents are not looked at, since one native
    // part covers them.
    if (!ol_obj_is_instance_type(type)) {
        *last = type;
        return 1;
    }
    if (!OL_TYPE_HAS_SLOT(type, parent)) {
        return 0;
    }
    // The parent slot holds either a single type or a tuple of types. Both begin with an object
    // header, so reading that header first tells which cast is right.
    const ol_obj_base_t *parent = static_cast<const ol_obj_base_t *>(OL_TYPE_GET_SLOT(type, parent));
    if (parent->type != &ol_type_tuple) {
        return instance_count_native_bases(reinterpret_cast<const ol_obj_type_t *>(parent), last);
    }
    const ol_obj_tuple_t *bases = reinterpret_cast<const ol_obj_tuple_t *>(parent);
    size_t count = 0;
    for (size_t i = 0; i < bases->len; i++) {
        count += instance_count_native_bases(ol_obj_to_ptr<const ol_obj_type_t>(bases->items[i]), last);
    }
    return count;
}

// Gives the object itself on an exact type match, the native part for an instance of a derived
// class, and null otherwise. The native part may still be the placeholder, so callers have to
// check it before use.
ol_obj_t ol_obj_cast_to_native_base(ol_obj_t obj, const ol_obj_type_t *native_type) {
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    if (type == native_type) {
        return obj;
    }
    if (!ol_obj_is_instance_type(type) || !ol_obj_is_subclass_fast(type, native_type)) {
        return OL_OBJ_NULL;
    }
    const ol_obj_type_t *native = nullptr;
    // A class with no built-in base but object has no subobj entry, and it still passes the
    // subclass test when native_type is object. Null avoids reading past its record.
    if (instance_count_native_bases(type, &native) == 0) {
        return OL_OBJ_NULL;
    }
    return ol_obj_to_ptr<ol_obj_instance_t>(obj)->subobj[0];
}

// ---------------------------------------------------------------------------
// Class lookup.

static bool native_has_slot(const ol_obj_type_t *type, ol_type_slot_kind_t slot) {
    // Stream types count as iterable through their flag, even when the iter slot itself is empty.
    if (slot == OL_SLOT_iter && (type->flags & OL_TYPE_FLAG_ITER_STREAM)) {
        return true;
    }
    return ol_type_has_slot(type, slot);
}

// Turns the raw dictionary value into the dest pair: a callable and its bound self, or a plain
// value with dest[1] null. type is the class whose dictionary held the member, which may be a base
// of the class asked.
static void lookup_found(class_lookup_data *lookup, const ol_obj_type_t *type, ol_obj_t member) {
    if (lookup->is_type) {
        // For a lookup on a class, a class method binds lookup->obj and not the base it was found
        // in; other members are converted without a self.
        if (ol_obj_is_type(member, &ol_type_classmethod)) {
            lookup->dest[0] = ol_obj_to_ptr<ol_obj_static_class_method_t>(member)->fun;
            lookup->dest[1] = lookup->obj;
            return;
        }
        ol_convert_member_lookup(OL_OBJ_NULL, type, member, lookup->dest);
        return;
    }
    // A property is handed back unevaluated. The load and store paths recognise it and call its
    // getter, setter or deleter with the instance.
    if (ol_obj_is_type(member, &ol_type_property)) {
        lookup->dest[0] = member;
        return;
    }
    ol_obj_t self = lookup->obj;
    if (self != OL_OBJ_NULL && !ol_obj_is_instance_type(type) && type != &ol_type_object &&
        ol_obj_is_instance_type(ol_obj_get_type(self))) {
        // A method of the built-in base works on the native part: it knows
        // nothing of the instance record around it.
        self = native_part(ol_obj_to_ptr<ol_obj_instance_t>(self));
    }
    ol_convert_member_lookup(self, type, member, lookup->dest);
}

// The walk of the class lookup: true with the dictionary entry's owner and
// value when a dictionary holds attr; false when none does, or when a built-in
// base answered in dest (its slot's sentinel, or its native part's lookup).
static bool class_lookup_find(class_lookup_data *lookup, const ol_obj_type_t *type, const ol_obj_type_t **holder,
                              ol_obj_t *member) {
    // The loop follows the last base and recursion handles the ones before it, so a chain of
    // single inheritance uses no extra native stack. dest[0] must be null on entry, because a
    // non-null value is read as an answer.
    for (;;) {
        bool native = !ol_obj_is_instance_type(type);
        // Only built-in types are asked for the slot. A run-time class fills its slots with
        // functions that start this same lookup, so counting those would lead in a circle.
        if (lookup->slot_offset != OL_SLOT_NONE && native && native_has_slot(type, lookup->slot_offset)) {
            lookup->dest[0] = OL_OBJ_SENTINEL;
            return false;
        }
        if (OL_TYPE_HAS_SLOT(type, locals_dict)) {
            // The const is cast away for the map function's signature; a plain OL_MAP_LOOKUP does
            // not change the table.
            ol_map_t *map = const_cast<ol_map_t *>(&OL_TYPE_GET_SLOT(type, locals_dict)->map);
            ol_map_elem_t *elem = ol_map_lookup(map, ol_obj_new_qstr(lookup->attr), OL_MAP_LOOKUP);
            if (elem != nullptr) {
                *holder = type;
                *member = elem->value;
                return true;
            }
        }
        // The walk has reached the built-in base of a real instance, so the native part is asked
        // too: it can answer for attributes that are not in the type's dictionary. A placeholder
        // has nothing to ask.
        if (!lookup->is_type && native && type != &ol_type_object && lookup->obj != OL_OBJ_NULL &&
            ol_obj_is_instance_type(ol_obj_get_type(lookup->obj))) {
            ol_obj_t sub = ol_obj_to_ptr<ol_obj_instance_t>(lookup->obj)->subobj[0];
            if (!is_placeholder(sub)) {
                ol_load_method_maybe(sub, lookup->attr, lookup->dest);
                if (lookup->dest[0] != OL_OBJ_NULL) {
                    return false;
                }
            }
        }
        if (!OL_TYPE_HAS_SLOT(type, parent) || OL_TYPE_GET_SLOT(type, parent) == nullptr) {
            return false;
        }
        const ol_obj_base_t *parent = static_cast<const ol_obj_base_t *>(OL_TYPE_GET_SLOT(type, parent));
        if (parent->type == &ol_type_tuple) {
            const ol_obj_tuple_t *bases = reinterpret_cast<const ol_obj_tuple_t *>(parent);
            if (bases->len == 0) {
                return false;
            }
            // For class C(A, B), A and its bases are searched here by recursion, then B by the
            // next turn of the loop. A base that is object is passed over so that its methods
            // cannot hide those of a later base.
            for (size_t i = 0; i + 1 < bases->len; i++) {
                const ol_obj_type_t *base = ol_obj_to_ptr<const ol_obj_type_t>(bases->items[i]);
                if (base == &ol_type_object) {
                    continue;
                }
                if (class_lookup_find(lookup, base, holder, member)) {
                    return true;
                }
                // False with dest filled means that a built-in base has answered, so later bases
                // must not overwrite it.
                if (lookup->dest[0] != OL_OBJ_NULL) {
                    return false;
                }
            }
            type = ol_obj_to_ptr<const ol_obj_type_t>(bases->items[bases->len - 1]);
        } else {
            type = reinterpret_cast<const ol_obj_type_t *>(parent);
        }
        // Stops before object's own dictionary, so its members are not found through a derived
        // class; a lookup that starts at object does search it.
        if (type == &ol_type_object) {
            return false;
        }
    }
}

// The class lookup of a run-time class through the (type, name) cache; e is
// the entry claimed for (type, lookup->attr) and may since have been taken
// over by another pair.
static void class_lookup_cached(class_lookup_data *lookup, const ol_obj_type_t *type, ol_attr_cache_entry_t *e) {
    // Without this test the result would be filed under another class and name.
    if (e->type != type || e->attr != lookup->attr) {
        e = ol_attr_cache_claim(type, lookup->attr);
    }
    const ol_obj_type_t *holder;
    ol_map_elem_t *elem;
    if (ol_attr_cache_answer(e, &holder, &elem)) {
#if VELMORA_DEBUG_ASSERT
        // The builds that run the tests check every answer against the walk.
        const ol_obj_type_t *walk_holder = nullptr;
        ol_obj_t walk_member = OL_OBJ_NULL;
        ol_obj_t walk_dest[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
        // The checking walk works on a copy with its own dest, so it cannot disturb the caller's
        // result.
        class_lookup_data walk = *lookup;
        walk.dest = walk_dest;
        bool walk_found = class_lookup_find(&walk, type, &walk_holder, &walk_member);
        // Cached answers stand for a dictionary hit or a complete miss. An answer given by a
        // built-in base, which would show up in dest, must not come from the cache.
        OL_ASSERT(walk_found == (elem != nullptr) && walk_dest[0] == OL_OBJ_NULL);
        OL_ASSERT(!walk_found || (walk_holder == holder && walk_member == elem->value));
#endif
        // A null elem is a known miss: dest stays as the caller set it and no walk is needed.
        if (elem != nullptr) {
            lookup_found(lookup, holder, elem->value);
        }
        return;
    }
    ol_obj_t member;
    bool found = class_lookup_find(lookup, type, &holder, &member);
    // Learning comes before lookup_found, which can raise when the native part is not yet built.
    ol_attr_cache_learn_bases(type, lookup->attr);
    if (found) {
        lookup_found(lookup, holder, member);
    }
}

// dest is written only when something is found, so callers clear it first. Run-time classes go
// through the cache; built-in types are walked directly.
void ol_obj_class_lookup(class_lookup_data *lookup, const ol_obj_type_t *type) {
    if (ol_obj_is_instance_type(type)) {
        class_lookup_cached(lookup, type, ol_attr_cache_claim(type, lookup->attr));
        return;
    }
    const ol_obj_type_t *holder;
    ol_obj_t member;
    if (class_lookup_find(lookup, type, &holder, &member)) {
        lookup_found(lookup, holder, member);
    }
}

// The special method attr of self's class into dest (dest[0] null when absent,
// OL_OBJ_SENTINEL when the native base answers through slot).
static void lookup_special(ol_obj_t self, qstr attr, ol_type_slot_kind_t slot, ol_obj_t *dest) {
    dest[0] = OL_OBJ_NULL;
    dest[1] = OL_OBJ_NULL;
    class_lookup_data lookup = {self, attr, slot, dest, false};
    ol_obj_class_lookup(&lookup, ol_obj_get_type(self));
}

// Calls a looked-up member: dest[1] is the bound self or null.
static ol_obj_t call_member(const ol_obj_t *member, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // A null self means a static method or a plain callable stored in the class, which gets just
    // the caller's arguments.
    if (member[1] == OL_OBJ_NULL) {
        return ol_call_function_n_kw(member[0], n_args, n_kw, args);
    }
    return ol_call_method_self_n_kw(member[0], member[1], n_args, n_kw, args);
}

// ---------------------------------------------------------------------------
// Creation.

ol_obj_instance_t *ol_obj_new_instance(const ol_obj_type_t *cls, const ol_obj_type_t *native_base) {
    // The record ends in one native slot or none, so subobj[0] may be touched only for classes
    // with a native base.
    size_t n_sub = native_base != nullptr ? 1 : 0;
    ol_obj_instance_t *o = static_cast<ol_obj_instance_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_instance_t) + n_sub * sizeof(ol_obj_t), cls));
    ol_map_init(&o->members, 0);
    if (n_sub != 0) {
        // The placeholder marks the native part as unbuilt until super().__init__() or the end of
        // ol_obj_instance_make_new replaces it.
        o->subobj[0] = ol_obj_from_ptr(&native_base_init_wrapper_obj);
    }
    return o;
}

ol_obj_t ol_obj_instance_make_new(const ol_obj_type_t *self, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_type_t *native_base = nullptr;
    size_t n_native = instance_count_native_bases(self, &native_base);
    if (n_native == 0) {
        native_base = nullptr;
    }
    if (native_base == &ol_type_slice) {
        // slice refuses to be subclassed when such a class is constructed:
        // its constructor raises when handed a class other than slice.
        OL_TYPE_GET_SLOT(native_base, make_new)(self, n_args, n_kw, args);
    }
    ol_obj_t member[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
    // There is no instance yet, so the lookup runs without one. A built-in base with a constructor
    // answers with the sentinel, which leads to default creation below; its constructor runs
    // later.
    class_lookup_data lookup = {OL_OBJ_NULL, OL_QSTR___new__, OL_SLOT_make_new, member, false};
    ol_obj_class_lookup(&lookup, self);
    ol_obj_t obj;
    if (member[0] != OL_OBJ_NULL && member[0] != OL_OBJ_SENTINEL) {
        // __new__ was found unbound, so the class is passed by hand as the first argument.
        obj = ol_call_method_self_n_kw(member[0], ol_obj_from_ptr(self), n_args, n_kw, args);
        // An object whose type is not exactly this class is the final result: no __init__ runs,
        // and it is not treated as an instance record below.
        if (ol_obj_get_type(obj) != self) {
            return obj;
        }
    } else {
        obj = ol_obj_from_ptr(ol_obj_new_instance(self, native_base));
    }
    lookup_special(obj, OL_QSTR___init__, OL_SLOT_NONE, member);
    if (member[0] != OL_OBJ_NULL) {
        // __init__ receives the same arguments as __new__ did.
        ol_obj_t ret = call_member(member, n_args, n_kw, args);
        if (ret != ol_const_none) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("__init__() should return None, not '%s'"), ol_obj_get_type_str(ret));
        }
    }
    ol_obj_instance_t *o = ol_obj_to_ptr<ol_obj_instance_t>(obj);
    // Still the placeholder when no __init__ ran or it did not call the base's. With class L(list)
    // and no __init__, L((1, 2)) gets here and builds the list from (1, 2). Doing it last lets
    // __init__ choose other arguments first.
    if (native_base != nullptr && is_placeholder(o->subobj[0])) {
        o->subobj[0] = OL_TYPE_GET_SLOT(native_base, make_new)(native_base, n_args, n_kw, args);
    }
    return obj;
}

// ---------------------------------------------------------------------------
// Attributes.

bool ol_obj_needs_special_accessors(qstr key, ol_obj_t value) {
    if (key == OL_QSTR___setattr__ || key == OL_QSTR___delattr__ || ol_obj_is_type(value, &ol_type_property)) {
        return true;
    }
    // Asking a value for these names can run descriptor code of its own class and come back here,
    // so the depth is bounded.
    ol_stack_check();
    static constexpr uint16_t names[] = {OL_QSTR___get__, OL_QSTR___set__, OL_QSTR___delete__};
    for (qstr name : names) {
        ol_obj_t dest[2];
        ol_load_method_maybe(value, name, dest);
        if (dest[0] != OL_OBJ_NULL) {
            return true;
        }
    }
    return false;
}

// Index 0 is the getter, 1 the setter and 2 the deleter. A part beyond the stored ones reads as
// None, so callers test for None alone.
static ol_obj_t property_proxy(ol_obj_t prop, size_t i) {
    size_t n_proxy;
    const ol_obj_t *proxy = ol_obj_property_get(prop, &n_proxy);
    return i < n_proxy ? proxy[i] : ol_const_none;
}

// The entry of attr in an instance's members, or null. Instances of one class
// tend to have members tables of one size, where a name always starts its
// probe at the same slot: the cache entry of (class, attr) remembers it.
static ol_map_elem_t *members_find(ol_attr_cache_entry_t *e, ol_map_t *members, qstr attr) {
    bool known;
    ol_map_elem_t *elem =
        ol_attr_cache_probe(members, e->hash, &e->member_alloc, &e->member_home, &e->member_slot,
                                               ol_obj_new_qstr(attr), &known);
    // When known is set the answer is final, and a null elem then means absent. Otherwise the
    // cache could not tell and the ordinary lookup decides.
    if (known) {
        return elem;
    }
    return ol_map_lookup(members, ol_obj_new_qstr(attr), OL_MAP_LOOKUP);
}

// Searches the instance's members, then __dict__, then the class, and last __getattr__. If nothing
// answers, dest[0] stays null and the caller sees a missing attribute.
void ol_obj_instance_load_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    ol_obj_instance_t *self = ol_obj_to_ptr<ol_obj_instance_t>(self_in);
    const ol_obj_type_t *type = self->base.type;
    // One cache entry, claimed once, serves both the members probe and the class lookup below.
    ol_attr_cache_entry_t *e = ol_attr_cache_claim(type, attr);
    ol_map_elem_t *elem = members_find(e, &self->members, attr);
#if VELMORA_DEBUG_ASSERT
    OL_ASSERT(elem == ol_map_lookup(&self->members, ol_obj_new_qstr(attr), OL_MAP_LOOKUP));
#endif
    // A member of the instance wins over anything in the class, a property included, and is
    // returned without binding.
    if (elem != nullptr) {
        dest[0] = elem->value;
        return;
    }
    if (attr == OL_QSTR___dict__) {
        // The result is a snapshot, so writing to it could not reach the instance. It is marked
        // fixed for that reason, and only after the loop has filled it.
        ol_obj_t d = ol_obj_new_dict(self->members.used);
        for (size_t i = 0; i < self->members.alloc; i++) {
            if (ol_map_slot_is_filled(&self->members, i)) {
                ol_obj_dict_store(d, self->members.table[i].key, self->members.table[i].value);
            }
        }
        ol_obj_dict_get_map(d)->is_fixed = 1;
        dest[0] = d;
        return;
    }
    class_lookup_data lookup = {self_in, attr, OL_SLOT_NONE, dest, false};
    class_lookup_cached(&lookup, type, e);
    ol_obj_t member = dest[0];
    if (member != OL_OBJ_NULL) {
        // Without the flag no member needs an accessor call, and a member bound to self is an
        // ordinary method; both are finished as they are.
        if (!(type->flags & OL_TYPE_FLAG_SPECIAL_ACCESSORS) || dest[1] != OL_OBJ_NULL) {
            return;
        }
        if (ol_obj_is_type(member, &ol_type_property)) {
            ol_obj_t getter = property_proxy(member, 0);
            if (getter == ol_const_none) {
                ol_raise_AttributeError(OL_ERROR_TEXT("unreadable attribute"));
            }
            dest[0] = ol_call_function_1(getter, self_in);
            return;
        }
        // Loading __get__ may itself go through a descriptor (a class whose
        // __get__ is its own instance): native recursion, bounded here.
        ol_stack_check();
        // Laid out as the call expects: the method and its self in the first two places, then the
        // instance and its class as the two arguments. A member without __get__ is returned as the
        // plain value it is.
        ol_obj_t get[4];
        ol_load_method_maybe(member, OL_QSTR___get__, get);
        if (get[0] != OL_OBJ_NULL) {
            get[2] = self_in;
            get[3] = ol_obj_from_ptr(type);
            dest[0] = ol_call_method_n_kw(2, 0, get);
        }
        return;
    }
    // These names are probed by the attribute code itself. A __getattr__ that answers any name
    // would otherwise make its instances look like descriptors, or be asked about itself.
    switch (attr) {
        case OL_QSTR___getattr__:
        case OL_QSTR___delete__:
        case OL_QSTR___get__:
        case OL_QSTR___set__:
        case OL_QSTR___delattr__:
        case OL_QSTR___set_name__:
        case OL_QSTR___setattr__: return;
        default: break;
    }
    ol_obj_t getattr[3];
    lookup_special(self_in, OL_QSTR___getattr__, OL_SLOT_NONE, getattr);
    if (getattr[0] != OL_OBJ_NULL) {
        ol_obj_t name = ol_obj_new_qstr(attr);
        // __getattr__ returns a finished value, so dest[1] is cleared to keep the caller from
        // binding it.
        dest[0] = call_member(getattr, 1, 0, &name);
        dest[1] = OL_OBJ_NULL;
    }
}

static bool members_delete(ol_obj_instance_t *self, qstr attr) {
    ol_map_elem_t *elem = ol_map_lookup(&self->members, ol_obj_new_qstr(attr), OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        return false;
    }
    // The removed entry still holds its value; clearing it keeps the table from holding on to the
    // object.
    elem->value = OL_OBJ_NULL;
    return true;
}

static void members_store(ol_obj_instance_t *self, qstr attr, ol_obj_t value) {
    ol_attr_cache_entry_t *e = ol_attr_cache_claim(self->base.type, attr);
    // Overwriting an existing member can be settled by the cached probe. Only a missing name pays
    // for the adding lookup, which may enlarge the table.
    ol_map_elem_t *elem = members_find(e, &self->members, attr);
    if (elem == nullptr) {
        elem = ol_map_lookup(&self->members, ol_obj_new_qstr(attr), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    elem->value = value;
}

// Store (value given) or delete (value null); false when it cannot be done.
static bool instance_store_attr(ol_obj_t self_in, qstr attr, ol_obj_t value) {
    ol_obj_instance_t *self = ol_obj_to_ptr<ol_obj_instance_t>(self_in);
    // Without special accessors nothing in the class can intercept a store or delete, so the class
    // is not consulted.
    if (!(self->base.type->flags & OL_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        if (value == OL_OBJ_NULL) {
            return members_delete(self, attr);
        }
        members_store(self, attr, value);
        return true;
    }
    // Four places, because the array first takes the lookup result and is then reused for a
    // descriptor call with instance and value.
    ol_obj_t member[4];
    lookup_special(self_in, attr, OL_SLOT_NONE, member);
    // A member with a bound self is a method, not an accessor, so storing under its name goes on
    // to the steps below.
    if (member[0] != OL_OBJ_NULL && member[1] == OL_OBJ_NULL) {
        if (ol_obj_is_type(member[0], &ol_type_property)) {
            ol_obj_t fun = property_proxy(member[0], value != OL_OBJ_NULL ? 1 : 2);
            // A property without a setter or deleter refuses the operation; it must not fall
            // through and create a member that hides the property.
            if (fun == ol_const_none) {
                return false;
            }
            if (value != OL_OBJ_NULL) {
                ol_call_function_2(fun, self_in, value);
            } else {
                ol_call_function_1(fun, self_in);
            }
            return true;
        }
        // Kept aside because the next load overwrites member.
        ol_obj_t desc = member[0];
        ol_stack_check();
        ol_load_method_maybe(desc, value != OL_OBJ_NULL ? OL_QSTR___set__ : OL_QSTR___delete__, member);
        if (member[0] != OL_OBJ_NULL) {
            member[2] = self_in;
            member[3] = value;
            // __set__ takes the instance and the value, __delete__ just the instance, so the null
            // in member[3] is not passed.
            ol_call_method_n_kw(value != OL_OBJ_NULL ? 2 : 1, 0, member);
            return true;
        }
    }
    // Reached when no property or descriptor in the class took the operation. A hook found here
    // replaces the plain store or delete below.
    lookup_special(self_in, value != OL_OBJ_NULL ? OL_QSTR___setattr__ : OL_QSTR___delattr__, OL_SLOT_NONE, member);
    if (member[0] != OL_OBJ_NULL) {
        ol_obj_t args[2] = {ol_obj_new_qstr(attr), value};
        call_member(member, value != OL_OBJ_NULL ? 2 : 1, 0, args);
        return true;
    }
    if (value == OL_OBJ_NULL) {
        return members_delete(self, attr);
    }
    members_store(self, attr, value);
    return true;
}

// A null dest[0] on entry asks for a load. Otherwise dest[1] is the value to store, or null to
// delete, and dest[0] is set to null on success; left non-null, it tells the caller that the
// operation failed.
void ol_obj_instance_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] == OL_OBJ_NULL) {
        ol_obj_instance_load_attr(self_in, attr, dest);
    } else if (instance_store_attr(self_in, attr, dest[1])) {
        dest[0] = OL_OBJ_NULL;
    }
}

// The type of types: calling a type constructs its instances, type(x) gives
// x's type and type(name, bases, dict) makes a class, whose heap record has all
// twelve slots. Also attribute access on classes (__name__, __dict__, __bases__,
// the class lookup, and stores into classes made at run time).
#include "py/objtype.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"

// Builds classes at run time and answers calls and attribute access on type objects. A call goes
// through type_call to the make_new slot of the called type; for ol_type_type that slot is
// type_make_new, which hands the three-argument form to type_new. A new class keeps the given dict
// as its live attribute table, so type_attr later stores into and deletes from that same dict. Two
// flags link them: type_new marks run-time bases as subclassed and copies their special-accessor
// flag, and type_attr consults both before adding a descriptor.
static const ol_obj_type_t *as_type(ol_obj_t o) { return ol_obj_to_ptr<const ol_obj_type_t>(o); }

static void type_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<class '%q'>", static_cast<qstr>(as_type(self_in)->name));
}

// type(name, bases, dict).
static ol_obj_t type_new(ol_obj_t name_in, ol_obj_t bases_in, ol_obj_t dict_in) {
    if (!ol_obj_is_str(name_in) || !ol_obj_is_type(bases_in, &ol_type_tuple) ||
        !(ol_obj_is_type(dict_in, &ol_type_dict) || ol_obj_is_type(dict_in, &ol_type_ordereddict))) {
        ol_raise_TypeError(nullptr);
    }
    size_t name_len;
    const byte *name_data = ol_obj_str_get_data(name_in, &name_len);
    qstr name = qstr_from_strn(reinterpret_cast<const char *>(name_data), name_len);

    size_t n_bases;
    ol_obj_t *bases;
    ol_obj_tuple_get(bases_in, &n_bases, &bases);
    uint16_t base_flags = OL_TYPE_FLAG_EQ_IRREFLEXIVE | OL_TYPE_FLAG_EQ_ANY_TYPE | OL_TYPE_FLAG_HAS_NE;
    for (size_t i = 0; i < n_bases; i++) {
        if (!ol_obj_is_type(bases[i], &ol_type_type)) {
            ol_raise_TypeError(nullptr);
        }
        ol_obj_type_t *t = ol_obj_to_ptr<ol_obj_type_t>(bases[i]);
        if (!OL_TYPE_HAS_SLOT(t, make_new)) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("type '%q' isn't an acceptable base type"),
                                    static_cast<qstr>(t->name));
        }
        // Built-in types are constant records, so only classes made at run time are marked. The
        // mark makes type_attr refuse a first descriptor on the base later.
        if (ol_obj_is_instance_type(t)) {
            t->flags |= OL_TYPE_FLAG_SUBCLASSED;
        }
        base_flags |= t->flags & OL_TYPE_FLAG_SPECIAL_ACCESSORS;
    }

    // All twelve slots; protocol only when the first base has one.
    const void *protocol = n_bases > 0 ? ol_type_get_slot(as_type(bases[0]), OL_SLOT_protocol).protocol : nullptr;
    // Ten slots are in every class: nine shared instance slots and locals_dict. No base gives 10,
    // a base without a protocol 11, one with a protocol 12. A protocol implies a base, so
    // slots[11] is used only when slots[10] is.
    size_t n_slots = 10 + (n_bases > 0 ? 1 : 0) + (protocol != nullptr ? 1 : 0);
    ol_obj_type_t *o = static_cast<ol_obj_type_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_type_t) + n_slots * sizeof(ol_type_slot_t), &ol_type_type));
    o->flags = OL_TYPE_FLAG_INSTANCE | base_flags;
    o->name = static_cast<uint16_t>(name);
    o->slot_index = ol_type_slot_indices_t{};
    static constexpr ol_type_slot_kind_t kinds[] = {
        OL_SLOT_make_new, OL_SLOT_print, OL_SLOT_call,   OL_SLOT_unary_op, OL_SLOT_binary_op,
        OL_SLOT_attr,     OL_SLOT_subscr, OL_SLOT_iter, OL_SLOT_buffer,
    };
    // One counter walks both arrays, so kinds must keep the order of ol_instance_slots. Indices
    // are one-based: make_new gets 1 for slots[0], and a zero left by the initialisation means no
    // such slot.
    for (size_t i = 0; i < OL_ARRAY_SIZE(kinds); i++) {
        o->slot_index.at(kinds[i]) = static_cast<uint8_t>(i + 1);
        o->slots[i] = ol_instance_slots[i];
    }
    o->slot_index.locals_dict = 10;
    o->slots[9].locals_dict = ol_obj_to_ptr<ol_obj_dict_t>(dict_in);
    if (n_bases > 0) {
        o->slot_index.parent = 11;
        // A single base is linked directly, several through their tuple; type_load_attr tells them
        // apart by the header of what parent points to.
        o->slots[10].parent = n_bases == 1 ? ol_obj_to_ptr(bases[0]) : ol_obj_to_ptr(bases_in);
    }
    if (protocol != nullptr) {
        o->slot_index.protocol = 12;
        o->slots[11].protocol = protocol;
    }

    // Descriptors switch on the slower attribute path; __set_name__ waits
    // until the class exists.
    ol_map_t *locals = ol_obj_dict_get_map(dict_in);
    ol_obj_t set_names = ol_obj_new_list(0, nullptr);
    // Filled entries can lie anywhere in the table, so the walk covers its whole allocation. Value
    // and key are gathered in pairs, which keeps the later calls clear of a table that a hook may
    // change.
    for (size_t i = 0; i < locals->alloc; i++) {
        if (!ol_map_slot_is_filled(locals, i)) {
            continue;
        }
        ol_obj_t key = locals->table[i].key;
        ol_obj_t value = locals->table[i].value;
        if (ol_obj_is_qstr(key) && ol_obj_needs_special_accessors(ol_obj_qstr_value(key), value)) {
            o->flags |= OL_TYPE_FLAG_SPECIAL_ACCESSORS;
        }
        ol_obj_t dest[2];
        ol_load_method_maybe(value, OL_QSTR___set_name__, dest);
        if (dest[0] != OL_OBJ_NULL) {
            ol_obj_list_append(set_names, value);
            ol_obj_list_append(set_names, key);
        }
    }

    const ol_obj_type_t *native = nullptr;
    // The count is taken from the new record, so its parent slot must already be set. An instance
    // has room for the native part of one built-in base at most.
    if (instance_count_native_bases(o, &native) > 1) {
        ol_raise_TypeError(OL_ERROR_TEXT("multiple bases have instance lay-out conflict"));
    }

    ol_map_elem_t *elem = ol_map_lookup(locals, ol_obj_new_qstr(OL_QSTR___new__), OL_MAP_LOOKUP);
    // A plain function is wrapped so that looking up __new__ does not bind it; a value that is
    // already a static method has another type name and stays as it is.
    if (elem != nullptr && ol_obj_get_type(elem->value)->name == OL_QSTR_function) {
        ol_obj_static_class_method_t *sm = static_cast<ol_obj_static_class_method_t *>(
            ol_obj_malloc_helper(sizeof(ol_obj_static_class_method_t), &ol_type_staticmethod));
        sm->fun = elem->value;
        // The lookup again: the allocation may not move the table, but reading
        // the slot afresh keeps no interior pointer across it.
        ol_map_lookup(locals, ol_obj_new_qstr(OL_QSTR___new__), OL_MAP_LOOKUP)->value = ol_obj_from_ptr(sm);
    }

    size_t n_set_names;
    ol_obj_t *items;
    ol_obj_list_get(set_names, &n_set_names, &items);
    // The hooks run last, once the native-base check has passed and __new__ is wrapped. Each call
    // is value.__set_name__(cls, key): dest holds the method and its self, then the two arguments.
    for (size_t i = 0; i + 1 < n_set_names; i += 2) {
        ol_obj_t dest[4];
        ol_load_method(items[i], OL_QSTR___set_name__, dest);
        dest[2] = ol_obj_from_ptr(o);
        dest[3] = items[i + 1];
        ol_call_method_n_kw(2, 0, dest);
        ol_obj_list_get(set_names, &n_set_names, &items);
    }
    return ol_obj_from_ptr(o);
}

// Two arguments pass the count check, which only bounds the range 1 to 3, and are refused by the
// switch.
static ol_obj_t type_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 1, 3, false);
    switch (n_args) {
        case 1: return ol_obj_from_ptr(ol_obj_get_type(args[0]));
        case 3: return type_new(args[0], args[1], args[2]);
        default: ol_raise_TypeError(OL_ERROR_TEXT("type takes 1 or 3 arguments"));
    }
}

// The called type goes along as the first argument because one make_new function can serve many
// types, as the shared one in ol_instance_slots does.
static ol_obj_t type_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_type_t *self = as_type(self_in);
    if (!OL_TYPE_HAS_SLOT(self, make_new)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't create '%q' instances"), static_cast<qstr>(self->name));
    }
    return OL_TYPE_GET_SLOT(self, make_new)(self, n_args, n_kw, args);
}

// A fixed copy of a dictionary: reading it works, changing it raises.
static ol_obj_t read_only_copy(ol_obj_t dict) {
    ol_obj_t copy = ol_obj_new_dict(ol_obj_dict_len(dict));
    ol_map_t *map = ol_obj_dict_get_map(dict);
    for (size_t i = 0; i < map->alloc; i++) {
        // A constant table has the layout of a heap one.
        if (ol_map_slot_is_filled(map, i)) {
            ol_obj_dict_store(copy, map->table[i].key, map->table[i].value);
        }
    }
    // Set after the copying, since a fixed map could not be filled. The values are still the
    // class's own objects.
    ol_obj_dict_get_map(copy)->is_fixed = 1;
    return copy;
}

static void type_load_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    const ol_obj_type_t *self = as_type(self_in);
    switch (attr) {
        case OL_QSTR___name__: dest[0] = ol_obj_new_qstr(self->name); return;
        case OL_QSTR___dict__: {
            const ol_obj_dict_t *d = ol_type_get_slot(self, OL_SLOT_locals_dict).locals_dict;
            dest[0] = read_only_copy(d != nullptr ? ol_obj_from_ptr(d) : ol_const_empty_dict());
            return;
        }
        case OL_QSTR___bases__: {
            // Without this test a null parent would make object report itself as its own base.
            if (self == &ol_type_object) {
                dest[0] = ol_const_empty_tuple();
                return;
            }
            const void *parent = ol_type_get_slot(self, OL_SLOT_parent).parent;
            if (parent == nullptr) {
                ol_obj_t object = ol_obj_from_ptr(&ol_type_object);
                dest[0] = ol_obj_new_tuple(1, &object);
            } else if (static_cast<const ol_obj_base_t *>(parent)->type == &ol_type_tuple) {
                dest[0] = ol_obj_from_ptr(parent);
            } else {
                ol_obj_t base = ol_obj_from_ptr(parent);
                dest[0] = ol_obj_new_tuple(1, &base);
            }
            return;
        }
        default: break;
    }
    class_lookup_data lookup = {self_in, attr, OL_SLOT_NONE, dest, true};
    ol_obj_class_lookup(&lookup, self);
}

// A null dest[0] asks for a load; otherwise a null dest[1] asks for a delete, and anything else
// there is the value to store. Clearing dest[0] reports success, so returning with it still set
// means nothing was changed.
static void type_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] == OL_OBJ_NULL) {
        type_load_attr(self_in, attr, dest);
        return;
    }
    ol_obj_type_t *self = ol_obj_to_ptr<ol_obj_type_t>(self_in);
    const ol_obj_dict_t *locals = ol_type_get_slot(self, OL_SLOT_locals_dict).locals_dict;
    if (locals == nullptr || locals->map.is_fixed) {
        return;
    }
    ol_map_t *map = const_cast<ol_map_t *>(&locals->map);
    ol_obj_t key = ol_obj_new_qstr(attr);
    if (dest[1] == OL_OBJ_NULL) {
        ol_map_elem_t *elem = ol_map_lookup(map, key, OL_MAP_LOOKUP_REMOVE_IF_FOUND);
        if (elem != nullptr) {
            // Clears the removed entry so that the table no longer refers to the old value. The
            // special-accessor flag stays set even when a descriptor is deleted.
            elem->value = OL_OBJ_NULL;
            dest[0] = OL_OBJ_NULL;
        }
        return;
    }
    // Tested before the store, so a refused descriptor leaves the class as it was. Once the flag
    // is set, further descriptors pass even with subclasses, since those copied it.
    if (!(self->flags & OL_TYPE_FLAG_SPECIAL_ACCESSORS) && ol_obj_needs_special_accessors(attr, dest[1])) {
        if (self->flags & OL_TYPE_FLAG_SUBCLASSED) {
            // The subclasses copied the flag when they were made.
            ol_raise_AttributeError(OL_ERROR_TEXT("can't add special method to already-subclassed class"));
        }
        self->flags |= OL_TYPE_FLAG_SPECIAL_ACCESSORS;
    }
    ol_map_lookup(map, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = dest[1];
    dest[0] = OL_OBJ_NULL;
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_type, OL_QSTR_type, OL_TYPE_FLAG_NONE,
                         make_new, type_make_new,
                         print, type_print,
                         call, type_call,
                         attr, type_attr);

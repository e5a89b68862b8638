// The quick loads: the common attribute and method loads answered straight
// from the slots the (type, name) cache names, without the generic lookup.
// Each either answers exactly as the generic lookup would or declines; the
// builds that run the tests check every answer against the generic lookup.
#pragma once

#include "py/attrcache.h"
#include "py/objdict.h"
#include "py/objtype.h"

// A plain function as a method: bound to self, never a static method.
inline bool ol_attr_binds_plainly(ol_obj_t member) {
    return ol_obj_is_obj(member) &&
           (ol_obj_to_ptr<ol_obj_base_t>(member)->type->flags & (OL_TYPE_FLAG_BINDS_SELF | OL_TYPE_FLAG_NATIVE_FUN)) ==
               OL_TYPE_FLAG_BINDS_SELF;
}

// The two common loads from an instance of a run-time class, read straight
// from the slots its cache entry names: an instance member, and a plain
// function or a value other than an object from the class's own dictionary.
// True when dest holds the answer; otherwise the instance's attr slot decides.
// A slot holding the key is the key's only slot; an empty home slot means the
// key is absent whatever else the table holds.
inline bool ol_attr_quick_instance_answer(ol_obj_t obj, const ol_obj_type_t *type, qstr attr, ol_obj_t *dest) {
    ol_attr_cache_entry_t *e = ol_attr_cache_claim(type, attr);
    const ol_map_t *members = &ol_obj_to_ptr<ol_obj_instance_t>(obj)->members;
    ol_obj_t key = ol_obj_new_qstr(attr);
    size_t alloc = members->alloc;
    if (alloc != 0) {
        if (alloc != e->member_alloc) {
            return false;
        }
        const ol_map_elem_t *table = members->table;
        if (table[e->member_slot].key == key) {
            dest[0] = table[e->member_slot].value;
            return true;
        }
        if (table[e->member_home].key != OL_OBJ_NULL) {
            return false;
        }
    }
    if (!e->own_table) {
        return false;
    }
    const ol_attr_cache_step_t *s = &e->steps[0];
    if (s->map->alloc != s->alloc) {
        return false;
    }
    const ol_map_elem_t *slot = &s->map->table[s->slot];
    if (slot->key != key) {
        return false;
    }
    ol_obj_t member = slot->value;
    if (ol_attr_binds_plainly(member)) {
        dest[0] = member;
        dest[1] = obj;
        return true;
    }
    if (ol_obj_is_obj(member) || (type->flags & OL_TYPE_FLAG_SPECIAL_ACCESSORS)) {
        return false;
    }
    dest[0] = member;
    return true;
}

// A method of a built-in type without an attr slot, from its constant table.
inline bool ol_attr_quick_native_answer(ol_obj_t obj, const ol_obj_type_t *type, qstr attr, ol_obj_t *dest) {
    const ol_attr_cache_entry_t *e = ol_attr_cache_claim(type, attr);
    if (e->n_steps != 1 || e->steps[0].kind != OL_ATTR_STEP_CONSTANT || e->steps[0].alloc == 0) {
        return false;
    }
    ol_obj_t member = e->steps[0].map->table[e->steps[0].home].value;
    if (!ol_obj_is_obj(member) || !(ol_obj_to_ptr<ol_obj_base_t>(member)->type->flags & OL_TYPE_FLAG_BINDS_SELF)) {
        return false;
    }
    dest[0] = member;
    dest[1] = obj;
    return true;
}

inline bool ol_attr_quick_instance(ol_obj_t obj, const ol_obj_type_t *type, qstr attr, ol_obj_t *dest) {
    if (!ol_attr_quick_instance_answer(obj, type, attr, dest)) {
        return false;
    }
#if VELMORA_DEBUG_ASSERT
    ol_obj_t check[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
    ol_obj_instance_load_attr(obj, attr, check);
    OL_ASSERT(check[0] == dest[0] && check[1] == dest[1]);
#endif
    return true;
}

inline bool ol_attr_quick_native(ol_obj_t obj, const ol_obj_type_t *type, qstr attr, ol_obj_t *dest) {
    if (!ol_attr_quick_native_answer(obj, type, attr, dest)) {
        return false;
    }
#if VELMORA_DEBUG_ASSERT
    ol_map_t *map = const_cast<ol_map_t *>(&OL_TYPE_GET_SLOT(type, locals_dict)->map);
    ol_map_elem_t *elem = ol_map_lookup(map, ol_obj_new_qstr(attr), OL_MAP_LOOKUP);
    OL_ASSERT(elem != nullptr && elem->value == dest[0] && dest[1] == obj);
#endif
    return true;
}

// The load of LOAD_ATTR when it is an instance's own member or a plain value
// of its class: the value, or null to leave the load to the runtime. (A value
// handed back, not a two-word answer in the caller's frame: a word of the
// interpreter's frame that only this load writes would keep what it last
// held alive for the conservative collector, in frames that never load.)
inline ol_obj_t ol_attr_quick_value(ol_obj_t obj, qstr attr) {
    if (!ol_obj_is_obj(obj) || attr == OL_QSTR___class__) {
        return OL_OBJ_NULL;
    }
    const ol_obj_type_t *type = ol_obj_to_ptr<ol_obj_base_t>(obj)->type;
    if (!(type->flags & OL_TYPE_FLAG_INSTANCE)) {
        return OL_OBJ_NULL;
    }
    ol_obj_t dest[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
    if (!ol_attr_quick_instance(obj, type, attr, dest) || dest[1] != OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    return dest[0];
}

// The load of LOAD_METHOD, dest as ol_load_method leaves it; false leaves
// the load to the runtime.
inline bool ol_attr_quick_load(ol_obj_t obj, qstr attr, ol_obj_t *dest) {
    if (!ol_obj_is_obj(obj) || attr == OL_QSTR___class__) {
        return false;
    }
    const ol_obj_type_t *type = ol_obj_to_ptr<ol_obj_base_t>(obj)->type;
    dest[0] = OL_OBJ_NULL;
    dest[1] = OL_OBJ_NULL;
    if (type->flags & OL_TYPE_FLAG_INSTANCE) {
        return ol_attr_quick_instance(obj, type, attr, dest);
    }
    return !OL_TYPE_HAS_SLOT(type, attr) && attr != OL_QSTR___next__ && ol_attr_quick_native(obj, type, attr, dest);
}

// A store into an existing member of an instance whose class has no
// descriptors (STORE_ATTR, which also deletes: value null); false leaves the
// store to the runtime.
inline bool ol_attr_quick_store(ol_obj_t obj, qstr attr, ol_obj_t value) {
    if (!ol_obj_is_obj(obj) || value == OL_OBJ_NULL) {
        return false;
    }
    const ol_obj_type_t *type = ol_obj_to_ptr<ol_obj_base_t>(obj)->type;
    if ((type->flags & (OL_TYPE_FLAG_INSTANCE | OL_TYPE_FLAG_SPECIAL_ACCESSORS)) != OL_TYPE_FLAG_INSTANCE) {
        return false;
    }
    const ol_attr_cache_entry_t *e = ol_attr_cache_claim(type, attr);
    ol_map_t *members = &ol_obj_to_ptr<ol_obj_instance_t>(obj)->members;
    size_t alloc = members->alloc;
    if (alloc == 0 || alloc != e->member_alloc) {
        return false;
    }
    ol_map_elem_t *slot = &members->table[e->member_slot];
    if (slot->key != ol_obj_new_qstr(attr)) {
        return false;
    }
    slot->value = value;
    OL_ASSERT(ol_map_lookup(members, ol_obj_new_qstr(attr), OL_MAP_LOOKUP) == slot);
    return true;
}

// Run-time classes and their instances: the instance record, the lookup of
// attributes through a class and its bases, and the delegation to the built-in
// (native) base a class may derive from. Every class made at run time is a
// heap type record whose slots are the instance_* functions.
#pragma once

#include "py/map.h"
#include "py/obj.h"

struct ol_obj_instance_t {
    ol_obj_base_t base;
    ol_map_t members;
    // One word per native base (0 or 1): the built-in part of the instance.
    ol_obj_t subobj[];
};

// No slot named in a lookup: a native base cannot answer in its place.
constexpr ol_type_slot_kind_t OL_SLOT_NONE = OL_SLOT_COUNT;

struct class_lookup_data {
    ol_obj_t obj;  // the instance or class being asked
    qstr attr;
    ol_type_slot_kind_t slot_offset;
    ol_obj_t *dest;
    bool is_type;
};

extern const ol_obj_type_t ol_type_super;
// The slots of every run-time class from make_new to buffer, in slot order.
extern const ol_type_slot_t ol_instance_slots[9];

// dest[0] receives OL_OBJ_SENTINEL when a native base's slot is to be used.
void ol_obj_class_lookup(class_lookup_data *lookup, const ol_obj_type_t *type);
// The number of built-in bases (object not counted), the last one in *last.
size_t instance_count_native_bases(const ol_obj_type_t *type, const ol_obj_type_t **last);
// native_base is the class's built-in base, or null.
ol_obj_instance_t *ol_obj_new_instance(const ol_obj_type_t *cls, const ol_obj_type_t *native_base);

ol_obj_t ol_obj_instance_make_new(const ol_obj_type_t *self, size_t n_args, size_t n_kw, const ol_obj_t *args);
void ol_obj_instance_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest);
// The load form of the attr slot of run-time classes, for callers that know
// the type.
void ol_obj_instance_load_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest);
ol_obj_t ol_obj_instance_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args);
ol_obj_t ol_obj_instance_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf);
bool ol_obj_instance_is_callable(ol_obj_t self_in);

// True when the type record was made at run time (a class statement or type()).
inline bool ol_obj_is_instance_type(const ol_obj_type_t *type) { return (type->flags & OL_TYPE_FLAG_INSTANCE) != 0; }

// obj itself when its type is native_type, its native part when its type is a
// subclass of native_type, null otherwise.
ol_obj_t ol_obj_cast_to_native_base(ol_obj_t obj, const ol_obj_type_t *native_type);
// Raises NotImplementedError while the native part has not been constructed.
void ol_obj_assert_native_inited(ol_obj_t native_object);
// The placeholder a fresh instance holds until its native part exists; bound to
// an instance it is the initialiser of that part (super().__init__(...)).
extern const ol_obj_base_t native_base_init_wrapper_obj;

// A member that makes attribute access go through the descriptor handling.
bool ol_obj_needs_special_accessors(qstr key, ol_obj_t value);

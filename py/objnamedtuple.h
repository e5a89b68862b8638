// Named tuples: a type record built at run time with the field names after
// its slots. Instances are plain tuple records whose type is that record.
#pragma once

#include <cstddef>

#include "py/obj.h"
#include "py/objfun.h"

// The head of ol_obj_type_t with room for the eight slots a named-tuple type
// has, then its fields as interned-string numbers.
struct ol_obj_namedtuple_type_t {
    ol_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    ol_type_slot_indices_t slot_index;
    ol_type_slot_t slots[8];
    size_t n_fields;
    qstr fields[];
};
static_assert(offsetof(ol_obj_namedtuple_type_t, slots) == offsetof(ol_obj_type_t, slots));

inline const ol_obj_type_t *ol_namedtuple_as_type(const ol_obj_namedtuple_type_t *t) {
    return reinterpret_cast<const ol_obj_type_t *>(t);
}

// The same record in flash with a fixed field count, for native modules
// named tuples; its slots follow ol_namedtuple_slot_index.
template <size_t N>
struct ol_rom_namedtuple_type_t {
    ol_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    ol_type_slot_indices_t slot_index;
    ol_type_slot_t slots[8];
    size_t n_fields;
    qstr fields[N];
};
static_assert(offsetof(ol_rom_namedtuple_type_t<1>, fields) == offsetof(ol_obj_namedtuple_type_t, fields));

// The slot order of every named-tuple type: make_new, print, unary_op,
// binary_op, attr, subscr, iter, parent. All but make_new are these.
inline constexpr ol_type_slot_indices_t ol_namedtuple_slot_index =
    ol_type_slot_indices({OL_SLOT_make_new, OL_SLOT_print, OL_SLOT_unary_op, OL_SLOT_binary_op, OL_SLOT_attr,
                          OL_SLOT_subscr, OL_SLOT_iter, OL_SLOT_parent});
void ol_obj_namedtuple_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind);
void ol_obj_namedtuple_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest);

// A zeroed record for n_fields fields, each given as a string object (fields
// null leaves them for the caller).
ol_obj_namedtuple_type_t *ol_obj_new_namedtuple_base(size_t n_fields, const ol_obj_t *fields);
// The field's index, or -1.
ol_int_t ol_obj_namedtuple_find_field(const ol_obj_namedtuple_type_t *type, qstr name);
// namedtuple(name, fields): the function of the collections module.
extern const ol_obj_fun_builtin_fixed_t ol_namedtuple_obj;

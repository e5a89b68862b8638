// What the files of array, bytearray and memoryview share among themselves:
// element access, growth of the element block, and the slot functions that
// the three type records list. Not for use outside these types.
#pragma once

#include "py/binary.h"
#include "py/objarray.h"

struct vstr_t;

inline ol_obj_array_t *as_array(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_array_t>(o); }
inline char array_code(const ol_obj_array_t *a) { return static_cast<char>(a->typecode & OL_OBJ_ARRAY_TYPECODE_MASK); }
inline size_t array_item_size(const ol_obj_array_t *a) { return ol_binary_get_size('@', array_code(a), nullptr); }
inline bool array_is_view(const ol_obj_array_t *a) { return a->base.type == &ol_type_memoryview; }
// The view's offset counts only for a memoryview.
inline size_t array_offset(const ol_obj_array_t *a) { return array_is_view(a) ? a->free : 0; }
inline byte *array_first(const ol_obj_array_t *a) {
    return static_cast<byte *>(a->items) + array_offset(a) * array_item_size(a);
}
inline bool array_view_writable(const ol_obj_array_t *a) { return (a->typecode & OL_OBJ_ARRAY_TYPECODE_FLAG_RW) != 0; }

// True for array, bytearray and memoryview objects (not instances of classes
// derived from them).
bool ol_obj_is_array_family(ol_obj_t o);

// A new array (code other than 1) or bytearray (code 1) of n zeroed elements.
// ValueError "bad typecode" for codes that are not element codes.
ol_obj_array_t *array_new(char typecode, size_t n);
// n * size as a byte count; MemoryError when it does not fit a size_t.
size_t array_bytes(size_t n, size_t size);
// Makes room for n more elements after len (free >= n afterwards), growing
// the block by exactly what is missing.
void array_reserve(ol_obj_array_t *self, size_t n);
// Reallocates the block to exactly n elements (n >= len); free follows.
void array_set_capacity(ol_obj_array_t *self, size_t n);
// Uses n elements of the room that array_reserve made.
void array_take_free(ol_obj_array_t *self, size_t n);
// free may be counted short: spare room that is not recorded is only unused.
void array_set_free(ol_obj_array_t *self, size_t free);
// extend(x) on an array or bytearray.
void array_extend_impl(ol_obj_t self_in, ol_obj_t arg);
ol_obj_t ol_obj_new_bytearray_from_vstr(vstr_t *vstr);

ol_obj_t array_unary_op(ol_unary_op_t op, ol_obj_t self_in);
ol_obj_t array_binary_op(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in);
ol_obj_t array_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value);
ol_obj_t array_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf);
ol_int_t array_get_buffer(ol_obj_t self_in, ol_buffer_info_t *bufinfo, ol_uint_t flags);

struct ol_obj_dict_t;
struct ol_obj_fun_builtin_fixed_t;
// append and extend head the method table that bytearray shares with the
// byte strings; the locals dictionaries are windows into that table.
extern const ol_obj_fun_builtin_fixed_t ol_array_append_obj;
extern const ol_obj_fun_builtin_fixed_t ol_array_extend_obj;
extern const ol_obj_dict_t ol_obj_array_locals_dict;
extern const ol_obj_dict_t ol_obj_bytearray_locals_dict;

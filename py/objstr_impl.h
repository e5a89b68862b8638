// What the files of str and bytes share among themselves: the type checks,
// the argument-type rule, substring search and the formatting entry points.
// Not for use outside the string types.
#pragma once

#include "py/objstr.h"

struct ol_obj_dict_t;

// True for the types whose binary operation is the string one (str, bytes).
bool ol_obj_is_str_or_bytes(ol_obj_t o);
// bytearray counts as bytes.
bool ol_str_type_is_bytes_like(const ol_obj_type_t *type);

// The bytes of a str, bytes or bytearray: self of a method, or an argument that
// passed str_check_arg_type. Never null, even for an empty bytearray.
const byte *str_bytes_like_data(ol_obj_t o, size_t *len);

// TypeError "can't convert '%q' object to %q implicitly".
[[noreturn]] void bad_implicit_conversion(ol_obj_t self_in);
// arg must be of self_type (bytes and bytearray interchangeable).
void str_check_arg_type(const ol_obj_type_t *self_type, ol_obj_t arg);

// The byte position of a character index of a str, or of a byte index for
// byte types; slice bounds are clamped.
const byte *str_index_to_ptr(const ol_obj_type_t *type, const byte *self_data, size_t self_len,
                             ol_obj_t index, bool is_slice);

// A new object of a string type over a piece of a text of that type cut at
// character boundaries (so a str piece is valid UTF-8 without a check).
ol_obj_t str_new_piece(const ol_obj_type_t *type, const byte *data, size_t len);

// direction 1 searches forward, -1 backward; null when absent.
const byte *find_subbytes(const byte *haystack, size_t hlen, const byte *needle, size_t nlen,
                          int direction);

// fmt % rhs.
ol_obj_t str_modulo_format(ol_obj_t fmt, ol_obj_t rhs);

struct ol_obj_fun_builtin_var_t;
// bytes.hex, which memoryview shares.
extern const ol_obj_fun_builtin_var_t bytes_hex_obj;

extern const ol_obj_dict_t ol_obj_str_locals_dict;
extern const ol_obj_dict_t ol_obj_bytes_locals_dict;

// The native element codec: the size of an element of each type code, and the
// conversion between a stored element and an object. Arrays, byte arrays and
// memory views keep their elements this way; structure packing builds its byte
// orders and alignment on the same table.
#pragma once

#include "py/obj.h"

// The type code of a bytearray's elements (unsigned bytes; not a letter).
constexpr char OL_BYTEARRAY_TYPECODE = 1;

// The element size of val_type; struct_type '@' is the native table (the size
// is also the alignment), '<' and '>' the same sizes with alignment 1. Stores
// the alignment through palign when it is not null. ValueError "bad typecode"
// for anything else.
size_t ol_binary_get_size(char struct_type, char val_type, size_t *palign);

// The element at index of the array at p (codes e and x read as 0).
ol_obj_t ol_binary_get_val_array(char typecode, const void *p, size_t index);
// Converts obj and stores it, range-checked: OverflowError "value must fit in
// %d byte(s)", TypeError "can't convert %s to int".
void ol_binary_set_val_array(char typecode, void *p, size_t index, ol_obj_t obj);
// Stores a machine integer without a range check, truncated to the element size.
void ol_binary_set_val_array_from_int(char typecode, void *p, size_t index, ol_int_t val);

// Signedness of a code: lower case signed, upper case and code 1 unsigned.
constexpr bool ol_binary_is_signed(char typecode) { return typecode >= 'a' && typecode <= 'z'; }

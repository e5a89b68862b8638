// Reading and writing one packed field of a binary record: the field sizes and
// alignments of the three layouts, byte order, alignment measured from the
// record start, and the half-precision float encoding. The struct module walks
// its format strings with these.
#pragma once

#include <cstdint>

#include "py/obj.h"

// Layout characters after parsing: '@' native (aligned, little-endian on this
// board), '<' little-endian and '>' big-endian (both unaligned).
constexpr char OL_STRUCT_NATIVE = '@';
constexpr char OL_STRUCT_LITTLE = '<';
constexpr char OL_STRUCT_BIG = '>';

// The size of one field of code val_type in the layout (the element codec's
// table); its alignment goes to *align when align is not null. The native
// alignments are the board's (8-byte integers and doubles 8-aligned), never
// the host compiler's. Unknown codes raise ValueError "bad typecode".
size_t ol_binary_struct_field_size(char struct_type, char val_type, size_t *align);

// The size bytes at src, most significant first in the given order, as a
// 64-bit integer, sign-extended from the top bit when is_signed.
int64_t ol_binary_get_int(size_t size, bool is_signed, bool big_endian, const byte *src);
// Writes the low size bytes (at most 8) of val in the given order.
void ol_binary_set_int(size_t size, bool big_endian, byte *dest, uint64_t val);

// One value at *p (aligned from p_base in the native layout); *p moves past it.
ol_obj_t ol_binary_get_val(char struct_type, char val_type, const byte *p_base, const byte **p);
void ol_binary_set_val(char struct_type, char val_type, ol_obj_t obj, const byte *p_base, byte **p);

// One value of code val_type and size bytes (its field size) at src or dest,
// no alignment applied.
ol_obj_t ol_binary_struct_get(char val_type, size_t size, bool big_endian, const byte *src);
void ol_binary_struct_set(char val_type, size_t size, bool big_endian, ol_obj_t obj, byte *dest);

// binary16 from and to single precision.
uint16_t ol_binary_float_to_half(ol_float_t x);
ol_float_t ol_binary_half_to_float(uint16_t h);

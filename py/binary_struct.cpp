// Packed fields of binary records: sizes, alignment, byte order, integers of
// 1 to 8 bytes, single, double and half-precision floats.
#include "py/binary_struct.h"

#include <bit>
#include <cstring>

#include "py/binary.h"
#include "py/objint.h"
#include "py/runtime.h"

namespace {

[[noreturn]] void bad_typecode() { ol_raise_ValueError(OL_ERROR_TEXT("bad typecode")); }

bool is_signed_code(char c) { return c >= 'a' && c <= 'z'; }

// Moves *p up to the next multiple of the field's alignment, counted from p_base and not from
// address zero, and reports the field size. At offset 5 with alignment 4 the step is (4 - 1) % 4 =
// 3. At offset 8 the inner term is 4, and the outer modulo turns it into 0. An alignment of 1
// gives no step.
void align_from_base(char struct_type, char val_type, const byte *p_base, const byte **p, size_t *size) {
    size_t align;
    *size = ol_binary_struct_field_size(struct_type, val_type, &align);
    size_t offset = static_cast<size_t>(*p - p_base);
    *p += (align - offset % align) % align;
}

}  // namespace

// The element codec's table serves every code but the byte array's own,
// which is no format character.
size_t ol_binary_struct_field_size(char struct_type, char val_type, size_t *align) {
    // The shared table would accept this code as a one-byte element, so it has to be refused
    // before the call.
    if (val_type == OL_BYTEARRAY_TYPECODE) {
        bad_typecode();
    }
    return ol_binary_get_size(struct_type, val_type, align);
}

int64_t ol_binary_get_int(size_t size, bool is_signed, bool big_endian, const byte *src) {
    uint64_t v = 0;
    for (size_t i = 0; i < size; i++) {
        // Bytes enter from the most significant end, so little-endian input is read backwards: 01
        // 02 gives 0x0201, and the same bytes in big-endian order give 0x0102.
        v = (v << 8) | src[big_endian ? i : size - 1 - i];
    }
    // Copies the top bit of the field into the higher bits: the single byte 0xff becomes -1. Eight
    // bytes already fill the result, and shifting by 64 would be undefined, hence the size test.
    if (is_signed && size < 8 && (v >> (8 * size - 1)) & 1) {
        v |= ~uint64_t{0} << (8 * size);
    }
    return static_cast<int64_t>(v);
}

void ol_binary_set_int(size_t size, bool big_endian, byte *dest, uint64_t val) {
    for (size_t i = 0; i < size; i++) {
        // Step i takes the i-th least significant byte and places it from the front or the back.
        // With size 2, 0x0102 is written as 02 01 in little-endian order.
        dest[big_endian ? size - 1 - i : i] = static_cast<byte>(val >> (8 * i));
    }
}

// Rounds half up at the first dropped mantissa bit. Values below the smallest
// half subnormal, single-precision subnormals included, become a signed zero.
uint16_t ol_binary_float_to_half(ol_float_t x) {
    uint32_t bits = std::bit_cast<uint32_t>(x);
    uint32_t sign = (bits >> 16) & 0x8000;
    uint32_t e = (bits >> 23) & 0xff;
    uint32_t mant = bits & 0x7fffff;
    // Keeps the top 10 mantissa bits and adds the first dropped one. The sum can reach 0x400, a
    // carry that the normal case below moves into the exponent.
    uint32_t m = (mant >> 13) + ((mant >> 12) & 1);
    uint32_t exp16, mant16;
    if (e == 255) {
        // Infinity keeps mantissa 0; a NaN must keep a non-zero one.
        exp16 = 31;
        // A NaN whose kept bits are all zero gets 0x200, since a zero mantissa would turn it into
        // infinity.
        mant16 = mant == 0 ? 0 : ((m & 0x3ff) != 0 ? (m & 0x3ff) : 0x200);
    } else if (e == 0) {
        exp16 = 0;
        mant16 = 0;
    } else {
        // Rebiases the exponent from 127 to 15, so 1.0 has e = 127 and t = 15. A result of 0 or
        // less needs a subnormal half, and 31 or more is too large for a finite one.
        int32_t t = static_cast<int32_t>(e) - 112;
        if (t <= 0) {
            exp16 = 0;
            if (e < 101) {
                mant16 = 0;
            } else {
                // Restores the implicit leading one and shifts it into subnormal position, keeping
                // one extra bit for rounding. 2^-15 has e = 112, so 0x400 is halved to 0x200,
                // which is 512 units of 2^-24.
                uint32_t shifted = (m | 0x400) >> (112 - e);
                // Rounding may give 0x400 here. With exp16 at 0 that bit lands in the exponent
                // field and encodes 2^-14, the smallest normal half.
                mant16 = (shifted >> 1) + (shifted & 1);
            }
        } else if (t >= 31) {
            exp16 = 31;
            mant16 = 0;
        } else {
            exp16 = static_cast<uint32_t>(t);
            mant16 = m;
            // The mantissa overflowed in rounding, so the value becomes the next power of two.
            if (mant16 == 0x400) {
                mant16 = 0;
                exp16++;
            }
        }
        // The carry above can lift exponent 30 to 31: 65520 has m = 0x400 and t = 30, and ends up
        // as infinity.
        if (exp16 >= 31) {
            exp16 = 31;
            mant16 = 0;
        }
    }
    return static_cast<uint16_t>(sign | (exp16 << 10) | mant16);
}

ol_float_t ol_binary_half_to_float(uint16_t h) {
    uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    uint32_t exp16 = (h >> 10) & 0x1f;
    uint32_t mant16 = h & 0x3ff;
    uint32_t bits;
    if (exp16 == 31) {
        bits = sign | 0x7f800000 | (mant16 << 13);
    } else if (exp16 == 0) {
        // Subnormal halves are exact multiples of 2^-24.
        ol_float_t f = static_cast<ol_float_t>(mant16) * 0x1p-24f;
        return sign ? -f : f;
    } else {
        // Adding 112 turns bias 15 into bias 127: 0x3c00 has exp16 = 15, which gives 127 and so
        // 1.0.
        bits = sign | ((exp16 + 112) << 23) | (mant16 << 13);
    }
    return std::bit_cast<ol_float_t>(bits);
}

ol_obj_t ol_binary_struct_get(char val_type, size_t size, bool big_endian, const byte *src) {
    switch (val_type) {
        // The float codes read their bytes as an unsigned integer of fixed width and reinterpret
        // the bits, so byte order is handled in one place and size is not used.
        case 'e': return ol_obj_new_float(ol_binary_half_to_float(static_cast<uint16_t>(ol_binary_get_int(2, false, big_endian, src))));
        case 'f': return ol_obj_new_float(std::bit_cast<ol_float_t>(static_cast<uint32_t>(ol_binary_get_int(4, false, big_endian, src))));
        case 'd': return ol_obj_new_float(static_cast<ol_float_t>(std::bit_cast<double>(ol_binary_get_int(8, false, big_endian, src))));
        default: break;
    }
    bool is_signed = is_signed_code(val_type);
    int64_t v = ol_binary_get_int(size, is_signed, big_endian, src);
    if (is_signed) {
        return ol_small_int_fits(v) ? ol_obj_new_small_int(static_cast<ol_int_t>(v)) : ol_obj_new_int_from_ll(v);
    }
    // An unsigned 8-byte field comes back in a signed type. Casting it back recovers values from
    // 2^63 up, which would otherwise look negative.
    uint64_t u = static_cast<uint64_t>(v);
    return u <= static_cast<uint64_t>(OL_SMALL_INT_MAX) ? ol_obj_new_small_int(static_cast<ol_int_t>(u))
                                                        : ol_obj_new_int_from_ull(u);
}

ol_obj_t ol_binary_get_val(char struct_type, char val_type, const byte *p_base, const byte **p) {
    size_t size;
    align_from_base(struct_type, val_type, p_base, p, &size);
    // Keeps the aligned start before the cursor moves on.
    const byte *src = *p;
    *p += size;
    return ol_binary_struct_get(val_type, size, struct_type == OL_STRUCT_BIG, src);
}

// Whether a small integer fits size bytes; the owner's check raises otherwise.
static bool small_int_fits_bytes(ol_int_t v, size_t size, bool is_signed) {
    // A negative value never fits an unsigned field, and after this test only the upper limit
    // matters for unsigned codes.
    if (!is_signed && v < 0) {
        return false;
    }
    // Wider fields count as large enough for a small integer. This also keeps the shift below at
    // 24 bits or less.
    if (size >= 4) {
        return true;
    }
    // For one byte the limit is 128 when signed, allowing -128 to 127, and 256 when unsigned,
    // allowing 0 to 255.
    ol_int_t limit = ol_int_t{1} << (8 * size - (is_signed ? 1 : 0));
    return v < limit && (!is_signed || v >= -limit);
}

void ol_binary_struct_set(char val_type, size_t size, bool big_endian, ol_obj_t obj, byte *dest) {
    switch (val_type) {
        case 'f':
            ol_binary_set_int(4, big_endian, dest, std::bit_cast<uint32_t>(ol_obj_get_float(obj)));
            return;
        case 'd':
            ol_binary_set_int(8, big_endian, dest,
                              std::bit_cast<uint64_t>(static_cast<double>(ol_obj_get_float(obj))));
            return;
        case 'e':
            ol_binary_set_int(2, big_endian, dest, ol_binary_float_to_half(ol_obj_get_float(obj)));
            return;
        default: break;
    }
    bool is_signed = is_signed_code(val_type);
    if (ol_obj_is_small_int(obj)) {
        ol_int_t v = ol_obj_small_int_value(obj);
        if (!small_int_fits_bytes(v, size, is_signed)) {
            ol_small_int_buffer_overflow_check(v, size, is_signed);
        }
        // The low bytes of the sign-extended value are its two's complement form: -2 in two
        // little-endian bytes is fe ff.
        ol_binary_set_int(size, big_endian, dest, static_cast<uint64_t>(static_cast<int64_t>(v)));
        return;
    }
    if (ol_obj_is_type(obj, &ol_type_int)) {
        ol_obj_int_buffer_overflow_check(obj, size, is_signed);
        ol_obj_int_to_bytes_impl(obj, big_endian, size, dest);
        return;
    }
    ol_int_t v = ol_obj_get_int(obj);
    ol_small_int_buffer_overflow_check(v, size, is_signed);
    // Sign extension fills the upper bytes of an 8-byte field.
    ol_binary_set_int(size, big_endian, dest, static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// Alignment works on a const copy of the cursor, and the cast back is valid because the pointer
// came from a writable one. Bytes skipped for alignment are not written. *p moves on before the
// value is converted, so it has already advanced if the conversion raises.
void ol_binary_set_val(char struct_type, char val_type, ol_obj_t obj, const byte *p_base, byte **p) {
    const byte *cp = *p;
    size_t size;
    align_from_base(struct_type, val_type, p_base, &cp, &size);
    byte *dest = const_cast<byte *>(cp);
    *p = dest + size;
    ol_binary_struct_set(val_type, size, struct_type == OL_STRUCT_BIG, obj, dest);
}

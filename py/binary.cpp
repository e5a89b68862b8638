// The native element codec. Elements are stored in the machine's order (little
// endian on the board and on the simulator) and read and written through
// memcpy, since a view's elements need not be aligned.
#include "py/binary.h"

#include <cstring>

#include "py/objint.h"
#include "py/runtime.h"

// Converts between stored array elements and objects by switching on the type code, with every
// read and write of memory going through the load and store templates or an integer's own byte
// writer. Reading picks the cheapest object that can hold the value. Writing an object takes the
// size from the shared table, checks the range and only then stores, while the variant for machine
// integers skips the check and truncates.
[[noreturn]] static void raise_bad_typecode() { ol_raise_ValueError(OL_ERROR_TEXT("bad typecode")); }

// The layout character is checked first, then the code picks the size, and alignment follows from
// both: 'd' gives 8 and 8 under '@', but 8 and 1 under '<'.
size_t ol_binary_get_size(char struct_type, char val_type, size_t *palign) {
    if (struct_type != '@' && struct_type != '<' && struct_type != '>') {
        raise_bad_typecode();
    }
    size_t size;
    switch (val_type) {
        case OL_BYTEARRAY_TYPECODE:
        case 'b': case 'B': case 'x': size = 1; break;
        case 'h': case 'H': case 'e': size = 2; break;
        case 'i': case 'I': case 'l': case 'L': case 'f': size = 4; break;
        case 'q': case 'Q': case 'd': size = 8; break;
        // raise_bad_typecode does not return, so size is set on every path that reaches the end.
        default: raise_bad_typecode();
    }
    if (palign != nullptr) {
        *palign = struct_type == '@' ? size : 1;
    }
    return size;
}

// index counts elements, not bytes: load<int16_t>(p, 3) reads bytes 6 and 7. No bounds are
// checked, so the caller must keep index inside the array.
template <typename T>
static T load(const void *p, size_t index) {
    T v;
    std::memcpy(&v, static_cast<const byte *>(p) + index * sizeof(T), sizeof(T));
    return v;
}

template <typename T>
static void store(void *p, size_t index, T v) {
    std::memcpy(static_cast<byte *>(p) + index * sizeof(T), &v, sizeof(T));
}

ol_obj_t ol_binary_get_val_array(char typecode, const void *p, size_t index) {
    switch (typecode) {
        case 'b': return ol_obj_new_small_int(load<int8_t>(p, index));
        case OL_BYTEARRAY_TYPECODE:
        case 'B': return ol_obj_new_small_int(load<uint8_t>(p, index));
        case 'h': return ol_obj_new_small_int(load<int16_t>(p, index));
        case 'H': return ol_obj_new_small_int(load<uint16_t>(p, index));
        case 'i':
        // A 32-bit value may lie outside the small integer range, so the general constructor is
        // used here, unlike for the narrower codes.
        case 'l': return ol_obj_new_int(load<int32_t>(p, index));
        case 'I':
        case 'L': return ol_obj_new_int_from_uint(load<uint32_t>(p, index));
        case 'q': {
            int64_t v = load<int64_t>(p, index);
            // The range test runs on the 64-bit value, because casting to ol_int_t first could
            // drop the high bits.
            return ol_small_int_fits(v) ? ol_obj_new_small_int(static_cast<ol_int_t>(v)) : ol_obj_new_int_from_ll(v);
        }
        case 'Q': {
            uint64_t v = load<uint64_t>(p, index);
            return v <= static_cast<uint64_t>(OL_SMALL_INT_MAX) ? ol_obj_new_small_int(static_cast<ol_int_t>(v))
                                                               : ol_obj_new_int_from_ull(v);
        }
        case 'f': return ol_obj_new_float(load<float>(p, index));
        case 'd': return ol_obj_new_float(static_cast<ol_float_t>(load<double>(p, index)));
        default: return ol_obj_new_small_int(0);
    }
}

// Signed and unsigned codes share one store, since truncation leaves the same bits for both: -1
// becomes 0xff, and 300 becomes 44 in a one-byte element.
void ol_binary_set_val_array_from_int(char typecode, void *p, size_t index, ol_int_t val) {
    switch (typecode) {
        case OL_BYTEARRAY_TYPECODE:
        case 'b':
        case 'B':
        case 'x': store<uint8_t>(p, index, static_cast<uint8_t>(val)); break;
        case 'h':
        case 'H':
        case 'e': store<uint16_t>(p, index, static_cast<uint16_t>(val)); break;
        case 'i':
        case 'I':
        case 'l':
        case 'L': store<uint32_t>(p, index, static_cast<uint32_t>(val)); break;
        case 'q':
        // Widening to int64_t first extends the sign, so -1 fills all eight bytes with ones.
        case 'Q': store<int64_t>(p, index, static_cast<int64_t>(val)); break;
        case 'f': store<float>(p, index, static_cast<float>(val)); break;
        case 'd': store<double>(p, index, static_cast<double>(val)); break;
        default: break;
    }
}

void ol_binary_set_val_array(char typecode, void *p, size_t index, ol_obj_t obj) {
    // The float codes must leave before the integer path, because the size table accepts them too.
    if (typecode == 'f') {
        store<float>(p, index, ol_obj_get_float(obj));
        return;
    }
    if (typecode == 'd') {
        store<double>(p, index, static_cast<double>(ol_obj_get_float(obj)));
        return;
    }
    size_t size = ol_binary_get_size('@', typecode, nullptr);
    bool is_signed = ol_binary_is_signed(typecode);
    if (ol_obj_is_type(obj, &ol_type_int)) {
        // The check precedes the write, so a value that does not fit leaves the element unchanged.
        ol_obj_int_buffer_overflow_check(obj, size, is_signed);
        ol_obj_int_to_bytes_impl(obj, false, size, static_cast<byte *>(p) + index * size);
        return;
    }
    ol_int_t v = ol_obj_get_int(obj);
    ol_small_int_buffer_overflow_check(v, size, is_signed);
    // The range was checked just above, so the truncating store loses nothing.
    ol_binary_set_val_array_from_int(typecode, p, index, v);
}

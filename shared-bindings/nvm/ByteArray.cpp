// nvm.ByteArray's Python face: length, truth, item and slice access.
#include "shared-bindings/nvm/ByteArray.h"

#include "py/argcheck.h"
#include "py/binary.h"
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objslice.h"
#include "py/runtime.h"
#include "py/sequence.h"

// Presents the non-volatile memory to scripts as a fixed-size sequence of bytes. The object itself
// holds no data: lengths, reads and writes all go to the port layer, and the length is fetched
// anew for each operation. One subscript handler serves loading, storing and deleting, told apart
// by the value argument: null means delete, the sentinel means load, and anything else is the
// value to store. Slices and single indexes then take separate paths, and each checks its input
// fully before asking the port to write.
static ol_obj_t nvm_bytearray_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    uint32_t len = common_hal_nvm_bytearray_get_length(ol_obj_to_ptr<const nvm_bytearray_obj_t>(self_in));
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(len != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(len);
        // Null tells the runtime that the operator is not supported.
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t nvm_bytearray_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    const nvm_bytearray_obj_t *self = ol_obj_to_ptr<const nvm_bytearray_obj_t>(self_in);
    if (value == OL_OBJ_NULL) {
        return OL_OBJ_NULL;  // deletion is not supported
    }
    uint32_t len = common_hal_nvm_bytearray_get_length(self);
    if (ol_obj_is_type(index, &ol_type_slice)) {
        ol_bound_slice_t slice;
        if (!ol_seq_get_fast_slice_indexes(len, index, &slice)) {
            ol_raise_NotImplementedError(OL_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // An inverted slice counts as empty instead of wrapping to a huge unsigned length: [2:6]
        // gives 4, [7:3] gives 0.
        uint32_t slice_len = slice.stop > slice.start ? static_cast<uint32_t>(slice.stop - slice.start) : 0;
        if (value == OL_OBJ_SENTINEL) {
            // A slice read returns a fresh copy, so later changes to that bytearray do not reach
            // the memory. An empty slice skips the port call.
            ol_obj_t result = ol_obj_new_bytearray_of_zeros(slice_len);
            ol_buffer_info_t out;
            ol_get_buffer_raise(result, &out, OL_BUFFER_WRITE);
            if (slice_len != 0) {
                common_hal_nvm_bytearray_get_bytes(self, slice.start, slice_len, static_cast<uint8_t *>(out.buf));
            }
            return result;
        }
        if (!ol_obj_is_type(value, &ol_type_array) && !ol_obj_is_type(value, &ol_type_bytearray) &&
            !ol_obj_is_type(value, &ol_type_memoryview) && !ol_obj_is_type(value, &ol_type_bytes)) {
            ol_raise_NotImplementedError(OL_ERROR_TEXT("array/bytes required on right side"));
        }
        ol_buffer_info_t in;
        ol_get_buffer_raise(value, &in, OL_BUFFER_READ);
        // The memory cannot grow or shrink, so a slice store must replace exactly as many bytes as
        // it covers.
        if (in.len != slice_len) {
            ol_raise_ValueError(OL_ERROR_TEXT("Slice and value different lengths."));
        }
        // The length above is in bytes, so an array of two 16-bit items would match a 4-byte
        // slice; the item size check is what refuses it.
        if (ol_binary_get_size('@', static_cast<char>(in.typecode), nullptr) != 1) {
            ol_raise_ValueError(OL_ERROR_TEXT("Array values should be single bytes."));
        }
        if (slice_len != 0 &&
            !common_hal_nvm_bytearray_set_bytes(self, slice.start, static_cast<const uint8_t *>(in.buf), slice_len)) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("Unable to write to nvm."));
        }
        return ol_const_none;
    }
    // Negative indexes count from the end, so -1 in a memory of 10 bytes becomes 9. An index
    // outside the length raises here, before the port is called.
    size_t i = ol_get_index(&nvm_bytearray_type, len, index, false);
    if (value == OL_OBJ_SENTINEL) {
        uint8_t byte;
        common_hal_nvm_bytearray_get_bytes(self, i, 1, &byte);
        return ol_obj_new_small_int(byte);
    }
    // The range check must precede the narrowing cast; otherwise 256 would be stored as 0.
    uint8_t byte = static_cast<uint8_t>(ol_arg_validate_int_range(ol_obj_get_int(value), 0, 255, OL_QSTR_bytes));
    if (!common_hal_nvm_bytearray_set_bytes(self, i, &byte, 1)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Unable to write to nvm."));
    }
    return ol_const_none;
}

OL_DEFINE_CONST_OBJ_TYPE(nvm_bytearray_type, OL_QSTR_ByteArray, OL_TYPE_FLAG_NONE, unary_op, nvm_bytearray_unary_op,
                         subscr, nvm_bytearray_subscr);
constexpr nvm_bytearray_obj_t common_hal_mcu_nvm_obj = {{&nvm_bytearray_type}};

constexpr ol_rom_map_elem_t nvm_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_nvm)},
    {OL_ROM_QSTR(OL_QSTR_ByteArray), OL_ROM_PTR(&nvm_bytearray_type)},
};
OL_DEFINE_CONST_DICT(nvm_module_globals, nvm_module_globals_table);
extern const ol_obj_module_t ol_module_nvm;
OL_DEFINE_CONST_MODULE(ol_module_nvm, nvm_module_globals);

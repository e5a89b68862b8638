// The struct module's Python face: argument checks and buffer access for
// calcsize, pack, pack_into, unpack and unpack_from.
#include "shared-module/struct/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"

namespace {

// A negative offset counts from the end; one still negative is out of range.
size_t buffer_offset(ol_obj_t offset_in, size_t len) {
    // With a buffer of 10 bytes, an offset of -3 becomes 7, while -12 becomes -2 and raises. An
    // offset of 25 is cut to 10, so the caller gets an empty range and not a pointer outside the
    // buffer.
    ol_int_t offset = ol_obj_get_int(offset_in);
    if (offset < 0) {
        offset += static_cast<ol_int_t>(len);
        if (offset < 0) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("Buffer too small"));
        }
    }
    // Past the end, the packing's own size check reports it.
    return static_cast<size_t>(offset) > len ? len : static_cast<size_t>(offset);
}

}  // namespace

// The size is computed in 64 bits. One that fits a small int is returned without a heap object; a
// larger one becomes a big integer, so it is not cut short.
static ol_obj_t struct_calcsize(ol_obj_t fmt_in) {
    uint64_t size = shared_modules_struct_calcsize(fmt_in);
    return size <= static_cast<uint64_t>(OL_SMALL_INT_MAX) ? ol_obj_new_small_int(static_cast<ol_int_t>(size))
                                                           : ol_obj_new_int_from_ull(size);
}
OL_DEFINE_CONST_FUN_OBJ_1(struct_calcsize_obj, struct_calcsize);

// args[0] is the format and the rest are the values. The minimum of 1 in the function object keeps
// n_args - 1 from wrapping below zero.
static ol_obj_t struct_pack(size_t n_args, const ol_obj_t *args) {
    return shared_modules_struct_pack(args[0], n_args - 1, args + 1);
}
OL_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_obj, 1, struct_pack);

// The arguments are format, buffer, offset and then the values, which are packed in place into the
// caller's buffer.
static ol_obj_t struct_pack_into(size_t n_args, const ol_obj_t *args) {
    ol_buffer_info_t info;
    ol_get_buffer_raise(args[1], &info, OL_BUFFER_WRITE);
    byte *start = static_cast<byte *>(info.buf);
    // One past the last byte; the packing gets this as its limit, whatever the offset is.
    byte *end = start + info.len;
    // The result is at most info.len, so start + offset never passes end. For 8 bytes and an
    // offset of 20 the two are equal and no room is left.
    size_t offset = buffer_offset(args[2], info.len);
    shared_modules_struct_pack_into(args[0], start + offset, end, n_args - 3, args + 3);
    return ol_const_none;
}
// The minimum of 3 guarantees that args[2] exists and that n_args - 3 cannot wrap.
OL_DEFINE_CONST_FUN_OBJ_VAR(struct_pack_into_obj, 3, struct_pack_into);

// A third argument is accepted and ignored.
static ol_obj_t struct_unpack(size_t, const ol_obj_t *args) {
    ol_buffer_info_t info;
    ol_get_buffer_raise(args[1], &info, OL_BUFFER_READ);
    const byte *p = static_cast<const byte *>(info.buf);
    // Hands over the whole buffer with a last argument of true, whereas struct_unpack_from hands
    // over the part after its offset with false.
    return shared_modules_struct_unpack_from(args[0], p, p + info.len, true);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(struct_unpack_obj, 2, 3, struct_unpack);

// Takes its arguments by position or by name; without an offset, reading starts at the first byte.
static ol_obj_t struct_unpack_from(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_format, ARG_buffer, ARG_offset };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_format, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_buffer, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_offset, OL_ARG_INT, ol_arg_val_t::of_int(0)},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    ol_buffer_info_t info;
    ol_get_buffer_raise(vals[ARG_buffer].u_obj, &info, OL_BUFFER_READ);
    const byte *p = static_cast<const byte *>(info.buf);
    // The parsed number is wrapped as a Python integer again because buffer_offset takes an
    // object, as it gets from pack_into. Negative offsets therefore work the same in both: -4 in a
    // buffer of 16 bytes starts at byte 12.
    size_t offset = buffer_offset(ol_obj_new_int(vals[ARG_offset].u_int), info.len);
    return shared_modules_struct_unpack_from(vals[ARG_format].u_obj, p + offset, p + info.len, false);
}
OL_DEFINE_CONST_FUN_OBJ_KW(struct_unpack_from_obj, 1, struct_unpack_from);

constexpr ol_rom_map_elem_t struct_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_struct)},
    {OL_ROM_QSTR(OL_QSTR_calcsize), OL_ROM_PTR(&struct_calcsize_obj)},
    {OL_ROM_QSTR(OL_QSTR_pack), OL_ROM_PTR(&struct_pack_obj)},
    {OL_ROM_QSTR(OL_QSTR_pack_into), OL_ROM_PTR(&struct_pack_into_obj)},
    {OL_ROM_QSTR(OL_QSTR_unpack), OL_ROM_PTR(&struct_unpack_obj)},
    {OL_ROM_QSTR(OL_QSTR_unpack_from), OL_ROM_PTR(&struct_unpack_from_obj)},
};
OL_DEFINE_CONST_DICT(struct_globals, struct_globals_table);
// Without this earlier extern declaration the const module object would be local to this source
// file.
extern const ol_obj_module_t struct_module;
OL_DEFINE_CONST_MODULE(struct_module, struct_globals);

// busio.I2C's Python face: no construction from pins on this board, the lock
// rules and the transfers with their buffer selections.
#include "shared-bindings/busio/I2C.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util/buffer_bounds.h"
#include "shared-bindings/util/deinit.h"

// Gives Python code access to an I2C bus and guards the common_hal functions behind it. A script
// calls try_lock, then probes, scans or transfers, then calls unlock; checked refuses a released
// bus, and checked_locked also refuses one that is not locked. Each transfer parses its arguments,
// obtains the buffer, narrows it to the selected part and passes that span down. A nonzero result
// comes back through check_error as an OSError.
constexpr int32_t END_DEFAULT = 2147483647;

// The arguments are still parsed and both pins checked, so a malformed call or a rejected pin gets
// its own error. Only a call that passes these checks reaches the NotImplementedError, and no path
// returns an object.
static ol_obj_t busio_i2c_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    enum { ARG_scl, ARG_sda, ARG_frequency, ARG_timeout };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_scl, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_sda, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_frequency, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(100000)},
        {OL_QSTR_timeout, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(255)},
    };
    ol_arg_val_t vals[4];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    validate_obj_is_free_pin(vals[ARG_scl].u_obj, OL_QSTR_scl);
    validate_obj_is_free_pin(vals[ARG_sda].u_obj, OL_QSTR_sda);
    ol_raise_NotImplementedError_varg(OL_ERROR_TEXT("Use device tree to define %q devices"), OL_QSTR_I2C);
}

// Converts the Python object and raises if the bus has been released, so callers can use the
// result without testing it again.
static busio_i2c_obj_t *checked(ol_obj_t self_in) {
    busio_i2c_obj_t *self = ol_obj_to_ptr<busio_i2c_obj_t>(self_in);
    if (common_hal_busio_i2c_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

static busio_i2c_obj_t *checked_locked(ol_obj_t self_in) {
    // The released state is tested first, so a bus after deinit reports that rather than a missing
    // lock.
    busio_i2c_obj_t *self = checked(self_in);
    if (!common_hal_busio_i2c_has_lock(self)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Function requires lock"));
    }
    return self;
}

// The lower layer reports failure as a negative error number, while OSError carries the positive
// one: -5 raises OSError with 5. Zero means success.
static void check_error(int err) {
    if (err != 0) {
        ol_raise_OSError(-err);
    }
}

// Skips checked on purpose of repeated use: the same function serves as __del__, so it can run
// again after an explicit deinit and must not raise the deinited error here.
static ol_obj_t busio_i2c_deinit(ol_obj_t self_in) {
    common_hal_busio_i2c_deinit(ol_obj_to_ptr<busio_i2c_obj_t>(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_i2c_deinit_obj, busio_i2c_deinit);

// Takes no lock, so code inside a with block must still call try_lock before it uses the bus.
static ol_obj_t busio_i2c___enter__(ol_obj_t self_in) { return self_in; }
OL_DEFINE_CONST_FUN_OBJ_1(busio_i2c___enter___obj, busio_i2c___enter__);

static ol_obj_t busio_i2c_probe(ol_obj_t self_in, ol_obj_t address) {
    busio_i2c_obj_t *self = checked_locked(self_in);
    return ol_obj_new_bool(common_hal_busio_i2c_probe(self, static_cast<uint8_t>(ol_obj_get_int(address))));
}
OL_DEFINE_CONST_FUN_OBJ_2(busio_i2c_probe_obj, busio_i2c_probe);

static ol_obj_t busio_i2c_scan(ol_obj_t self_in) {
    busio_i2c_obj_t *self = checked_locked(self_in);
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    // Tries 0x08 to 0x77, which is 112 addresses, and leaves out the ranges that I2C reserves at
    // both ends of the 7-bit space. The list comes out in ascending order and is empty if no probe
    // succeeds.
    for (int addr = 0x08; addr < 0x78; addr++) {
        if (common_hal_busio_i2c_probe(self, static_cast<uint8_t>(addr))) {
            ol_obj_list_append(list, ol_obj_new_small_int(addr));
        }
    }
    return list;
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_i2c_scan_obj, busio_i2c_scan);

// Needs only checked, because the caller does not hold the lock yet. The outcome is returned as a
// bool, so a script can loop until it gets True.
static ol_obj_t busio_i2c_try_lock(ol_obj_t self_in) {
    return ol_obj_new_bool(common_hal_busio_i2c_try_lock(checked(self_in)));
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_i2c_try_lock_obj, busio_i2c_try_lock);

// Requires a live bus but does not itself test that the lock is held.
static ol_obj_t busio_i2c_unlock(ol_obj_t self_in) {
    common_hal_busio_i2c_unlock(checked(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_i2c_unlock_obj, busio_i2c_unlock);

// Reads from a device straight into the caller's buffer, which must therefore be writable: a
// bytearray works, a bytes object does not.
static ol_obj_t busio_i2c_readfrom_into(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_address, OL_ARG_INT | OL_ARG_REQUIRED, {}},
        {OL_QSTR_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
    };
    // The bus is checked before the arguments are parsed, so a missing lock is reported ahead of a
    // bad argument.
    busio_i2c_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[4];
    // args[0] is self and has no entry in the allowed table, so parsing starts one place later.
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 4, allowed, vals);
    ol_buffer_info_t info;
    ol_get_buffer_raise(vals[ARG_buffer].u_obj, &info, OL_BUFFER_WRITE);
    // When end is left out, END_DEFAULT passes the largest int32_t as the end of the selection.
    // From here on s.buf and s.len count, not the whole buffer in info.
    vl_buffer_slice_t s = vl_buffer_select(info, vals[ARG_start].u_int, vals[ARG_end].u_int);
    // The check applies to the selected part, so a large buffer with an empty selection is refused
    // too.
    ol_arg_validate_length_min(static_cast<ol_int_t>(s.len), 1, OL_QSTR_buffer);
    check_error(common_hal_busio_i2c_read(self, static_cast<uint16_t>(vals[ARG_address].u_int), s.buf, s.len));
    return ol_const_none;
}
// The 1 counts only self as a required positional argument. Address and buffer are enforced by the
// allowed table instead, which lets a caller pass them by name.
OL_DEFINE_CONST_FUN_OBJ_KW(busio_i2c_readfrom_into_obj, 1, busio_i2c_readfrom_into);

static ol_obj_t busio_i2c_writeto(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_address, ARG_buffer, ARG_start, ARG_end };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_address, OL_ARG_INT | OL_ARG_REQUIRED, {}},
        {OL_QSTR_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
    };
    busio_i2c_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[4];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 4, allowed, vals);
    ol_buffer_info_t info;
    // Read access is enough here, so constant data such as a bytes object can be sent.
    ol_get_buffer_raise(vals[ARG_buffer].u_obj, &info, OL_BUFFER_READ);
    vl_buffer_slice_t s = vl_buffer_select(info, vals[ARG_start].u_int, vals[ARG_end].u_int);
    // Unlike readfrom_into, there is no minimum length, so an empty selection is passed on to the
    // lower layer.
    check_error(common_hal_busio_i2c_write(self, static_cast<uint16_t>(vals[ARG_address].u_int), s.buf, s.len));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(busio_i2c_writeto_obj, 1, busio_i2c_writeto);

// Makes two independent selections, one from the data to send and one from the space to fill, each
// with its own start and end. Both go down in a single call, so the caller gets one result for the
// pair.
static ol_obj_t busio_i2c_writeto_then_readfrom(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    // The order must match the allowed table, and vals needs one slot for each of the seven
    // entries.
    enum { ARG_address, ARG_out_buffer, ARG_in_buffer, ARG_out_start, ARG_out_end, ARG_in_start, ARG_in_end };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_address, OL_ARG_INT | OL_ARG_REQUIRED, {}},
        {OL_QSTR_out_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_in_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_out_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_out_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
        {OL_QSTR_in_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_in_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
    };
    busio_i2c_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[7];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 7, allowed, vals);
    ol_buffer_info_t out_info;
    ol_get_buffer_raise(vals[ARG_out_buffer].u_obj, &out_info, OL_BUFFER_READ);
    vl_buffer_slice_t out = vl_buffer_select(out_info, vals[ARG_out_start].u_int, vals[ARG_out_end].u_int);
    ol_buffer_info_t in_info;
    // Only this buffer needs write access; the outgoing one above is just read.
    ol_get_buffer_raise(vals[ARG_in_buffer].u_obj, &in_info, OL_BUFFER_WRITE);
    vl_buffer_slice_t in = vl_buffer_select(in_info, vals[ARG_in_start].u_int, vals[ARG_in_end].u_int);
    ol_arg_validate_length_min(static_cast<ol_int_t>(in.len), 1, OL_QSTR_out_buffer);
    check_error(common_hal_busio_i2c_write_read(self, static_cast<uint16_t>(vals[ARG_address].u_int), out.buf,
                                                out.len, in.buf, in.len));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(busio_i2c_writeto_then_readfrom_obj, 1, busio_i2c_writeto_then_readfrom);

// deinit and __del__ share one function object, so finalizing a bus takes the same path as
// releasing it by hand.
constexpr ol_rom_map_elem_t busio_i2c_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_deinit), OL_ROM_PTR(&busio_i2c_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___del__), OL_ROM_PTR(&busio_i2c_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&busio_i2c___enter___obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&default___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_probe), OL_ROM_PTR(&busio_i2c_probe_obj)},
    {OL_ROM_QSTR(OL_QSTR_scan), OL_ROM_PTR(&busio_i2c_scan_obj)},
    {OL_ROM_QSTR(OL_QSTR_try_lock), OL_ROM_PTR(&busio_i2c_try_lock_obj)},
    {OL_ROM_QSTR(OL_QSTR_unlock), OL_ROM_PTR(&busio_i2c_unlock_obj)},
    {OL_ROM_QSTR(OL_QSTR_readfrom_into), OL_ROM_PTR(&busio_i2c_readfrom_into_obj)},
    {OL_ROM_QSTR(OL_QSTR_writeto), OL_ROM_PTR(&busio_i2c_writeto_obj)},
    {OL_ROM_QSTR(OL_QSTR_writeto_then_readfrom), OL_ROM_PTR(&busio_i2c_writeto_then_readfrom_obj)},
};
OL_DEFINE_CONST_DICT(busio_i2c_locals_dict, busio_i2c_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(busio_i2c_type, OL_QSTR_I2C, OL_TYPE_FLAG_NONE, make_new, busio_i2c_make_new, locals_dict,
                         &busio_i2c_locals_dict);

// busio.SPI's Python face: construction from pins refused (the device tree
// defines controllers), the lock rules, configure and the transfers.
#include "shared-bindings/busio/SPI.h"

#include <cerrno>

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/util/buffer_bounds.h"
#include "shared-bindings/util/deinit.h"
#include "shared-bindings/util/property.h"

// Binds Python calls on an SPI bus to the common_hal_busio_spi functions and turns bad state, bad
// arguments and failed operations into exceptions. Configure and the three transfers go through
// checked_locked, so a script must get the bus with try_lock before them and give it back with
// unlock. A transfer parses its arguments, cuts its buffers down to slices, skips the port if
// there is nothing to move, and raises OSError with EIO when the port returns false. The constant
// is the default for the end arguments: the largest signed 32-bit value, so an omitted end lies
// past any ordinary buffer.
constexpr ol_int_t END_DEFAULT = 2147483647;

// Every path ends in an exception, but argument errors come first. With a free clock pin alone the
// result is ValueError; with a free clock and a free MOSI pin it is NotImplementedError.
static ol_obj_t busio_spi_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // These indices must follow the order of the table below, because the parser fills vals by
    // table position.
    enum { ARG_clock, ARG_MOSI, ARG_MISO, ARG_half_duplex };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_clock, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_MOSI, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_MISO, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_half_duplex, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[4];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 4, allowed, vals);
    validate_obj_is_free_pin(vals[ARG_clock].u_obj, OL_QSTR_clock);
    // None comes back as a null pointer, which lets the test below tell that both data pins were
    // left out.
    const mcu_pin_obj_t *mosi = validate_obj_is_free_pin_or_none(vals[ARG_MOSI].u_obj, OL_QSTR_mosi);
    const mcu_pin_obj_t *miso = validate_obj_is_free_pin_or_none(vals[ARG_MISO].u_obj, OL_QSTR_miso);
    if (mosi == nullptr && miso == nullptr) {
        ol_raise_ValueError(OL_ERROR_TEXT("Must provide MISO or MOSI pin"));
    }
    ol_raise_NotImplementedError_varg(OL_ERROR_TEXT("Use device tree to define %q devices"), OL_QSTR_SPI);
}

// Lets other native code accept a bus as an argument. It checks the type and nothing more: whether
// the bus is still live and who holds its lock remain the caller's concern.
busio_spi_obj_t *validate_obj_is_spi_bus(ol_obj_t obj, qstr arg_name) {
    return ol_obj_to_ptr<busio_spi_obj_t>(ol_arg_validate_type(obj, &busio_spi_type, arg_name));
}

static busio_spi_obj_t *checked(ol_obj_t self_in) {
    busio_spi_obj_t *self = ol_obj_to_ptr<busio_spi_obj_t>(self_in);
    if (common_hal_busio_spi_deinited(self)) {
        raise_deinited_error();
    }
    return self;
}

// The deinit test runs first, so a dead bus is reported as deinitialised and not as unlocked.
static busio_spi_obj_t *checked_locked(ol_obj_t self_in) {
    busio_spi_obj_t *self = checked(self_in);
    if (!common_hal_busio_spi_has_lock(self)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Function requires lock"));
    }
    return self;
}

// Does not go through checked, so an already closed bus raises nothing here. It also serves as
// __del__, which can run after an explicit deinit, so the port function has to accept a second
// call.
static ol_obj_t busio_spi_deinit(ol_obj_t self_in) {
    common_hal_busio_spi_deinit(ol_obj_to_ptr<busio_spi_obj_t>(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_spi_deinit_obj, busio_spi_deinit);

// Entering a with block takes no lock; the body still has to call try_lock before it configures or
// transfers.
static ol_obj_t busio_spi___enter__(ol_obj_t self_in) { return self_in; }
OL_DEFINE_CONST_FUN_OBJ_1(busio_spi___enter___obj, busio_spi___enter__);

static ol_obj_t busio_spi_configure(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_baudrate, ARG_polarity, ARG_phase, ARG_bits };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_baudrate, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(100000)},
        {OL_QSTR_polarity, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_phase, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_bits, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(8)},
    };
    // Bus state is tested before the arguments are parsed, so a bad keyword on an unlocked bus
    // reports the missing lock.
    busio_spi_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[4];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 4, allowed, vals);
    // The ranges are checked on the full integer before it is narrowed. Casting first would turn a
    // polarity of 256 into 0 and let it through.
    uint8_t polarity = static_cast<uint8_t>(ol_arg_validate_int_range(vals[ARG_polarity].u_int, 0, 1, OL_QSTR_polarity));
    uint8_t phase = static_cast<uint8_t>(ol_arg_validate_int_range(vals[ARG_phase].u_int, 0, 1, OL_QSTR_phase));
    uint8_t bits = static_cast<uint8_t>(ol_arg_validate_int_range(vals[ARG_bits].u_int, 8, 9, OL_QSTR_bits));
    if (!common_hal_busio_spi_configure(self, static_cast<uint32_t>(vals[ARG_baudrate].u_int), polarity, phase,
                                        bits)) {
        ol_raise_OSError(EIO);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(busio_spi_configure_obj, 1, busio_spi_configure);

// A refused lock is a False result for the script to test, not an exception, so scripts can loop
// on it.
static ol_obj_t busio_spi_try_lock(ol_obj_t self_in) {
    return ol_obj_new_bool(common_hal_busio_spi_try_lock(ol_obj_to_ptr<busio_spi_obj_t>(self_in)));
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_spi_try_lock_obj, busio_spi_try_lock);

// Needs a live bus but does not itself test that the lock is held; that case is left to the port
// function.
static ol_obj_t busio_spi_unlock(ol_obj_t self_in) {
    common_hal_busio_spi_unlock(checked(self_in));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_spi_unlock_obj, busio_spi_unlock);

static ol_obj_t busio_spi_write(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
    };
    busio_spi_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[3];
    // args[0] is the bus itself, so parsing starts one further on with one argument fewer.
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 3, allowed, vals);
    ol_buffer_info_t info;
    // Read access is enough for sending, so immutable data such as bytes can be written out.
    ol_get_buffer_raise(vals[0].u_obj, &info, OL_BUFFER_READ);
    vl_buffer_slice_t s = vl_buffer_select(info, vals[1].u_int, vals[2].u_int);
    // An empty slice succeeds without reaching the port, so the port function sees lengths of at
    // least 1.
    if (s.len != 0 && !common_hal_busio_spi_write(self, s.buf, s.len)) {
        ol_raise_OSError(EIO);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(busio_spi_write_obj, 1, busio_spi_write);

static ol_obj_t busio_spi_readinto(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
        {OL_QSTR_write_value, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
    };
    busio_spi_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[4];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 4, allowed, vals);
    ol_buffer_info_t info;
    // Write access is required because received bytes land straight in the caller's buffer; a
    // read-only object is refused here, before any transfer.
    ol_get_buffer_raise(vals[0].u_obj, &info, OL_BUFFER_WRITE);
    vl_buffer_slice_t s = vl_buffer_select(info, vals[1].u_int, vals[2].u_int);
    // SPI shifts a byte out for each one it shifts in, so the port is also given write_value,
    // which is 0 unless the script sets it.
    if (s.len != 0 && !common_hal_busio_spi_read(self, s.buf, s.len, static_cast<uint8_t>(vals[3].u_int))) {
        ol_raise_OSError(EIO);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(busio_spi_readinto_obj, 1, busio_spi_readinto);

static ol_obj_t busio_spi_write_readinto(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_out_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_in_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_out_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_out_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
        {OL_QSTR_in_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_in_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
    };
    busio_spi_obj_t *self = checked_locked(args[0]);
    ol_arg_val_t vals[6];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 6, allowed, vals);
    ol_buffer_info_t out_info, in_info;
    ol_get_buffer_raise(vals[0].u_obj, &out_info, OL_BUFFER_READ);
    ol_get_buffer_raise(vals[1].u_obj, &in_info, OL_BUFFER_WRITE);
    vl_buffer_slice_t out = vl_buffer_select(out_info, vals[2].u_int, vals[3].u_int);
    vl_buffer_slice_t in = vl_buffer_select(in_info, vals[4].u_int, vals[5].u_int);
    // One length is passed to the port for both directions, so the slices must match. The buffers
    // need not: an 8-byte out_buffer with out_end=4 pairs with a 4-byte in_buffer, while slices of
    // 4 and 3 raise ValueError before anything is sent.
    if (out.len != in.len) {
        ol_raise_ValueError(OL_ERROR_TEXT("buffer slices must be of equal length"));
    }
    if (out.len != 0 && !common_hal_busio_spi_transfer(self, out.buf, in.buf, out.len)) {
        ol_raise_OSError(EIO);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(busio_spi_write_readinto_obj, 1, busio_spi_write_readinto);

static ol_obj_t busio_spi_get_frequency(ol_obj_t self_in) {
    return ol_obj_new_int_from_uint(common_hal_busio_spi_get_frequency(checked(self_in)));
}
OL_DEFINE_CONST_FUN_OBJ_1(busio_spi_get_frequency_obj, busio_spi_get_frequency);
// Only a getter is attached; the clock rate is changed through configure.
VL_PROPERTY_GETTER(busio_spi_frequency_obj, &busio_spi_get_frequency_obj);

constexpr ol_rom_map_elem_t busio_spi_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_deinit), OL_ROM_PTR(&busio_spi_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___del__), OL_ROM_PTR(&busio_spi_deinit_obj)},
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&busio_spi___enter___obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&default___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_configure), OL_ROM_PTR(&busio_spi_configure_obj)},
    {OL_ROM_QSTR(OL_QSTR_try_lock), OL_ROM_PTR(&busio_spi_try_lock_obj)},
    {OL_ROM_QSTR(OL_QSTR_unlock), OL_ROM_PTR(&busio_spi_unlock_obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&busio_spi_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&busio_spi_write_obj)},
    {OL_ROM_QSTR(OL_QSTR_write_readinto), OL_ROM_PTR(&busio_spi_write_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_frequency), OL_ROM_PTR(&busio_spi_frequency_obj)},
};
OL_DEFINE_CONST_DICT(busio_spi_locals_dict, busio_spi_locals_table);
// The special accessors flag goes with frequency, which sits in the table as a property object and
// not as a plain method.
OL_DEFINE_CONST_OBJ_TYPE(busio_spi_type, OL_QSTR_SPI, OL_TYPE_FLAG_SPECIAL_ACCESSORS, make_new, busio_spi_make_new,
                         locals_dict, &busio_spi_locals_dict);

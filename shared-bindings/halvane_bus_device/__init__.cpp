// The halvane_bus_device package: i2c_device.I2CDevice and
// spi_device.SPIDevice, each wrapping a bus and one peripheral.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-module/halvane_bus_device/devices.h"

// Binds two context-manager classes to Python. I2CDevice keeps a bus object and an address, holds
// the bus lock between enter and exit, and passes its transfers by method name to the bus object
// through one helper. SPIDevice stores its settings and leaves entering and leaving to the shared
// module; it has no transfer methods of its own. The constant here stands for an end that was not
// given: the helper drops an end keyword equal to it.
constexpr ol_int_t END_DEFAULT = 2147483647;

// I2CDevice.

static ol_obj_t i2cdevice_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    enum { ARG_i2c, ARG_device_address, ARG_probe };
    // The probe is on by default, so plain construction already looks for the device; probe=False
    // only stores the arguments.
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_i2c, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_device_address, OL_ARG_INT | OL_ARG_REQUIRED, {}},
        {OL_QSTR_probe, OL_ARG_BOOL, ol_arg_val_t::of_bool(true)},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 3, allowed, vals);
    halvane_bus_device_i2cdevice_obj_t *self = static_cast<halvane_bus_device_i2cdevice_obj_t *>(
        ol_obj_malloc_helper(sizeof(halvane_bus_device_i2cdevice_obj_t), type));
    self->i2c = vals[ARG_i2c].u_obj;
    self->device_address = static_cast<uint8_t>(vals[ARG_device_address].u_int);
    // The probe receives nothing but self, so the bus and address must be stored before it. If it
    // raises, the caller gets no device object.
    if (vals[ARG_probe].u_bool) {
        common_hal_halvane_bus_device_i2cdevice_probe_for_device(self);
    }
    return ol_obj_from_ptr(self);
}

// Returns the device itself, so the name after "as" is the I2CDevice and not the bus. The transfer
// methods below take no lock of their own; the one they run under is taken here.
static ol_obj_t i2cdevice___enter__(ol_obj_t self_in) {
    common_hal_halvane_bus_device_i2cdevice_lock(ol_obj_to_ptr<halvane_bus_device_i2cdevice_obj_t>(self_in));
    return self_in;
}
OL_DEFINE_CONST_FUN_OBJ_1(i2cdevice___enter___obj, i2cdevice___enter__);

// The exception arguments are ignored and None is falsy, so an exception raised inside the with
// block carries on after the unlock.
static ol_obj_t i2cdevice___exit__(size_t, const ol_obj_t *args) {
    common_hal_halvane_bus_device_i2cdevice_unlock(ol_obj_to_ptr<halvane_bus_device_i2cdevice_obj_t>(args[0]));
    return ol_const_none;
}
// Exactly four arguments: the device and the three exception values Python hands to __exit__.
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(i2cdevice___exit___obj, 4, 4, i2cdevice___exit__);

// Calls self.i2c.<method>(address, buffers..., keywords...), leaving out the
// end keywords that keep their default.
static ol_obj_t forward(halvane_bus_device_i2cdevice_obj_t *self, qstr method, size_t n_buffers,
                        const ol_obj_t *buffers, size_t n_kw, const qstr *kw_names, const ol_int_t *kw_values,
                        const bool *kw_is_end) {
    // Room for the method and its self, the address with up to two buffers, and four keyword
    // pairs: 2 + 3 + 8 = 13 slots. write_then_readinto with both ends given fills it completely,
    // so a further buffer or keyword needs a larger array.
    ol_obj_t dest[2 + 3 + 2 * 4];
    ol_load_method(self->i2c, method, dest);
    // The method lookup fills the first two slots, so the arguments start at index 2, with the
    // address ahead of the buffers.
    size_t n = 2;
    dest[n++] = ol_obj_new_small_int(self->device_address);
    for (size_t i = 0; i < n_buffers; i++) {
        dest[n++] = buffers[i];
    }
    size_t kws = 0;
    for (size_t i = 0; i < n_kw; i++) {
        // Only end keywords are compared with the default; a start is passed on whatever its
        // value. Leaving an end out lets the bus method apply its own default, so no buffer length
        // has to be worked out here. For example write(buf) becomes writeto(address, buf,
        // start=0), and write(buf, end=4) adds end=4.
        if (kw_is_end[i] && kw_values[i] == END_DEFAULT) {
            continue;
        }
        // Keywords follow the positional arguments as name and value pairs, and kws counts pairs,
        // not slots.
        dest[n++] = ol_obj_new_qstr(kw_names[i]);
        dest[n++] = ol_obj_new_int(kw_values[i]);
        kws++;
    }
    // The added 1 is the address; the method's self is not counted. For write(buf, end=4) this is
    // 2 positional arguments and 2 keyword pairs, in 8 slots of dest.
    return ol_call_method_n_kw(1 + n_buffers, kws, dest);
}

// Shared by readinto and write. one_buffer picks the results by index, so the order of these rows
// is fixed: buffer, start, end.
static constexpr ol_arg_t one_buffer_args[] = {
    {OL_QSTR_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
    {OL_QSTR_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
    {OL_QSTR_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
};

static ol_obj_t one_buffer(qstr method, size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    ol_arg_val_t vals[3];
    // args[0] is the device and is kept out of the parsing. Both function objects demand at least
    // one argument, so n_args - 1 cannot wrap below zero.
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 3, one_buffer_args, vals);
    const qstr names[] = {OL_QSTR_start, OL_QSTR_end};
    const ol_int_t values[] = {vals[1].u_int, vals[2].u_int};
    // Runs parallel to names and values; only the entry marked true may be dropped by forward.
    const bool is_end[] = {false, true};
    forward(ol_obj_to_ptr<halvane_bus_device_i2cdevice_obj_t>(args[0]), method, 1, &vals[0].u_obj, 2, names, values,
            is_end);
    // The result of the bus method is discarded, so readinto and write return None whatever the
    // bus object returns.
    return ol_const_none;
}

// The bus method has a different name from this one, since it takes the address that forward puts
// in front.
static ol_obj_t i2cdevice_readinto(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    return one_buffer(OL_QSTR_readfrom_into, n_args, args, kw_args);
}
OL_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_readinto_obj, 1, i2cdevice_readinto);

static ol_obj_t i2cdevice_write(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    return one_buffer(OL_QSTR_writeto, n_args, args, kw_args);
}
OL_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_obj, 1, i2cdevice_write);

// Makes a single bus call for both halves, so the bus object itself must offer
// writeto_then_readfrom; it is not put together from a write and a read.
static ol_obj_t i2cdevice_write_then_readinto(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_out_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_in_buffer, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_out_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_out_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
        {OL_QSTR_in_start, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_in_end, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(END_DEFAULT)},
    };
    ol_arg_val_t vals[6];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 6, allowed, vals);
    const ol_obj_t buffers[] = {vals[0].u_obj, vals[1].u_obj};
    // The three arrays are read in step, and entry i belongs to vals[i + 2], because the two
    // buffers come first: entry 1 is out_end throughout, taken from vals[3]. With only in_end=2
    // given, the call carries out_start=0, in_start=0 and in_end=2.
    const qstr names[] = {OL_QSTR_out_start, OL_QSTR_out_end, OL_QSTR_in_start, OL_QSTR_in_end};
    const ol_int_t values[] = {vals[2].u_int, vals[3].u_int, vals[4].u_int, vals[5].u_int};
    const bool is_end[] = {false, true, false, true};
    forward(ol_obj_to_ptr<halvane_bus_device_i2cdevice_obj_t>(args[0]), OL_QSTR_writeto_then_readfrom, 2, buffers, 4,
            names, values, is_end);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(i2cdevice_write_then_readinto_obj, 1, i2cdevice_write_then_readinto);

constexpr ol_rom_map_elem_t i2cdevice_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&i2cdevice___enter___obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&i2cdevice___exit___obj)},
    {OL_ROM_QSTR(OL_QSTR_readinto), OL_ROM_PTR(&i2cdevice_readinto_obj)},
    {OL_ROM_QSTR(OL_QSTR_write), OL_ROM_PTR(&i2cdevice_write_obj)},
    {OL_ROM_QSTR(OL_QSTR_write_then_readinto), OL_ROM_PTR(&i2cdevice_write_then_readinto_obj)},
};
OL_DEFINE_CONST_DICT(i2cdevice_locals_dict, i2cdevice_locals_table);
extern const ol_obj_type_t halvane_bus_device_i2cdevice_type;
OL_DEFINE_CONST_OBJ_TYPE(halvane_bus_device_i2cdevice_type, OL_QSTR_I2CDevice, OL_TYPE_FLAG_NONE, make_new,
                         i2cdevice_make_new, locals_dict, &i2cdevice_locals_dict);

// SPIDevice.

static ol_obj_t spidevice_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // These enumerators index vals, so they must keep the order of the rows in the table below.
    enum { ARG_spi, ARG_chip_select, ARG_cs_active_value, ARG_baudrate, ARG_polarity, ARG_phase, ARG_extra_clocks };
    // Only the bus and the chip select may be given by position; the remaining settings must be
    // named.
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_spi, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_chip_select, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_cs_active_value, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_baudrate, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(100000)},
        {OL_QSTR_polarity, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_phase, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
        {OL_QSTR_extra_clocks, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(0)},
    };
    ol_arg_val_t vals[7];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 7, allowed, vals);
    ol_obj_t cs = vals[ARG_chip_select].u_obj;
    // None is accepted and means a device without a chip select pin. The check comes before the
    // allocation and the pin setup, so a wrong type leaves no pin altered.
    if (cs != ol_const_none && !ol_obj_is_type(cs, &digitalio_digitalinout_type)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), OL_QSTR_chip_select,
                                OL_QSTR_DigitalInOut, OL_QSTR_None, ol_obj_get_type_qstr(cs));
    }
    halvane_bus_device_spidevice_obj_t *self = static_cast<halvane_bus_device_spidevice_obj_t *>(
        ol_obj_malloc_helper(sizeof(halvane_bus_device_spidevice_obj_t), type));
    self->spi = vals[ARG_spi].u_obj;
    self->baudrate = static_cast<uint32_t>(vals[ARG_baudrate].u_int);
    self->polarity = static_cast<uint8_t>(vals[ARG_polarity].u_int);
    self->phase = static_cast<uint8_t>(vals[ARG_phase].u_int);
    self->extra_clocks = static_cast<uint8_t>(vals[ARG_extra_clocks].u_int);
    self->chip_select = cs;
    self->cs_active_value = vals[ARG_cs_active_value].u_bool;
    // None has no pin behind it to configure. Past the type check above, anything else is certain
    // to be a DigitalInOut, which the call relies on.
    if (cs != ol_const_none) {
        digitalinout_switch_to_output(cs, true, DRIVE_MODE_PUSH_PULL);
    }
    return ol_obj_from_ptr(self);
}

// Unlike I2CDevice, this returns what the shared module's enter returns, so that function decides
// what the name after "as" refers to.
static ol_obj_t spidevice___enter__(ol_obj_t self_in) {
    return common_hal_halvane_bus_device_spidevice_enter(ol_obj_to_ptr<halvane_bus_device_spidevice_obj_t>(self_in));
}
OL_DEFINE_CONST_FUN_OBJ_1(spidevice___enter___obj, spidevice___enter__);

// As with I2CDevice, the exception values are ignored and None lets an exception continue.
static ol_obj_t spidevice___exit__(size_t, const ol_obj_t *args) {
    common_hal_halvane_bus_device_spidevice_exit(ol_obj_to_ptr<halvane_bus_device_spidevice_obj_t>(args[0]));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(spidevice___exit___obj, 4, 4, spidevice___exit__);

constexpr ol_rom_map_elem_t spidevice_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___enter__), OL_ROM_PTR(&spidevice___enter___obj)},
    {OL_ROM_QSTR(OL_QSTR___exit__), OL_ROM_PTR(&spidevice___exit___obj)},
};
OL_DEFINE_CONST_DICT(spidevice_locals_dict, spidevice_locals_table);
extern const ol_obj_type_t halvane_bus_device_spidevice_type;
OL_DEFINE_CONST_OBJ_TYPE(halvane_bus_device_spidevice_type, OL_QSTR_SPIDevice, OL_TYPE_FLAG_NONE, make_new,
                         spidevice_make_new, locals_dict, &spidevice_locals_dict);

// The package and its two modules.

constexpr ol_rom_map_elem_t i2c_device_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_i2c_device)},
    {OL_ROM_QSTR(OL_QSTR_I2CDevice), OL_ROM_PTR(&halvane_bus_device_i2cdevice_type)},
};
OL_DEFINE_CONST_DICT(i2c_device_globals, i2c_device_globals_table);
OL_DEFINE_CONST_MODULE(halvane_bus_device_i2c_device_module, i2c_device_globals);

constexpr ol_rom_map_elem_t spi_device_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_spi_device)},
    {OL_ROM_QSTR(OL_QSTR_SPIDevice), OL_ROM_PTR(&halvane_bus_device_spidevice_type)},
};
OL_DEFINE_CONST_DICT(spi_device_globals, spi_device_globals_table);
OL_DEFINE_CONST_MODULE(halvane_bus_device_spi_device_module, spi_device_globals);

// The package lists only its two modules, so the classes are reached one level down, as in
// halvane_bus_device.i2c_device.I2CDevice.
constexpr ol_rom_map_elem_t halvane_bus_device_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_halvane_bus_device)},
    {OL_ROM_QSTR(OL_QSTR_i2c_device), OL_ROM_PTR(&halvane_bus_device_i2c_device_module)},
    {OL_ROM_QSTR(OL_QSTR_spi_device), OL_ROM_PTR(&halvane_bus_device_spi_device_module)},
};
OL_DEFINE_CONST_DICT(halvane_bus_device_globals, halvane_bus_device_globals_table);
extern const ol_obj_module_t ol_module_halvane_bus_device;
OL_DEFINE_CONST_MODULE(ol_module_halvane_bus_device, halvane_bus_device_globals);

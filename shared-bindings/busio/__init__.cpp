// The busio module. SPI and UART cannot be built from pins on this board:
// the device tree defines the controllers, and the UART has no Python methods.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/microcontroller/Pin.h"

static ol_obj_t busio_spi_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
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
    const mcu_pin_obj_t *mosi = validate_obj_is_free_pin_or_none(vals[ARG_MOSI].u_obj, OL_QSTR_mosi);
    const mcu_pin_obj_t *miso = validate_obj_is_free_pin_or_none(vals[ARG_MISO].u_obj, OL_QSTR_miso);
    if (mosi == nullptr && miso == nullptr) {
        ol_raise_ValueError(OL_ERROR_TEXT("Must provide MISO or MOSI pin"));
    }
    ol_raise_NotImplementedError_varg(OL_ERROR_TEXT("Use device tree to define %q devices"), OL_QSTR_SPI);
}

extern const ol_obj_type_t busio_spi_type;
OL_DEFINE_CONST_OBJ_TYPE(busio_spi_type, OL_QSTR_SPI, OL_TYPE_FLAG_NONE, make_new, busio_spi_make_new);

static ol_obj_t busio_uart_make_new(const ol_obj_type_t *, size_t, size_t, const ol_obj_t *) {
    ol_raise_NotImplementedError(nullptr);
}

extern const ol_obj_type_t busio_uart_type;
OL_DEFINE_CONST_OBJ_TYPE(busio_uart_type, OL_QSTR_UART, OL_TYPE_FLAG_NONE, make_new, busio_uart_make_new);

constexpr ol_rom_map_elem_t busio_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_busio)},
    {OL_ROM_QSTR(OL_QSTR_I2C), OL_ROM_PTR(&busio_i2c_type)},
    {OL_ROM_QSTR(OL_QSTR_SPI), OL_ROM_PTR(&busio_spi_type)},
    {OL_ROM_QSTR(OL_QSTR_UART), OL_ROM_PTR(&busio_uart_type)},
};
OL_DEFINE_CONST_DICT(busio_module_globals, busio_module_globals_table);
extern const ol_obj_module_t ol_module_busio;
OL_DEFINE_CONST_MODULE(ol_module_busio, busio_module_globals);

// The busio module. SPI and UART cannot be built from pins on this board:
// the device tree defines the controllers, and the UART has no Python methods.
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/busio/I2C.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/microcontroller/Pin.h"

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

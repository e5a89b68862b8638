// The board module of the chosen board, and its bus singletons: each is built
// on first use from its device-tree device and lives in static memory, so the
// same object comes back across soft reboots.
#include <zephyr/device.h>

#include <cstring>

#include "ports/zephyr-vl/boards/board_tables.h"
#include "ports/zephyr-vl/common-hal/busio/I2C.h"
#include "ports/zephyr-vl/common-hal/busio/SPI.h"
#include "ports/zephyr-vl/common-hal/busio/UART.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/board/__init__.h"

// The module record points at the chosen board's table.
extern ol_obj_module_t ol_module_board;
constinit ol_obj_module_t ol_module_board = {{&ol_type_module}, const_cast<ol_obj_dict_t *>(&board_pico2_globals)};

namespace {
const ol_obj_dict_t *chosen = &board_pico2_globals;

busio_i2c_obj_t i2c_buses[2];
ol_obj_t i2c_singletons[2] = {ol_const_none, ol_const_none};
busio_uart_obj_t uart_bus;
uint8_t uart_rx_buffer[128];
ol_obj_t uart_singleton = ol_const_none;
busio_spi_obj_t spi_bus;
ol_obj_t spi_singleton = ol_const_none;

ol_obj_t i2c_bus(unsigned n, const char *device_name) {
    if (i2c_singletons[n] == ol_const_none) {
        const device *dev = device_get_binding(device_name);
        common_hal_busio_i2c_construct_from_device(&i2c_buses[n], dev);
        i2c_singletons[n] = ol_obj_from_ptr(&i2c_buses[n]);
    }
    return i2c_singletons[n];
}
}  // namespace

bool board_select(const char *board_id) {
    if (std::strcmp(board_id, "raspberrypi_rpi_pico2_zephyr") == 0) {
        chosen = &board_pico2_globals;
    } else if (std::strcmp(board_id, "velmora_pico2_spi_test") == 0) {
        chosen = &board_spi_test_globals;
    } else {
        return false;
    }
    ol_module_board.globals = const_cast<ol_obj_dict_t *>(chosen);
    return true;
}

const ol_obj_dict_t *board_module_globals_dict() { return chosen; }


ol_obj_t common_hal_board_create_i2c0() { return i2c_bus(0, "i2c@40090000"); }
ol_obj_t common_hal_board_create_i2c1() { return i2c_bus(1, "i2c@40098000"); }

ol_obj_t common_hal_board_create_uart0() {
    if (uart_singleton == ol_const_none) {
        common_hal_busio_uart_construct_from_device(&uart_bus, device_get_binding("uart@40070000"),
                                                    sizeof uart_rx_buffer, uart_rx_buffer);
        uart_bus.base.type = &busio_uart_type;
        uart_singleton = ol_obj_from_ptr(&uart_bus);
    }
    return uart_singleton;
}

// Only on boards whose table names it (the SPI test board).
ol_obj_t common_hal_board_create_spi0() {
    if (spi_singleton == ol_const_none) {
        common_hal_busio_spi_construct_from_device(&spi_bus, device_get_binding("spi@4003c000"));
        spi_singleton = ol_obj_from_ptr(&spi_bus);
    }
    return spi_singleton;
}

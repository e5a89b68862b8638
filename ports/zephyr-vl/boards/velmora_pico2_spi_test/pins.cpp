// The SPI test board: the Pico 2 with one SPI controller in its device tree
// (spi@4003c000 on GP16 to GP19) and an SD card socket whose chip select is
// GP17. It exists to test the SPI bus and the SD card; the Pico 2 table stays
// exactly its own.
#include "ports/zephyr-vl/boards/board_tables.h"
#include "ports/zephyr-vl/common-hal/microcontroller/pins.h"
#include "py/objdict.h"
#include "shared-bindings/board/__init__.h"

constexpr ol_rom_map_elem_t board_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_board)},
    {OL_ROM_QSTR(OL_QSTR_board_id), OL_ROM_QSTR(OL_QSTR_velmora_pico2_spi_test)},
    {OL_ROM_QSTR(OL_QSTR_GP0), OL_ROM_PTR(&mcu_pins[0])},
    {OL_ROM_QSTR(OL_QSTR_GP1), OL_ROM_PTR(&mcu_pins[1])},
    {OL_ROM_QSTR(OL_QSTR_GP2), OL_ROM_PTR(&mcu_pins[2])},
    {OL_ROM_QSTR(OL_QSTR_GP3), OL_ROM_PTR(&mcu_pins[3])},
    {OL_ROM_QSTR(OL_QSTR_GP4), OL_ROM_PTR(&mcu_pins[4])},
    {OL_ROM_QSTR(OL_QSTR_GP5), OL_ROM_PTR(&mcu_pins[5])},
    {OL_ROM_QSTR(OL_QSTR_GP6), OL_ROM_PTR(&mcu_pins[6])},
    {OL_ROM_QSTR(OL_QSTR_GP7), OL_ROM_PTR(&mcu_pins[7])},
    {OL_ROM_QSTR(OL_QSTR_GP8), OL_ROM_PTR(&mcu_pins[8])},
    {OL_ROM_QSTR(OL_QSTR_GP9), OL_ROM_PTR(&mcu_pins[9])},
    {OL_ROM_QSTR(OL_QSTR_GP10), OL_ROM_PTR(&mcu_pins[10])},
    {OL_ROM_QSTR(OL_QSTR_GP11), OL_ROM_PTR(&mcu_pins[11])},
    {OL_ROM_QSTR(OL_QSTR_GP12), OL_ROM_PTR(&mcu_pins[12])},
    {OL_ROM_QSTR(OL_QSTR_GP13), OL_ROM_PTR(&mcu_pins[13])},
    {OL_ROM_QSTR(OL_QSTR_GP14), OL_ROM_PTR(&mcu_pins[14])},
    {OL_ROM_QSTR(OL_QSTR_GP15), OL_ROM_PTR(&mcu_pins[15])},
    {OL_ROM_QSTR(OL_QSTR_GP16), OL_ROM_PTR(&mcu_pins[16])},
    {OL_ROM_QSTR(OL_QSTR_GP17), OL_ROM_PTR(&mcu_pins[17])},
    {OL_ROM_QSTR(OL_QSTR_GP18), OL_ROM_PTR(&mcu_pins[18])},
    {OL_ROM_QSTR(OL_QSTR_GP19), OL_ROM_PTR(&mcu_pins[19])},
    {OL_ROM_QSTR(OL_QSTR_GP20), OL_ROM_PTR(&mcu_pins[20])},
    {OL_ROM_QSTR(OL_QSTR_GP21), OL_ROM_PTR(&mcu_pins[21])},
    {OL_ROM_QSTR(OL_QSTR_GP22), OL_ROM_PTR(&mcu_pins[22])},
    {OL_ROM_QSTR(OL_QSTR_LED), OL_ROM_PTR(&mcu_pins[25])},
    {OL_ROM_QSTR(OL_QSTR_LED0), OL_ROM_PTR(&mcu_pins[25])},
    {OL_ROM_QSTR(OL_QSTR_GP26_A0), OL_ROM_PTR(&mcu_pins[26])},
    {OL_ROM_QSTR(OL_QSTR_GP26), OL_ROM_PTR(&mcu_pins[26])},
    {OL_ROM_QSTR(OL_QSTR_A0), OL_ROM_PTR(&mcu_pins[26])},
    {OL_ROM_QSTR(OL_QSTR_GP27_A1), OL_ROM_PTR(&mcu_pins[27])},
    {OL_ROM_QSTR(OL_QSTR_GP27), OL_ROM_PTR(&mcu_pins[27])},
    {OL_ROM_QSTR(OL_QSTR_A1), OL_ROM_PTR(&mcu_pins[27])},
    {OL_ROM_QSTR(OL_QSTR_GP28_A2), OL_ROM_PTR(&mcu_pins[28])},
    {OL_ROM_QSTR(OL_QSTR_GP28), OL_ROM_PTR(&mcu_pins[28])},
    {OL_ROM_QSTR(OL_QSTR_A2), OL_ROM_PTR(&mcu_pins[28])},
    {OL_ROM_QSTR(OL_QSTR_I2C0), OL_ROM_PTR(&board_i2c0_obj)},
    {OL_ROM_QSTR(OL_QSTR_PICO_I2C), OL_ROM_PTR(&board_i2c0_obj)},
    {OL_ROM_QSTR(OL_QSTR_PICO_I2C0), OL_ROM_PTR(&board_i2c0_obj)},
    {OL_ROM_QSTR(OL_QSTR_I2C1), OL_ROM_PTR(&board_i2c1_obj)},
    {OL_ROM_QSTR(OL_QSTR_PICO_I2C1), OL_ROM_PTR(&board_i2c1_obj)},
    {OL_ROM_QSTR(OL_QSTR_UART0), OL_ROM_PTR(&board_uart0_obj)},
    {OL_ROM_QSTR(OL_QSTR_PICO_SERIAL), OL_ROM_PTR(&board_uart0_obj)},
    {OL_ROM_QSTR(OL_QSTR_PICO_SERIAL0), OL_ROM_PTR(&board_uart0_obj)},
    {OL_ROM_QSTR(OL_QSTR_UART), OL_ROM_PTR(&board_uart0_obj)},
    {OL_ROM_QSTR(OL_QSTR_SCK), OL_ROM_PTR(&mcu_pins[18])},
    {OL_ROM_QSTR(OL_QSTR_MOSI), OL_ROM_PTR(&mcu_pins[19])},
    {OL_ROM_QSTR(OL_QSTR_MISO), OL_ROM_PTR(&mcu_pins[16])},
    {OL_ROM_QSTR(OL_QSTR_SD_CS), OL_ROM_PTR(&mcu_pins[17])},
    {OL_ROM_QSTR(OL_QSTR_SPI), OL_ROM_PTR(&board_spi0_obj)},
};
OL_DEFINE_CONST_DICT(board_spi_test_globals, board_module_globals_table);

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
#include "ports/zephyr-vl/boards/pico2_pin_entries.h"
    {OL_ROM_QSTR(OL_QSTR_SCK), OL_ROM_PTR(&mcu_pins[18])},
    {OL_ROM_QSTR(OL_QSTR_MOSI), OL_ROM_PTR(&mcu_pins[19])},
    {OL_ROM_QSTR(OL_QSTR_MISO), OL_ROM_PTR(&mcu_pins[16])},
    {OL_ROM_QSTR(OL_QSTR_SD_CS), OL_ROM_PTR(&mcu_pins[17])},
    {OL_ROM_QSTR(OL_QSTR_SPI), OL_ROM_PTR(&board_spi0_obj)},
};
OL_DEFINE_CONST_DICT(board_spi_test_globals, board_module_globals_table);

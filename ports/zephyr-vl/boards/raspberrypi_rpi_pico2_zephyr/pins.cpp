// The board table of the Pico 2: its pin names and bus functions, in order.
#include "ports/zephyr-vl/boards/board_tables.h"
#include "ports/zephyr-vl/common-hal/microcontroller/pins.h"
#include "py/objdict.h"
#include "shared-bindings/board/__init__.h"

constexpr ol_rom_map_elem_t board_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_board)},
    {OL_ROM_QSTR(OL_QSTR_board_id), OL_ROM_QSTR(OL_QSTR_raspberrypi_rpi_pico2_zephyr)},
#include "ports/zephyr-vl/boards/pico2_pin_entries.h"
};
OL_DEFINE_CONST_DICT(board_pico2_globals, board_module_globals_table);

// The board module: the board's names for pins and its ready-made buses. The
// table itself is the board definition's (ports/<port>/boards/).
#pragma once

#include "py/obj.h"
#include "py/objdict.h"
#include "py/objfun.h"

// The globals of the board the firmware runs on.
const ol_obj_dict_t *board_module_globals_dict();

// The bus functions: each builds its bus on the first call and returns the
// same object for the life of the firmware.
ol_obj_t common_hal_board_create_i2c0();
ol_obj_t common_hal_board_create_i2c1();
ol_obj_t common_hal_board_create_uart0();
ol_obj_t common_hal_board_create_spi0();
extern const ol_obj_fun_builtin_fixed_t board_i2c0_obj;
extern const ol_obj_fun_builtin_fixed_t board_i2c1_obj;
extern const ol_obj_fun_builtin_fixed_t board_uart0_obj;
extern const ol_obj_fun_builtin_fixed_t board_spi0_obj;

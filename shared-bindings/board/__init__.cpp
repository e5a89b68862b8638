// The board module's bus functions (the tables are the board definition's).
#include "shared-bindings/board/__init__.h"

#include "py/objfun.h"

// Wraps the board's bus constructors as Python functions without arguments. The wrappers keep no
// state and return what the lower layer gives them, so reuse of a bus is decided there.
static ol_obj_t board_i2c0() { return common_hal_board_create_i2c0(); }
OL_DEFINE_CONST_FUN_OBJ_0(board_i2c0_obj, board_i2c0);
static ol_obj_t board_i2c1() { return common_hal_board_create_i2c1(); }
OL_DEFINE_CONST_FUN_OBJ_0(board_i2c1_obj, board_i2c1);
static ol_obj_t board_uart0() { return common_hal_board_create_uart0(); }
OL_DEFINE_CONST_FUN_OBJ_0(board_uart0_obj, board_uart0);
static ol_obj_t board_spi0() { return common_hal_board_create_spi0(); }
OL_DEFINE_CONST_FUN_OBJ_0(board_spi0_obj, board_spi0);

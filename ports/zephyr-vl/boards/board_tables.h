// The board definitions this build carries; one is chosen at start-up.
#pragma once

#include "py/objdict.h"

extern const ol_obj_dict_t board_pico2_globals;
extern const ol_obj_dict_t board_spi_test_globals;

// Chooses the board by its id; false for an unknown one. The default is the
// Pico 2.
bool board_select(const char *board_id);

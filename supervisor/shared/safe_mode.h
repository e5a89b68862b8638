// The reasons the board can be in safe mode, in which no user code runs, and
// the request that restarts it into safe mode.
#pragma once

#include "py/port_obligations.h"

// The reasons (safe_mode_t) and the request reset_into_safe_mode are declared
// with the other obligations of the core in py/port_obligations.h.

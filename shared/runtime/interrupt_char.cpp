// The interrupt character and the interpreter's pending-interrupt test.
#include "py/olhal.h"
#include "py/state.h"

volatile int ol_interrupt_char = -1;

void ol_hal_set_interrupt_char(int c) { ol_interrupt_char = c; }

bool ol_hal_is_interrupted() { return OL_STATE_THREAD(ol_pending_exception) != OL_OBJ_NULL; }

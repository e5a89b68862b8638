// Background work during long printouts: the same queue the interpreter's
// polling points drain (its flag and run are port obligations).
#include "py/obj.h"
#include "py/port_obligations.h"

void ol_handle_pending_background() {
    if (background_callback_pending) {
        background_callback_run_all();
    }
}

// Hooks of the core that later layers take over: the background work of long
// printouts, the pending-interrupt test and the handler-less jump. These are
// the defaults of a build without them.
#include <cstdio>
#include <cstdlib>

#include "py/nlr.h"
#include "py/obj.h"

__attribute__((weak)) void ol_handle_pending_background() {}
__attribute__((weak)) bool ol_hal_is_interrupted() { return false; }

__attribute__((weak)) void nlr_jump_fail(ol_obj_t) {
    std::fputs("FATAL: exception raised with no handler\n", stderr);
    std::abort();
}

// The Python stack's bump allocator over the region the supervisor takes from
// the port heap at each start.
#include "py/pystack.h"

#include "py/runtime.h"
#include "py/state.h"

void ol_pystack_init(void *start, void *end) {
    OL_STATE_THREAD(pystack_start) = static_cast<byte *>(start);
    OL_STATE_THREAD(pystack_end) = static_cast<byte *>(end);
    OL_STATE_THREAD(pystack_cur) = static_cast<byte *>(start);
}

void ol_pystack_raise_exhausted() { ol_raise_msg(&ol_type_RuntimeError, OL_ERROR_TEXT("pystack exhausted")); }

size_t ol_pystack_usage() {
    return static_cast<size_t>(OL_STATE_THREAD(pystack_cur) - OL_STATE_THREAD(pystack_start));
}

size_t ol_pystack_limit() {
    return static_cast<size_t>(OL_STATE_THREAD(pystack_end) - OL_STATE_THREAD(pystack_start));
}

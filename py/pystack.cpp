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

void *ol_pystack_alloc(size_t n_bytes) {
    size_t rounded = (n_bytes + OL_PYSTACK_ALIGN - 1) & ~(OL_PYSTACK_ALIGN - 1);
    byte *cur = OL_STATE_THREAD(pystack_cur);
    // Compared as a size so that a huge request cannot wrap the pointer.
    if (rounded < n_bytes || rounded > static_cast<size_t>(OL_STATE_THREAD(pystack_end) - cur)) {
        ol_raise_msg(&ol_type_RuntimeError, OL_ERROR_TEXT("pystack exhausted"));
    }
    OL_STATE_THREAD(pystack_cur) = cur + rounded;
    return cur;
}

void ol_pystack_free(void *ptr) {
    byte *p = static_cast<byte *>(ptr);
    OL_ASSERT(p >= OL_STATE_THREAD(pystack_start) && p <= OL_STATE_THREAD(pystack_cur));
    OL_STATE_THREAD(pystack_cur) = p;
}

size_t ol_pystack_usage() {
    return static_cast<size_t>(OL_STATE_THREAD(pystack_cur) - OL_STATE_THREAD(pystack_start));
}

size_t ol_pystack_limit() {
    return static_cast<size_t>(OL_STATE_THREAD(pystack_end) - OL_STATE_THREAD(pystack_start));
}

// FIXME: stand-ins so the runtime links before the interpreter, the Python
// stack and streams land; delete this file when they do. The interpreter entry
// points raise, the Python stack is the plain bump allocator.
#include "py/code_state.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/state.h"

void ol_setup_code_state(ol_code_state_t *, size_t, size_t, const ol_obj_t *) {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("opcode"));
}

ol_vm_return_kind_t ol_execute_bytecode(ol_code_state_t *, ol_obj_t) {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("opcode"));
}

void ol_pystack_init(void *start, void *end) {
    OL_STATE_THREAD(pystack_start) = static_cast<byte *>(start);
    OL_STATE_THREAD(pystack_end) = static_cast<byte *>(end);
    OL_STATE_THREAD(pystack_cur) = static_cast<byte *>(start);
}

void *ol_pystack_alloc(size_t n_bytes) {
    n_bytes = (n_bytes + 7) & ~static_cast<size_t>(7);
    byte *cur = OL_STATE_THREAD(pystack_cur);
    if (n_bytes > static_cast<size_t>(OL_STATE_THREAD(pystack_end) - cur)) {
        nlr_raise(ol_obj_new_exception_arg1(&ol_type_RuntimeError, ol_obj_new_qstr(OL_QSTR_pystack_space_exhausted)));
    }
    OL_STATE_THREAD(pystack_cur) = cur + n_bytes;
    return cur;
}

void ol_pystack_free(void *ptr) { OL_STATE_THREAD(pystack_cur) = static_cast<byte *>(ptr); }

ol_obj_t ol_stream_unbuffered_iter(ol_obj_t) { ol_raise_NotImplementedError(OL_ERROR_TEXT("stream")); }

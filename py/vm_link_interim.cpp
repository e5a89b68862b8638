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

ol_obj_t ol_stream_unbuffered_iter(ol_obj_t) { ol_raise_NotImplementedError(OL_ERROR_TEXT("stream")); }

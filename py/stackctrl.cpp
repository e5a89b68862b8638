// The machine-stack bounds of the interpreter thread and the depth check.
#include "py/stackctrl.h"

#include "py/obj.h"
#include "py/runtime.h"
#include "py/state.h"

void ol_stack_set_top(void *top) { OL_STATE_THREAD(stack_top) = static_cast<char *>(top); }

void ol_stack_set_limit(size_t limit) { OL_STATE_THREAD(stack_limit) = limit; }

// Not inlined: the frame address must be this call's, below every caller.
__attribute__((noinline)) size_t ol_stack_usage() {
    char *sp = static_cast<char *>(__builtin_frame_address(0));
    return static_cast<size_t>(OL_STATE_THREAD(stack_top) - sp);
}

void ol_cstack_check() {
    if (OL_STATE_THREAD(stack_top) != nullptr && ol_stack_usage() >= OL_STATE_THREAD(stack_limit)) {
        ol_raise_recursion_depth();
    }
}

void ol_stack_check() { ol_cstack_check(); }

// The machine-stack check: recursion-prone operations call ol_cstack_check,
// which raises RuntimeError before the stack runs into what lies below it.
#pragma once

#include "py/misc.h"
#include "py/state.h"

[[noreturn]] void ol_raise_recursion_depth();

// Makes the caller's frame the top of the stack (inlined so that the caller's
// own locals lie below the top and are scanned by the collector).
__attribute__((always_inline)) inline void ol_stack_ctrl_init();
void ol_stack_set_top(void *top);
void ol_stack_set_limit(size_t limit);
// Bytes of machine stack in use below the top.
size_t ol_stack_usage();
// Raises RuntimeError "maximum recursion depth exceeded" when the usage has
// reached the limit. Without a top (no run has set one) nothing is checked.
void ol_cstack_check();

inline void ol_stack_ctrl_init() { ol_stack_set_top(__builtin_frame_address(0)); }

// The same check inlined into a recursion-prone routine (every call and
// resumption of a frame): the depth is taken at a local of the routine's own
// frame, which lies below every frame that called it.
__attribute__((always_inline)) inline void ol_cstack_check_here() {
    const char *top = OL_STATE_THREAD(stack_top);
    char here;
    if (top != nullptr && static_cast<size_t>(top - &here) >= OL_STATE_THREAD(stack_limit)) {
        ol_raise_recursion_depth();
    }
    __asm__("" : : "r"(&here));
}

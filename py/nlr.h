// Non-local return: the handler chain through which exceptions unwind. A push
// saves the callee-saved registers, stack pointer and return address; a jump
// runs the jump callbacks of the frames it abandons, restores the Python stack
// and returns a second time from the push with 1.
//
// No frame that a jump may cross may hold an object with a destructor: cleanup
// goes into jump-callback nodes or an inner handler.
#pragma once

#include "py/obj.h"
#include "py/state.h"

struct nlr_buf_t {
    nlr_buf_t *prev;
    ol_obj_t ret_val;
    // x86: return address, ebp, esp, ebx, edi, esi; room for the board's r4-r11,
    // sp and lr.
    void *regs[10];
    byte *pystack;
};

struct nlr_jump_callback_node_t {
    nlr_jump_callback_node_t *prev;
    void (*fun)(void *ctx);
};

extern "C" __attribute__((returns_twice)) unsigned int nlr_push(nlr_buf_t *buf);
// Inline: every byte-code frame pops its handler when it returns.
inline void nlr_pop() { OL_STATE_THREAD(nlr_top) = OL_STATE_THREAD(nlr_top)->prev; }
[[noreturn]] void nlr_jump(ol_obj_t val);
// Reached when a jump finds no handler: the board restarts into safe mode.
[[noreturn]] void nlr_jump_fail(ol_obj_t val);

// Nodes live in the frame that registers them; a jump past that frame calls fun
// with the node itself as ctx.
void nlr_push_jump_callback(nlr_jump_callback_node_t *node, void (*fun)(void *ctx));
void nlr_pop_jump_callback(bool run);
void nlr_call_jump_callbacks(nlr_buf_t *buf);

[[noreturn]] inline void nlr_raise(ol_obj_t exc) { nlr_jump(exc); }

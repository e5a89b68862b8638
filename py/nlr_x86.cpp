// Non-local return on 32-bit x86 (cdecl). nlr_push is written in assembly so
// that it saves exactly the registers its caller expects to survive a call;
// the jump restores them and resumes after the push with 1 in eax.
#include "py/nlr.h"

#include "py/state.h"

#if VELMORA_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

static_assert(sizeof(void *) == 4, "this handler chain is for 32-bit x86");

extern "C" __attribute__((used, visibility("hidden"))) unsigned int nlr_push_tail(nlr_buf_t *buf) {
    buf->prev = OL_STATE_THREAD(nlr_top);
    buf->pystack = OL_STATE_THREAD(pystack_cur);
    OL_STATE_THREAD(nlr_top) = buf;
    return 0;
}

// regs: [0] return address, [1] ebp, [2] esp at entry (pointing at the return
// address), [3] ebx, [4] edi, [5] esi. The tail is reached by a jump, so it
// returns straight to the caller of nlr_push.
asm(".text\n"
    ".globl nlr_push\n"
    ".type nlr_push, @function\n"
    "nlr_push:\n"
    "    movl 4(%esp), %edx\n"
    "    movl (%esp), %eax\n"
    "    movl %eax, 8(%edx)\n"
    "    movl %ebp, 12(%edx)\n"
    "    movl %esp, 16(%edx)\n"
    "    movl %ebx, 20(%edx)\n"
    "    movl %edi, 24(%edx)\n"
    "    movl %esi, 28(%edx)\n"
    "    jmp nlr_push_tail\n"
    ".size nlr_push, .-nlr_push\n");

// The return-address slot of the push may have been reused by later calls, so
// the jump restores esp as it was after the push returned and jumps to the
// saved address.
extern "C" [[noreturn]] void nlr_resume(nlr_buf_t *buf);
asm(".text\n"
    ".globl nlr_resume\n"
    ".hidden nlr_resume\n"
    ".type nlr_resume, @function\n"
    "nlr_resume:\n"
    "    movl 4(%esp), %edx\n"
    "    movl 12(%edx), %ebp\n"
    "    movl 20(%edx), %ebx\n"
    "    movl 24(%edx), %edi\n"
    "    movl 28(%edx), %esi\n"
    "    movl 16(%edx), %esp\n"
    "    addl $4, %esp\n"
    "    movl $1, %eax\n"
    "    jmp *8(%edx)\n"
    ".size nlr_resume, .-nlr_resume\n");

static_assert(offsetof(nlr_buf_t, regs) == 8);

void nlr_push_jump_callback(nlr_jump_callback_node_t *node, void (*fun)(void *ctx)) {
    node->prev = OL_STATE_THREAD(nlr_jump_callback_top);
    node->fun = fun;
    OL_STATE_THREAD(nlr_jump_callback_top) = node;
}

void nlr_pop_jump_callback(bool run) {
    nlr_jump_callback_node_t *node = OL_STATE_THREAD(nlr_jump_callback_top);
    OL_STATE_THREAD(nlr_jump_callback_top) = node->prev;
    if (run) {
        node->fun(node);
    }
}

// Runs, newest first, the callbacks registered in frames deeper than buf's.
void nlr_call_jump_callbacks(nlr_buf_t *buf) {
    nlr_jump_callback_node_t *top;
    while ((top = OL_STATE_THREAD(nlr_jump_callback_top)) != nullptr &&
           reinterpret_cast<uintptr_t>(top) < reinterpret_cast<uintptr_t>(buf)) {
        OL_STATE_THREAD(nlr_jump_callback_top) = top->prev;
        top->fun(top);
    }
}

void nlr_jump(ol_obj_t val) {
    nlr_buf_t *top = OL_STATE_THREAD(nlr_top);
    if (top == nullptr) {
        nlr_jump_fail(val);
    }
    top->ret_val = val;
    nlr_call_jump_callbacks(top);
    OL_STATE_THREAD(pystack_cur) = top->pystack;
    OL_STATE_THREAD(nlr_top) = top->prev;
#if VELMORA_SANITIZE
    // The frames being abandoned must lose their stack poisoning.
    __asan_handle_no_return();
#endif
    nlr_resume(top);
}

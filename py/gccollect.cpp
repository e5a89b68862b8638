// The full collection: marks the roots in their fixed order (the root run of
// the interpreter state, the Python stack, the registers and machine stack,
// the interned-text chunk words, then the port, background and display hooks)
// and finishes with the sweep.
#include <cstddef>

#include "py/gc.h"
#include "py/map_index.h"
#include "py/state.h"

// The root run is one block of words; the four words from the mount table
// onwards (mount table, interned-text chunk, its size and its fill) follow it.
static_assert(offsetof(ol_state_ctx_t, vm) == sizeof(ol_state_thread_t));
static_assert(offsetof(ol_state_vm_t, qstr_last_chunk) == offsetof(ol_state_vm_t, vfs_mount_table) + sizeof(void *));
static_assert(offsetof(ol_state_vm_t, qstr_last_used) == offsetof(ol_state_vm_t, vfs_mount_table) + 3 * sizeof(void *));

namespace {

// Callee-saved registers may hold the only reference to an object of a caller,
// so they are stored into an array on this frame first; registers the
// function itself uses are saved by its prologue, above the array. The walk
// reads every word up to the stack top, sanitizer redzones included, so
// neither it nor gc_collect_root is instrumented.
__attribute__((noinline, no_sanitize("address", "undefined"))) void collect_registers_and_stack() {
    void *regs[10] = {};
#if defined(__i386__)
    __asm__ volatile(
        "movl %%ebx, 0(%0)\n\t"
        "movl %%esi, 4(%0)\n\t"
        "movl %%edi, 8(%0)\n\t"
        "movl %%ebp, 12(%0)\n\t"
        "movl %%esp, 16(%0)\n\t"
        :
        : "r"(regs)
        : "memory");
#elif defined(__arm__)
    __asm__ volatile(
        "stm %0, {r4-r12}\n\t"
        "str sp, [%0, #36]\n\t"
        :
        : "r"(regs)
        : "memory");
#else
    __builtin_unwind_init();
#endif
    char *top = OL_STATE_THREAD(stack_top);
    OL_ASSERT(top != nullptr && top > reinterpret_cast<char *>(regs));
    // gc_collect_root reads the words without instrumentation. The barrier
    // after it keeps the call from becoming a jump that would give this frame,
    // and the registers stored in it, to gc_collect_root's own.
    gc_collect_root(regs, static_cast<size_t>(top - reinterpret_cast<char *>(regs)) / sizeof(void *));
    __asm__ volatile("" : : "r"(regs) : "memory");
}

}  // namespace

void gc_collect() {
    // A finaliser that asks for a collection gets none: one is running.
    if (!gc_alloc_possible() || (OL_STATE_THREAD(gc_lock_depth) & 1)) {
        return;
    }
    gc_collect_start();
    gc_collect_root(ol_state_root_start(), static_cast<size_t>(ol_state_root_end() - ol_state_root_start()));
    if (OL_STATE_THREAD(pystack_start) != nullptr) {
        gc_collect_root(reinterpret_cast<void **>(OL_STATE_THREAD(pystack_start)),
                        static_cast<size_t>(OL_STATE_THREAD(pystack_cur) - OL_STATE_THREAD(pystack_start)) / sizeof(void *));
    }
    collect_registers_and_stack();
    gc_collect_root(reinterpret_cast<void **>(&OL_STATE_VM(vfs_mount_table)), 4);
    gc_collect_port_roots();
    gc_collect_background_roots();
    gc_collect_display_roots();
    ol_map_index_collect_roots();
    gc_collect_end();
}

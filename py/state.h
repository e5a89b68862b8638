// The global interpreter state: one static record holding the thread state, then
// the VM state, then the memory state. The fields from `dict_locals` up to and
// including `vfs_mount_table` are consecutive words that the collector scans as
// roots, so fields that hold heap pointers go inside that run and nothing else
// does.
#pragma once

#include "py/obj.h"

struct nlr_buf_t;
struct nlr_jump_callback_node_t;
struct ol_obj_dict_t;
struct ol_obj_exception_t;
struct ol_state_mem_area_t;

struct ol_state_thread_t {
    // Not roots: the machine-stack check and the Python stack.
    char *stack_top;
    size_t stack_limit;
    byte *pystack_start;
    byte *pystack_end;
    byte *pystack_cur;

    // Roots begin.
    ol_obj_dict_t *dict_locals;
    ol_obj_dict_t *dict_globals;
    nlr_buf_t *nlr_top;
    nlr_jump_callback_node_t *nlr_jump_callback_top;
    // Written from interrupt context and other threads: one aligned word.
    volatile ol_obj_t ol_pending_exception;
    ol_obj_t stop_iteration_arg;
};

struct ol_state_vm_t {
    const qstr_pool_t *last_pool;
    // Exception objects that must exist before they are needed: raising works
    // with no free heap, and interrupts need no allocation.
    ol_obj_t emergency_exception_obj[7];
    ol_obj_t emergency_traceback_obj[4];
    ol_obj_t emergency_traceback_data[3];
    ol_obj_t kbd_exception[7];
    ol_obj_t reload_exception[7];
    ol_obj_t ol_loaded_modules_dict;
    ol_obj_dict_t *dict_main;
    ol_obj_dict_t *ol_module_builtins_override_dict;
    ol_obj_t cwd;
    ol_obj_t repl_line_history[8];
    ol_obj_t ol_sys_argv;
    ol_obj_t ol_sys_path;
    void *vfs_cur;
    void *vfs_mount_table;
    // Roots end.

    char *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
    uint8_t ol_optimise_value;
};

struct ol_state_mem_t;

struct ol_state_ctx_t {
    ol_state_thread_t thread;
    ol_state_vm_t vm;
};

extern ol_state_ctx_t ol_state_ctx;

#define OL_STATE_VM(x) (ol_state_ctx.vm.x)
#define OL_STATE_THREAD(x) (ol_state_ctx.thread.x)

// The root run the collector scans.
inline void **ol_state_root_start() { return reinterpret_cast<void **>(&ol_state_ctx.thread.dict_locals); }
inline void **ol_state_root_end() { return reinterpret_cast<void **>(&ol_state_ctx.vm.vfs_mount_table + 1); }

// The global interpreter state: one static record holding the thread state, then
// the VM state, then the memory state. The fields from `dict_locals` up to and
// including `vfs_mount_table` are consecutive words that the collector scans as
// roots, so fields that hold heap pointers go inside that run and nothing else
// does.
#pragma once

#include "py/obj.h"
#include "py/objdict.h"
#include "py/objlist.h"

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
    // Bit 0: a collection is in progress; the rest counts heap locks in steps of 2.
    uint16_t gc_lock_depth;
    // The warnings module's filter (a warnings_action_t): set at power-up,
    // kept across program runs.
    uint8_t warnings_action;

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
    // The hash index of the run-time pools (py/qstr.cpp), or null.
    void *qstr_index;
    // Exception objects that must exist before they are needed: raising works
    // with no free heap, and interrupts need no allocation.
    ol_obj_t emergency_exception_obj[7];
    ol_obj_t emergency_traceback_obj[4];
    ol_obj_t emergency_traceback_data[3];
    ol_obj_t kbd_exception[7];
    ol_obj_t reload_exception[7];
    // sys.modules and sys.argv are records here, so the constant table of
    // sys can name them; the words of their heap parts are roots like the rest.
    ol_obj_dict_t ol_loaded_modules_dict;
    ol_obj_dict_t *dict_main;
    ol_obj_dict_t *ol_module_builtins_override_dict;
    ol_obj_t cwd;
    ol_obj_t repl_line_history[8];
    ol_obj_list_t ol_sys_argv;
    ol_obj_t ol_sys_path;
    void *vfs_cur;
    void *vfs_mount_table;
    // Roots end.

    char *qstr_last_chunk;
    size_t qstr_last_alloc;
    size_t qstr_last_used;
    uint8_t ol_optimise_value;
};

// One contiguous region of the collected heap: its three tables, its pool of
// 16-byte blocks and the hints of the free-block search.
struct ol_state_mem_area_t {
    ol_state_mem_area_t *next;
    byte *gc_alloc_table_start;
    size_t gc_alloc_table_byte_len;  // the area has 4 blocks per byte
    byte *gc_finaliser_table_start;
    byte *gc_collect_table_start;
    byte *gc_pool_start;
    byte *gc_pool_end;
    size_t gc_last_free_atb_index;  // every block before 4 x this one is in use
    size_t gc_last_used_block;      // no block above this one is in use
};

// Entries of the mark stack; a deeper structure is finished by rescans.
constexpr size_t OL_GC_STACK_SIZE = 64;

struct ol_state_mem_t {
    ol_state_mem_area_t area;
    int gc_stack_overflow;
    size_t gc_block_stack[OL_GC_STACK_SIZE];
    ol_state_mem_area_t *gc_area_stack[OL_GC_STACK_SIZE];
    uint16_t gc_auto_collect_enabled;
    // Where the next search starts; null while no heap exists.
    ol_state_mem_area_t *gc_last_free_area;
};

struct ol_state_ctx_t {
    ol_state_thread_t thread;
    ol_state_vm_t vm;
    ol_state_mem_t mem;
};

extern ol_state_ctx_t ol_state_ctx;

#define OL_STATE_VM(x) (ol_state_ctx.vm.x)
#define OL_STATE_THREAD(x) (ol_state_ctx.thread.x)
#define OL_STATE_MEM(x) (ol_state_ctx.mem.x)

// The root run the collector scans.
inline void **ol_state_root_start() { return reinterpret_cast<void **>(&ol_state_ctx.thread.dict_locals); }
inline void **ol_state_root_end() { return reinterpret_cast<void **>(&ol_state_ctx.vm.vfs_mount_table + 1); }

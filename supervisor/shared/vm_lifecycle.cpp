// The start and teardown of one interpreter run (see vm_lifecycle.h).
#include "supervisor/shared/vm_lifecycle.h"

#include <cstring>

#include "py/gc.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"
#include "supervisor/port_heap.h"

static const char *const board_sys_path[] = {"", "/", "/lib"};

// A region of *size bytes from the port heap, else of the fallback size
// (which then becomes *size); null when neither can be had.
static void *take_region(size_t *size, size_t fallback) {
    void *p = port_malloc(*size, false);
    if (p == nullptr && fallback != 0 && fallback != *size) {
        p = port_malloc(fallback, false);
        *size = fallback;
    }
    return p;
}

bool supervisor_vm_start(supervisor_vm_t *vm, const supervisor_vm_config_t *config) {
    *vm = supervisor_vm_t{};
    if (config->stack_top == nullptr || config->pystack_size == 0 || config->heap_start_size == 0) {
        return false;
    }
    size_t pystack_size = config->pystack_size;
    size_t heap_size = config->heap_start_size;
    vm->pystack = take_region(&pystack_size, config->pystack_fallback_size);
    vm->heap = take_region(&heap_size, config->heap_start_fallback_size);
    if (vm->pystack == nullptr || vm->heap == nullptr) {
        port_free(vm->heap);
        port_free(vm->pystack);
        *vm = supervisor_vm_t{};
        return false;
    }
    ol_stack_set_top(config->stack_top);
    ol_stack_set_limit(config->stack_limit);
    byte *pystack = static_cast<byte *>(vm->pystack);
    ol_pystack_init(pystack, pystack + pystack_size);
    byte *heap = static_cast<byte *>(vm->heap);
    gc_init(heap, heap + heap_size);
    // A fresh run starts with empty roots: words left by an earlier run would
    // point into this heap and keep its blocks alive.
    std::memset(ol_state_root_start(), 0,
                reinterpret_cast<char *>(ol_state_root_end()) - reinterpret_cast<char *>(ol_state_root_start()));
    if (config->init_interpreter) {
        ol_init();
        const char *const *path = config->sys_path ? config->sys_path : board_sys_path;
        size_t n = config->sys_path ? config->sys_path_len : sizeof(board_sys_path) / sizeof(board_sys_path[0]);
        ol_obj_t list = ol_obj_new_list(0, nullptr);
        for (size_t i = 0; i < n; i++) {
            ol_obj_list_append(list, ol_obj_new_str(path[i], std::strlen(path[i])));
        }
        OL_STATE_VM(ol_sys_path) = list;
    } else {
        qstr_init();
    }
    vm->started = true;
    return true;
}

void supervisor_vm_stop(supervisor_vm_t *vm) {
    if (!vm->started) {
        return;
    }
    ol_deinit();
    gc_deinit();
    ol_pystack_init(nullptr, nullptr);
    port_free(vm->heap);
    port_free(vm->pystack);
    *vm = supervisor_vm_t{};
}

// One run of the interpreter from start to teardown: the machine-stack bounds,
// the Python stack and the first heap area taken from the port heap, the
// interpreter's state and sys.path; teardown gives everything back. The
// supervisor's start_mp and cleanup_after_vm are built on this pair, and the
// host runner, the developer commands and the unit tests use it as they are.
#pragma once

#include <cstddef>

// The board's sizes, which settings.toml may change.
constexpr size_t SUPERVISOR_PYSTACK_DEFAULT = 2048;
constexpr size_t SUPERVISOR_HEAP_START_DEFAULT = 8192;
// The board's main thread has a 24288-byte stack; the interpreter may use it up
// to 1024 bytes short of its end.
constexpr size_t SUPERVISOR_STACK_LIMIT_DEFAULT = 24288 - 1024;

struct supervisor_vm_config_t {
    size_t pystack_size = SUPERVISOR_PYSTACK_DEFAULT;
    size_t heap_start_size = SUPERVISOR_HEAP_START_DEFAULT;
    // Sizes tried when a region of the size above cannot be had (0: none).
    size_t pystack_fallback_size = 0;
    size_t heap_start_fallback_size = 0;
    // The top of the machine stack the collector scans up to (the caller's
    // frame, __builtin_frame_address(0), or its thread's stack top: frames
    // above it are not scanned), and how deep the interpreter may go below it.
    void *stack_top = nullptr;
    size_t stack_limit = SUPERVISOR_STACK_LIMIT_DEFAULT;
    // sys.path, in order; null means the board's "", "/", "/lib".
    const char *const *sys_path = nullptr;
    size_t sys_path_len = 0;
    // False: only memory and interned strings (the compiler and object tests
    // that need no module state); true: the whole interpreter.
    bool init_interpreter = true;
};

// The regions of a run, handed back at teardown.
struct supervisor_vm_t {
    void *pystack = nullptr;
    void *heap = nullptr;
    bool started = false;
};

// Starts a run. False (nothing held) when the port heap cannot give the two
// regions; a start without a stack top or with sizes of zero is refused too.
bool supervisor_vm_start(supervisor_vm_t *vm, const supervisor_vm_config_t *config);
// Ends the run: drops the interpreter state and the interned strings made in
// it, destroys the heap and returns both regions to the port heap. Safe to call
// on a run that did not start.
void supervisor_vm_stop(supervisor_vm_t *vm);

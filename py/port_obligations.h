// What the interpreter core needs from outside it, in one place: every function
// and word here is declared by the core and defined by the port or the
// supervisor. The host port carries a weak default of each optional one
// (ports/zephyr-vl/host/port_defaults.cpp) that a strong definition in any
// layer replaces at link time.
#pragma once

#include <cstddef>
#include <cstdint>


// Console output: writes len bytes of program output; a lone "\n" becomes
// "\r\n" on the board's console. Required.
void ol_hal_stdout_tx_strn_cooked(const char *str, size_t len);

// The rest of the console: raw output, key input, polling and the interrupt
// character, declared in py/olhal.h. Required.

// The standard streams of sys (sys.stdin, sys.stdout, sys.stderr): the
// console's stream objects, defined with the executor (shared/runtime/).
// Required.
struct sys_stdio_obj_t;
extern const sys_stdio_obj_t ol_sys_stdin_obj;
extern const sys_stdio_obj_t ol_sys_stdout_obj;
extern const sys_stdio_obj_t ol_sys_stderr_obj;

// Messages: the expander of the compressed messages (supervisor/shared/translate/),
// declared in py/misc.h with the pool OL_ERROR_TEXT points into; input(), the
// line editor's (shared/readline/), declared in py/builtin.h. Required.

// Interruption: true when the user asked to stop (the console's interrupt
// character) during work that does not reach a polling point, such as a long
// printout. Default: never.
bool ol_hal_is_interrupted();

// Background work: set (from any context) when queued work waits; the
// interpreter then calls background_callback_run_all at its next polling point,
// which runs the queue and clears the flag. Defaults: nothing is ever queued.
extern volatile bool background_callback_pending;
void background_callback_run_all();

// Memory that outlives a run: the collector takes its heap areas from here and
// asks how much it could still get. Required.
void *port_malloc(size_t size, bool dma_capable);
void port_free(void *block);
size_t port_heap_get_largest_free_size();

// Extra roots of the collector: each marks the heap objects its layer keeps
// outside the interpreter's state (gc_collect_root). Defaults: none.
void gc_collect_port_roots();
void gc_collect_background_roots();
void gc_collect_display_roots();

// Files: opens a source file for the lexer (raises OSError if it cannot), and
// tells the import system whether a path is a directory, a file or nothing.
// Required; declared with their types in py/reader.h and py/import.h:
//   void ol_reader_new_file(ol_reader_t *reader, qstr filename);
//   ol_import_stat_t ol_vfs_import_stat(const char *path);

// Safe mode: conditions that make running Python unsafe restart the board into
// safe mode for a reason. Default: names the reason and stops the process.
enum safe_mode_t : uint8_t {
    SAFE_MODE_NONE = 0,
    SAFE_MODE_BROWNOUT = 1,
    SAFE_MODE_FLASH_WRITE_FAIL = 2,
    SAFE_MODE_GC_ALLOC_OUTSIDE_VM = 3,
    SAFE_MODE_HARD_FAULT = 4,
    SAFE_MODE_INTERRUPT_ERROR = 5,
    SAFE_MODE_MANUAL = 6,
    SAFE_MODE_NLR_JUMP_FAIL = 7,
    SAFE_MODE_NO_VELMORA = 8,
    SAFE_MODE_NO_HEAP = 9,
    SAFE_MODE_PROGRAMMATIC = 10,
    SAFE_MODE_SAFEMODE_PY_ERROR = 11,
    SAFE_MODE_SDK_FATAL_ERROR = 12,
    SAFE_MODE_STACK_OVERFLOW = 13,
    SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO = 14,
    SAFE_MODE_USB_TOO_MANY_ENDPOINTS = 15,
    SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES = 16,
    SAFE_MODE_USER = 17,
    SAFE_MODE_WATCHDOG = 18,
};
[[noreturn]] void reset_into_safe_mode(safe_mode_t reason);

// A raise with no handler left: the state is beyond repair. Default: prints a
// fatal message and stops the process. Declared in py/nlr.h:
//   [[noreturn]] void nlr_jump_fail(ol_obj_t val);

// Stack bounds: whoever starts an interpreter (the run lifecycle of the
// supervisor) gives the machine stack's top and usable depth with
// ol_stack_set_top and ol_stack_set_limit (py/stackctrl.h), and the Python
// stack's area with ol_pystack_init (py/pystack.h), before ol_init.

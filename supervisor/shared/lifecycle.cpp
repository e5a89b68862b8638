// The supervisor's main program: the start-up sequence, boot.py with its
// captured output, the code file and the waiting state with its LED blinks,
// the prompt, and a fresh interpreter for each of them.
#include "supervisor/shared/lifecycle.h"

#include <cstdio>
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/olhal.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/traceback.h"
#include "py/vstr.h"
#include "shared-bindings/os/__init__.h"
#include "shared/fatfs/ff.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "supervisor/shared/vm_lifecycle.h"
#include "supervisor/shared/workflow.h"

// Brings the board up once, then alternates between user code and the prompt until the prompt
// returns a nonzero code without the exit or reload bit. The boot, code and prompt stages each sit
// between start_mp and cleanup_after_vm, so what has to outlive a stage is kept in statics or the
// port heap, not in the collected heap. Files run through maybe_run_list, which leaves its outcome
// in _exec_result; the boot and code stages hand the exception to cleanup and then drop it. When a
// code run does not restart or exit at once, wait_for_next_run chooses between another run and the
// prompt.
supervisor_next_code_info_t *next_code_configuration;
// Owned here and allocated with port_malloc, because it must stay readable after the interpreter
// that raised the exception is gone. keep_traceback frees the old text before storing a new one.
char *prev_traceback_string;

namespace {

// Erases the whole terminal line and puts the cursor back in its first column, so a message does
// not start behind leftover text.
constexpr char LINE_CLEAR[] = "\x1b[2K\x1b[0G";

// Outcome of the latest maybe_run_list call. Its exception refers to an object of the running
// interpreter, so it must not be used once that interpreter has stopped.
pyexec_result_t _exec_result;
// Borrowed pointer, null while no file or prompt is executing. The status bar is updated after
// each change made around a run.
const char *_current_executing_filename;
bool _vm_is_running;
supervisor_vm_t _vm;

// In this and the following lists the order is the priority: maybe_run_list takes the first name
// that exists, so code.txt wins over code.py when both are present.
constexpr const char *boot_py_filenames[] = {"boot.py", "boot.txt"};
constexpr const char *supported_filenames[] = {"code.txt", "code.py", "main.py", "main.txt"};
// Tried only when none of the supported names exists; a hit still runs, followed by a warning
// about the doubled extension.
constexpr const char *double_extension_filenames[] = {"code.txt.py",  "code.py.txt", "code.txt.txt", "code.py.py",
                                                      "main.txt.py",  "main.py.txt", "main.txt.txt", "main.py.py"};
constexpr const char *repl_filenames[] = {"repl.py"};

// Takes the array by reference so that its length is deduced at compile time; a plain pointer does
// not compile here, which rules out a wrong count.
template <size_t N>
constexpr size_t count_of(const char *const (&)[N]) {
    return N;
}

// The message itself is the format string, so a literal percent sign in it would be read as a
// conversion.
void print_text(ol_rom_error_text_t msg) { ol_cprintf(&ol_plat_print, msg); }

// The allocation rule of the two regions: the setting when it is positive
// and not in safe mode, else the default.
size_t region_size(const char *key, size_t fallback, safe_mode_t safe_mode) {
    // Safe mode ignores the settings, so a size that stops the interpreter from starting cannot
    // also block the prompt in safe mode.
    if (safe_mode != SAFE_MODE_NONE) {
        return fallback;
    }
    int32_t value;
    // The value is looked at only after a successful read. A setting of 4096 gives 4096 bytes; 0,
    // a negative number or a missing key gives the fallback.
    if (settings_get_int(key, &value) == SETTINGS_OK && value > 0) {
        return static_cast<size_t>(value);
    }
    return fallback;
}

// Runs the first of the names that is a regular file.
bool maybe_run_list(const char *const *names, size_t count) {
    // Cleared before the search, so a list without a match leaves return code 0 and no exception.
    // run_code_py then treats "nothing to run" like a successful run, and no earlier result leaks
    // in.
    _exec_result.return_code = 0;
    _exec_result.exception = OL_OBJ_NULL;
    _exec_result.exception_line = 0;
    _exec_result.exception_filename[0] = '\0';
    const char *name = nullptr;
    for (size_t i = 0; i < count && name == nullptr; i++) {
        // Directories are passed over: only a regular file ends the search.
        if (ol_vfs_import_stat(names[i]) == OL_IMPORT_STAT_FILE) {
            name = names[i];
        }
    }
    if (name == nullptr) {
        _current_executing_filename = nullptr;
        return false;
    }
    serial_write(LINE_CLEAR);  // straight to the console: not captured
    ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("%s output:\r\n"), name);
    _current_executing_filename = name;
    supervisor_status_bar_update();
    pyexec_file(name, &_exec_result);
    _current_executing_filename = nullptr;
    supervisor_status_bar_update();
    return true;
}

// Counts what an exception printer writes.
void count_strn(void *data, const char *, size_t len) { *static_cast<size_t *>(data) += len; }

// Replaces the stored traceback with the text of this exception. It must run while the interpreter
// is still up, since printing reads objects of that interpreter. A null exception or a reload
// request leaves no text, so a clean or reloaded run also erases the previous traceback.
void keep_traceback(ol_obj_t exception) {
    port_free(prev_traceback_string);
    prev_traceback_string = nullptr;
    if (exception == OL_OBJ_NULL || exception == ol_reload_exception()) {
        return;
    }
    // First pass: nothing is stored, only the length is added up, so that one block of the exact
    // size can be allocated. A text of 120 characters needs 121 bytes with its NUL.
    size_t n = 0;
    ol_print_t counter = {&n, count_strn};
    ol_obj_print_exception(&counter, exception);
    char *text = static_cast<char *>(port_malloc(n + 1, false));
    if (text == nullptr) {
        return;  // no previous traceback then
    }
    vstr_t vstr;
    ol_print_t print;
    // Second pass into the fixed block. With alloc at 121 and 100 characters written, room is 121
    // - 1 - 100 = 20, so anything longer is cut there and the last byte stays free for the NUL,
    // even if this pass prints more than the first one counted.
    vstr_init_fixed_buf(&vstr, n + 1, text);
    print = {&vstr, [](void *data, const char *str, size_t len) {
                 vstr_t *v = static_cast<vstr_t *>(data);
                 size_t room = v->alloc - 1 - v->len;
                 len = len < room ? len : room;
                 std::memcpy(v->buf + v->len, str, len);
                 v->len += len;
             }};
    ol_obj_print_exception(&print, exception);
    text[vstr.len] = '\0';
    prev_traceback_string = text;
}

// Unmounts every mount whose record lies in the collected heap; the current
// mount becomes the last entry left (the internal drive), or none.
void scrub_heap_mounts() {
    // The search restarts from the head each time, because an unmount changes the list that link
    // points into. The loop ends because every pass takes its entry out, either through the
    // unmount or by the unlinking below.
    for (;;) {
        ol_vfs_mount_t **link = &ol_vfs_mount_table();
        while (*link != nullptr && !gc_ptr_on_heap(*link)) {
            link = &(*link)->next;
        }
        if (*link == nullptr) {
            break;
        }
        ol_vfs_mount_t *entry = *link;
        // An unmount can raise. Caught here, the exception cannot abandon the clean-up halfway;
        // control simply falls through to the unlinking.
        nlr_buf_t nlr;
        if (nlr_push(&nlr) == 0) {
            ol_vfs_umount(entry->obj);
            nlr_pop();
        }
        // An unmount that failed still leaves the table: the run's memory goes.
        for (link = &ol_vfs_mount_table(); *link != nullptr; link = &(*link)->next) {
            if (*link == entry) {
                *link = entry->next;
                break;
            }
        }
    }
    // The current mount may have been one of those just removed, so it is chosen anew from what is
    // left. An empty table gives null.
    ol_vfs_mount_t *last = ol_vfs_mount_table();
    while (last != nullptr && last->next != nullptr) {
        last = last->next;
    }
    ol_vfs_cur() = last;
}

// Changes the current directory; a directory that went away changes nothing.
void try_chdir(const char *path) {
    // An exception raised by the change of directory brings control back to nlr_push with a
    // nonzero result, which skips the block and returns normally.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_os_chdir(path);
        nlr_pop();
    }
}

// Sleeps until the next interrupt, a wake-up or ms milliseconds.
void sleep_ms(uint32_t ms) {
    // Converts milliseconds to ticks of 1/1024 second, rounding up so that the wake-up is not
    // early: 100 ms is 102.4 ticks and becomes 103. The product is taken in 64 bits because 32
    // would overflow beyond about 4.19 million ms.
    port_interrupt_after_ticks(static_cast<uint32_t>((static_cast<uint64_t>(ms) * 1024 + 999) / 1000));
    port_idle_until_interrupt();
}

}  // namespace

bool vm_is_running() { return _vm_is_running; }

// Null between runs, and the text "REPL" while the friendly prompt is active.
const char *supervisor_current_executing_filename() { return _current_executing_filename; }

bool supervisor_last_run_error(int *line, const char **filename, qstr *type_name) {
    // Error results are keyed to 0x200, which no run produces: "Done" shows.
    if (!(_exec_result.return_code & 0x200) || _exec_result.exception_line <= 0 ||
        _exec_result.exception == OL_OBJ_NULL) {
        return false;
    }
    *line = _exec_result.exception_line;
    *filename = _exec_result.exception_filename;
    *type_name = ol_obj_get_type(_exec_result.exception)->name;
    return true;
}

void velmora_free_obj(ol_obj_t obj) {
    if (obj == ol_const_none) {
        return;
    }
    void *ptr = ol_obj_to_ptr<void>(obj);
    // The heap test is made only while the interpreter is started; without one, the block is taken
    // to come from the port heap.
    if (_vm.started && gc_ptr_on_heap(ptr)) {
        gc_free(ptr);
    } else {
        port_free(ptr);
    }
}

// Starts a fresh interpreter for one stage and must be paired with cleanup_after_vm. If the start
// fails, control goes to reset_into_safe_mode, which either resets the chip or, when a fault has
// already led to safe mode, halts.
void start_mp(safe_mode_t safe_mode) {
    supervisor_workflow_reset();
    char *top = static_cast<char *>(port_stack_get_top());
    size_t depth = static_cast<size_t>(top - static_cast<char *>(port_stack_get_limit()));
    filesystem_flush();
    readline_init0();

    supervisor_vm_config_t config;
    config.pystack_size = region_size("VELMORA_PYSTACK_SIZE", SUPERVISOR_PYSTACK_DEFAULT, safe_mode);
    config.heap_start_size = region_size("VELMORA_HEAP_START_SIZE", SUPERVISOR_HEAP_START_DEFAULT, safe_mode);
    config.pystack_fallback_size = SUPERVISOR_PYSTACK_DEFAULT;
    config.heap_start_fallback_size = SUPERVISOR_HEAP_START_DEFAULT;
    config.stack_top = top;
    // Keeps 1024 bytes of the stack outside the interpreter's limit, as headroom for C code that
    // runs once the limit is hit. A depth of 8192 gives 7168; a stack of 1024 bytes or less gives
    // half its depth, so the subtraction cannot wrap below zero.
    config.stack_limit = depth > 1024 ? depth - 1024 : depth / 2;
    // The internal drive's mount outlives runs; a new run's state starts empty.
    ol_vfs_mount_t *mounts = ol_vfs_mount_table();
    // Both values are read before the start and written back after it, as the start replaces the
    // state that holds them.
    ol_vfs_mount_t *cur = ol_vfs_cur();
    if (!supervisor_vm_start(&_vm, &config)) {
        reset_into_safe_mode(SAFE_MODE_NO_HEAP);
    }
    ol_vfs_mount_table() = mounts;
    ol_vfs_cur() = cur;
    // Each stage begins at the root, whatever directory the previous one ended in.
    try_chdir("/");
    _vm_is_running = true;
}

// Ends a stage. The order matters: the traceback is rendered first, while the exception still
// exists; heap mounts are removed before the interpreter stops, because their records live in its
// heap. OL_OBJ_SENTINEL means "keep the stored traceback", which the prompt uses so that the last
// code run's error stays available.
void cleanup_after_vm(ol_obj_t exception) {
    reset_port_early();
    if (exception != OL_OBJ_SENTINEL) {
        keep_traceback(exception);
    }
    reset_displays();
    reset_port();
    reset_board();
    filesystem_flush();
    _vm_is_running = false;
    // Walks records inside the collected heap and may call their unmount code, so it has to come
    // before supervisor_vm_stop.
    scrub_heap_mounts();
    background_callback_reset();
    qstr_reset();
    supervisor_vm_stop(&_vm);
    reset_all_pins();
    supervisor_workflow_reset();
}

namespace {

// Runs boot.py in an interpreter of its own and keeps its output in /boot_out.txt. In safe mode
// the interpreter still starts and stops, and USB still gets its defaults, but no file is run or
// written. After a heap failure even that is skipped, since start_mp would probably fail again.
void run_boot_py(safe_mode_t safe_mode) {
    if (safe_mode == SAFE_MODE_NO_HEAP) {
        return;
    }
    // The drive must exist and be mounted, and safe mode must be off, for boot.py to run and its
    // output to be stored.
    bool ok = filesystem_present() && safe_mode == SAFE_MODE_NONE && ol_vfs_mount_table() != nullptr;
    start_mp(safe_mode);
    usb_set_defaults();
    if (ok) {
        fs_user_mount_t *drive = filesystem_velmora();
        supervisor_status_bar_suspend();
        // On this frame, so the collector sees the buffer while boot.py runs.
        vstr_t capture;
        vstr_init(&capture, BOOT_OUTPUT_MAX);
        // From here until it is set back to null, console output is also collected in capture. It
        // must be null again before this block ends, because capture lives on this frame.
        boot_output = &capture;
        // Stays on until boot_out.txt has been dealt with, and is taken back at the end of the
        // block.
        filesystem_set_ignore_write_protection(drive, true);
        ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("%s\nBoard ID:%s\n"), pyexec_banner,
                   "raspberrypi_rpi_pico2_zephyr");
        uint8_t uid[32];
        common_hal_mcu_processor_get_uid(uid);
        // Two digits for each of the 32 bytes plus a final NUL make 65. Each snprintf writes a NUL
        // that the next byte's digits overwrite.
        char hex[65];
        for (size_t i = 0; i < sizeof uid; i++) {
            std::snprintf(hex + 2 * i, 3, "%02X", uid[i]);
        }
        ol_printf(&ol_plat_print, "UID:%s\n", hex);
        port_boot_info();
        maybe_run_list(boot_py_filenames, count_of(boot_py_filenames));
        boot_output = nullptr;
        supervisor_status_bar_resume();

        // Rewritten only when it differs: each write wears the flash.
        bool unchanged = false;
        FIL fp;
        if (f_open(&drive->fatfs, &fp, "/boot_out.txt", FA_READ) == FR_OK) {
            char *old = static_cast<char *>(gc_alloc(capture.alloc + 1, 0));
            UINT n = 0;
            // Asks for one byte more than was captured, so a longer file with the same beginning
            // counts as different: with 300 bytes captured, a 305-byte file yields 301, not 300.
            // The buffer has room for this, as alloc is at least len.
            FRESULT r = f_read(&fp, old, static_cast<UINT>(capture.len + 1), &n);
            unchanged = r == FR_OK && n == capture.len && std::memcmp(old, capture.buf, capture.len) == 0;
            f_close(&fp);
        }
        if (!unchanged) {
            ol_hal_delay_ms(1000);
            if (f_open(&drive->fatfs, &fp, "/boot_out.txt", FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
                UINT n;
                f_write(&fp, capture.buf, static_cast<UINT>(capture.len), &n);
                f_close(&fp);
                filesystem_flush();
            }
        }
        filesystem_set_ignore_write_protection(drive, false);
    }
    cleanup_after_vm(_exec_result.exception);
    // The object belonged to the interpreter that has just stopped, so the reference must not stay
    // behind.
    _exec_result.exception = OL_OBJ_NULL;
}

// Between runs: blinks the LED by its schedule, sleeping until each change,
// and returns true to run the code again (a reload, CTRL-D) or false for the
// prompt (any other key).
bool wait_for_next_run(safe_mode_t safe_mode, uint32_t color, uint32_t blinks, uint8_t *situation) {
    uint32_t start = supervisor_ticks_ms32();
    // Each blink takes 400 ms, 100 lit and 300 dark, and a pause of 5000 ms follows. One blink
    // makes a cycle of 5400 ms, three make 6200 ms.
    const uint32_t blink_time = blinks * 400;
    const uint32_t cycle = blink_time + 5000;
    uint32_t epaper = 1;
    bool led_on = false;
    bool prompted = false;
    bool run_again;
    for (;;) {
        background_callback_run_all();
        if (autoreload_ready()) {
            *situation |= SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            // Clears the trigger. Left in place, autoreload_pending would stay true and
            // run_code_py would skip the program and come straight back to waiting.
            autoreload_reset();
            run_again = true;
            break;
        }
        port_waiting_for_key();
        // Keys are left unread while a reload is pending, so the reload is not overtaken by the
        // prompt. The key that ends the wait is consumed here and does not reach the prompt.
        if (serial_connected() && serial_bytes_available() > 0 && !autoreload_pending()) {
            char c = serial_read();
            if (c == CHAR_CTRL_D) {
                supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
                run_again = true;
            } else {
                run_again = false;
            }
            break;
        }
        // Printed once per connection: prompted falls back to false below when the console
        // disconnects, so a terminal attached later sees the text too.
        if (!prompted && serial_connected() && !autoreload_pending()) {
            serial_write(LINE_CLEAR);
            if (autoreload_is_enabled()) {
                print_text(OL_ERROR_TEXT(
                    "Auto-reload is on. Simply save files over USB to run them or enter REPL to disable.\r\n"));
            } else {
                print_text(OL_ERROR_TEXT("Auto-reload is off.\r\n"));
            }
            if (safe_mode != SAFE_MODE_NONE) {
                print_text(OL_ERROR_TEXT("Running in safe mode! Not running saved code.\r\n"));
                print_safe_mode_message(safe_mode);
            }
            ol_hal_stdout_tx_str("\r\n");
            print_text(OL_ERROR_TEXT("Press any key to enter the REPL. Use CTRL-D to reload.\r\n"));
            prompted = true;
        }
        prompted = prompted && serial_connected();
        // A nonzero result limits the sleep below, in milliseconds, and asks for another call;
        // zero means the display needs no more attention during this wait.
        if (epaper != 0 && !autoreload_pending()) {
            epaper = maybe_refresh_epaperdisplay();
        }
        uint32_t now = supervisor_ticks_ms32();
        // Unsigned subtraction, so the elapsed time stays right when the 32-bit tick wraps.
        uint32_t d = now - start;
        uint32_t t;
        if (d < blink_time) {
            uint32_t phase = d % 400;
            if (phase < 100) {
                // The LED is claimed only when it changes to lit and given back when it goes dark,
                // so it is not held during the pause.
                if (!led_on) {
                    status_led_init();
                    new_status_color(color);
                    led_on = true;
                }
                t = 100 - phase;
            } else {
                if (led_on) {
                    new_status_color(STATUS_BLACK);
                    status_led_deinit();
                    led_on = false;
                }
                t = 400 - phase;
            }
        } else if (d > cycle) {
            start = now;
            continue;
        } else {
            if (led_on) {
                new_status_color(STATUS_BLACK);
                status_led_deinit();
                led_on = false;
            }
            // Time left in the pause: with start 1000, cycle 5400 and now 2000 this is 4400 ms.
            // Exactly at the end of the cycle it is 0, and the loop polls until the next
            // millisecond starts a new cycle.
            t = start + cycle - now;
            if (t == 0) {
                continue;
            }
        }
        if (epaper != 0 && epaper < t) {
            t = epaper;
        }
        // A pending reload restarts when its quiet time ends, not at the
        // next LED change.
        uint32_t reload_in = autoreload_ms_until_ready();
        // A trigger 200 ms ago leaves 751 - 200 = 551 ms, which cuts a longer sleep short. Zero
        // means there is no deadline to honour.
        if (reload_in != 0 && reload_in < t) {
            t = reload_in;
        }
        sleep_ms(t);
    }
    if (led_on) {
        new_status_color(STATUS_BLACK);
        status_led_deinit();
    }
    return run_again;
}

// Runs the chosen or default code file once, then settles what comes next: true means run again,
// false means open the prompt. In safe mode, or while a reload is still waiting for writes to
// settle, no code is run and it goes straight to the waiting state.
bool run_code_py(safe_mode_t safe_mode) {
    uint8_t situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    bool run_again = false;
    bool skip_wait = false;
    if (safe_mode == SAFE_MODE_NONE) {
        filesystem_flush();
    }
    if (safe_mode == SAFE_MODE_NONE && !autoreload_pending()) {
        start_mp(SAFE_MODE_NONE);
        usb_setup_with_vm();
        uint8_t options = 0;
        bool found = false;
        if (next_code_configuration != nullptr) {
            // Marks the configuration as used. One that still carries this bit after the run was
            // set during it, and is kept for the next run by the test at the end.
            next_code_configuration->options &= static_cast<uint8_t>(~SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET);
            // Copied before the program starts, because the program may replace the configuration;
            // the restart decision below must follow the options this run began with.
            options = next_code_configuration->options;
            const char *name = next_code_configuration->filename;
            if (name[0] != '\0') {
                if (next_code_configuration->working_directory != nullptr) {
                    try_chdir(next_code_configuration->working_directory);
                }
                const char *list[] = {name};
                found = maybe_run_list(list, 1);
                if (!found) {
                    ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("%s not found.\r\n"), name);
                }
            }
        }
        // Also reached when the configured file is missing, so a bad name falls back to the
        // default files after its message.
        if (!found) {
            found = maybe_run_list(supported_filenames, count_of(supported_filenames));
            if (!found && maybe_run_list(double_extension_filenames, count_of(double_extension_filenames))) {
                print_text(OL_ERROR_TEXT("WARNING: Your code filename has two extensions\r\n"));
            }
        }
        int code = _exec_result.return_code;
        if ((code & EXEC_RESULT_RELOAD) && supervisor_get_run_reason() == RUN_REASON_AUTO_RELOAD) {
            print_text(OL_ERROR_TEXT("\r\nCode stopped by auto-reload. Reloading soon.\r\n"));
        } else {
            print_text(OL_ERROR_TEXT("\r\nCode done running.\r\n"));
        }
        _vm_is_running = false;
        cleanup_after_vm(_exec_result.exception);
        _exec_result.exception = OL_OBJ_NULL;

        bool restart;
        if (code & EXEC_RESULT_RELOAD) {
            situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET | SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD;
            // supervisor.reload() or the prompt restart at once; an auto-reload
            // waits for the writes to settle.
            restart = supervisor_get_run_reason() != RUN_REASON_AUTO_RELOAD;
        } else if (code == 0) {
            situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET | SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS;
            restart = options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS;
        } else {
            situation = SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET | SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR;
            restart = options & SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR;
        }
        // An exit request takes precedence over the restart options: run_again stays false, so the
        // prompt opens without waiting for a key.
        if (code & EXEC_RESULT_EXIT) {
            skip_wait = true;  // the prompt follows at once
        } else {
            skip_wait = run_again = restart;
        }
    }
    uint32_t color = safe_mode != SAFE_MODE_NONE ? STATUS_YELLOW : STATUS_GREEN;
    uint32_t blinks = safe_mode != SAFE_MODE_NONE ? 3 : 1;
    if (!skip_wait) {
        run_again = wait_for_next_run(safe_mode, color, blinks, &situation);
    }
    // The configuration survives only if one of its options matches how the run ended. After an
    // error situation is 0x28: options of 0x08 match and are kept, options of 0x04 give 0 and the
    // block is freed. As it is a single block, one port_free releases the names as well.
    if (next_code_configuration != nullptr && (situation & next_code_configuration->options) == 0) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    return run_again;
}

}  // namespace

// Start-up order matters here: the port heap and the serial console come before the steps that
// allocate or print, and the file system before the safe mode window, which reads its length from
// the settings.
int velmora_main() {
    // Messages name interned strings: their table is there before any run.
    qstr_init();
    set_safe_mode(port_init());
    reset_all_pins();
    port_heap_init();
    init_rxtx_leds();
    serial_early_init();
    serial_write(LINE_CLEAR);
    stack_init();
    supervisor_status_bar_init();
    // A failed drive overrides any reason port_init returned. The first argument is true only when
    // no safe mode reason is set so far.
    if (!filesystem_init(get_safe_mode() == SAFE_MODE_NONE, false)) {
        set_safe_mode(SAFE_MODE_NO_VELMORA);
    }
    // Skipped when a reason is already known, so the window cannot overwrite it. The returned
    // value must be stored, because a button press is reported only through it.
    if (get_safe_mode() == SAFE_MODE_NONE) {
        set_safe_mode(wait_for_safe_mode_reset());
    }
    reset_port();
    reset_board();
    board_init();
    common_hal_displayio_auto_primary_display();
    serial_write(LINE_CLEAR);
    supervisor_set_run_reason(RUN_REASON_STARTUP);
    // Read once: the mode stays the same for the whole main loop and is left only through a reset.
    safe_mode_t safe_mode = get_safe_mode();
    if (safe_mode == SAFE_MODE_NONE) {
        autoreload_enable();
    }
    filesystem_set_internal_concurrent_write_protection(true);
    filesystem_set_internal_writable_by_usb(true);
    run_boot_py(safe_mode);
    supervisor_workflow_start();
    supervisor_status_bar_request_update(true);

    // Starts as an exit so that the first pass runs the code file before any prompt; first keeps
    // that pass from announcing a soft reboot.
    int exit_code = EXEC_RESULT_EXIT;
    bool first = true;
    for (;;) {
        if (exit_code & (EXEC_RESULT_EXIT | EXEC_RESULT_RELOAD)) {
            if (!first) {
                print_text(OL_ERROR_TEXT("soft reboot\r\n"));
            }
            first = false;
            // In raw mode the code file is skipped and the prompt comes back at once. When
            // run_code_py returns true, exit_code is unchanged, so the next pass takes this branch
            // again.
            if (pyexec_mode_kind != PYEXEC_MODE_RAW_REPL && run_code_py(safe_mode)) {
                continue;
            }
        } else if (exit_code != 0) {
            break;
        }
        filesystem_flush();
        start_mp(safe_mode);
        usb_setup_with_vm();
        // While this bit is set autoreload_trigger returns early, so files saved during the prompt
        // neither interrupt it nor leave a reload pending.
        autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
        // repl.py runs in the same interpreter as the prompt that follows, so what it sets up is
        // there to use.
        if (safe_mode == SAFE_MODE_NONE) {
            maybe_run_list(repl_filenames, count_of(repl_filenames));
        }
        status_led_init();
        new_status_color(STATUS_WHITE);
        status_led_deinit();
        if (pyexec_mode_kind == PYEXEC_MODE_RAW_REPL) {
            supervisor_status_bar_suspend();
            exit_code = pyexec_raw_repl();
            supervisor_status_bar_resume();
        } else {
            _current_executing_filename = "REPL";
            supervisor_status_bar_update();
            exit_code = pyexec_friendly_repl();
            _current_executing_filename = nullptr;
            supervisor_status_bar_update();
        }
        cleanup_after_vm(OL_OBJ_SENTINEL);
        status_led_init();
        new_status_color(STATUS_BLACK);
        status_led_deinit();
        autoreload_resume(AUTORELOAD_SUSPEND_REPL);
        // The next code run counts as started from the prompt, not by whatever reason was recorded
        // before.
        supervisor_set_run_reason(RUN_REASON_REPL_RELOAD);
    }
    ol_deinit();
    return 0;
}

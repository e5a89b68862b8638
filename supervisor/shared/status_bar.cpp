// The status line as a terminal title: ESC ]0; snake, status, " | ", version,
// ESC \. Updates requested while suspended (boot.py, the raw prompt) happen
// once on resume.
#include "supervisor/shared/status_bar.h"

#include <cstdio>

#include "py/version.h"
#include "shared-module/supervisor/StatusBar.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/serial.h"

namespace {
bool _suspended;
// An update is owed. It survives a suspension, because the background callback leaves it set while
// _suspended is true.
bool _forced_dirty;
background_callback_t status_bar_background_cb;

void status_bar_background(void *) {
    if (!_suspended && _forced_dirty) {
        supervisor_status_bar_update();
    }
}
}  // namespace

void supervisor_status_bar_init() {
    _suspended = false;
    _forced_dirty = false;
    status_bar_background_cb = {};
}

void supervisor_execution_status() {
    const char *running = supervisor_current_executing_filename();
    int line;
    const char *file;
    qstr type_name;
    if (running != nullptr) {
        serial_write(running);
    } else if (supervisor_last_run_error(&line, &file, &type_name)) {
        char text[80];
        std::snprintf(text, sizeof text, "%d@%s %s", line, file, qstr_str(type_name));
        serial_write(text);
    } else {
        serial_write("Done");
    }
}

void supervisor_status_bar_update() {
    if (_suspended) {
        // Only marks the update as owed; the write happens after supervisor_status_bar_resume
        // queues the callback again.
        supervisor_status_bar_request_update(true);
        return;
    }
    // Cleared before writing, so a request made while the line is being written remains pending.
    _forced_dirty = false;
    supervisor_status_bar_obj_t *bar = &shared_module_supervisor_status_bar_obj;
    shared_module_supervisor_status_bar_updated(bar);
    bool console_off = !(bar->console && serial_connected());
    bool display_off = !bar->display;
    // The switch is touched only when this output must stay silent, and its old state is kept, so
    // a console that was already disabled stays disabled after the restore below.
    bool console_was = console_off && serial_console_write_disable(true);
    bool display_was = display_off && serial_display_write_disable(true);
    // serial_write bypasses the interpreter's console operations, so the title does not end up in
    // boot_output.
    serial_write("\x1b]0;\xf0\x9f\x90\x8d");
    supervisor_execution_status();
    serial_write(" | " VELMORA_VERSION_STRING "\x1b\\");
    if (console_off) {
        serial_console_write_disable(console_was);
    }
    if (display_off) {
        serial_display_write_disable(display_was);
    }
}

void supervisor_status_bar_request_update(bool force_dirty) {
    if (force_dirty) {
        _forced_dirty = true;
    }
    background_callback_add(&status_bar_background_cb, status_bar_background, nullptr);
}

void supervisor_status_bar_suspend() { _suspended = true; }

void supervisor_status_bar_resume() {
    _suspended = false;
    // Passing false adds no new request: the callback writes the line only if an update was asked
    // for earlier.
    supervisor_status_bar_request_update(false);
}

void supervisor_status_bar_clear() {
    if (!_suspended) {
        serial_write("\x1b]0;\x1b\\");
    }
}

// With these defaults supervisor_execution_status writes "Done".
__attribute__((weak)) const char *supervisor_current_executing_filename() { return nullptr; }
__attribute__((weak)) bool supervisor_last_run_error(int *, const char **, qstr *) { return false; }
__attribute__((weak)) void supervisor_terminal_clear_status_bar() {}

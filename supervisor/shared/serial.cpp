// The console multiplexer and the interpreter's console operations over it.
// Output reaches the display terminal first, then the console channel; a key
// is waited for in the port's idle call, so an idle prompt costs no CPU.
#include "supervisor/shared/serial.h"

#include <cstring>

#include "py/olhal.h"
#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/shared/translate/translate.h"

// The port's sleep until an interrupt (or port_wake_main_task) and the
// background work that runs at safe points; both come from the port layer.
void port_idle_until_interrupt();
void background_callback_run_all();

static bool _serial_console_early_inited;
static bool _serial_console_write_disabled;
static bool _serial_display_write_disabled;

vstr_t *boot_output;

void serial_early_init() {
    if (_serial_console_early_inited) {
        return;
    }
    _serial_console_early_inited = true;
}

void serial_init() { port_serial_init(); }

bool serial_connected() {
    if (supervisor_terminal_started()) {
        return true;
    }
    return port_serial_connected();
}

uint32_t serial_bytes_available() { return port_serial_bytes_available(); }

char serial_read() {
    if (port_serial_bytes_available() > 0) {
        return port_serial_read();
    }
    return static_cast<char>(0xff);
}

uint32_t serial_write_substring(const char *text, uint32_t length) {
    if (length == 0) {
        return 0;
    }
    uint32_t written = 0;
    if (!_serial_display_write_disabled) {
        written = supervisor_terminal_write(text, length);
    }
    if (_serial_console_write_disabled) {
        return written;
    }
    if (!port_serial_enabled()) {
        return length;
    }
    return port_serial_write_substring(text, length);
}

void serial_write(const char *text) { serial_write_substring(text, std::strlen(text)); }

void serial_write_compressed(ol_rom_error_text_t msg) { ol_printf(&ol_sys_stdout_print, "%S", msg); }

bool serial_console_write_disable(bool disabled) {
    bool was = _serial_console_write_disabled;
    _serial_console_write_disabled = disabled;
    return was;
}

bool serial_display_write_disable(bool disabled) {
    bool was = _serial_display_write_disabled;
    _serial_display_write_disabled = disabled;
    return was;
}

// ---------------------------------------------------------------------------
// The interpreter's console operations.

static void capture_boot_output(const char *str, size_t len) {
    static constexpr char truncated[] = "[truncated due to length]";
    constexpr size_t room = BOOT_OUTPUT_MAX - (sizeof(truncated) - 1 + 1);
    if (boot_output->len + len <= room) {
        vstr_add_strn(boot_output, str, len);
        return;
    }
    vstr_add_strn(boot_output, str, room - boot_output->len);
    vstr_add_str(boot_output, truncated);
    vstr_add_byte(boot_output, '\n');
    boot_output = nullptr;
}

void ol_hal_stdout_tx_strn(const char *str, size_t len) {
    if (boot_output != nullptr) {
        capture_boot_output(str, len);
    }
    serial_write_substring(str, len);
}

void ol_hal_stdout_tx_str(const char *str) { ol_hal_stdout_tx_strn(str, std::strlen(str)); }

void ol_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    size_t start = 0;
    for (size_t i = 0; i < len; i++) {
        if (str[i] == '\n' && (i == 0 || str[i - 1] != '\r')) {
            ol_hal_stdout_tx_strn(str + start, i - start);
            ol_hal_stdout_tx_strn("\r\n", 2);
            start = i + 1;
        }
    }
    ol_hal_stdout_tx_strn(str + start, len - start);
}

int ol_hal_stdin_rx_chr() {
    for (;;) {
        background_callback_run_all();
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        if (serial_bytes_available() > 0) {
            return static_cast<unsigned char>(serial_read());
        }
        // Woken by the receive path, a queued callback or a reload request.
        port_idle_until_interrupt();
    }
}

uintptr_t ol_hal_stdio_poll(uintptr_t poll_flags) {
    constexpr uintptr_t POLL_RD = 1;
    return (poll_flags & POLL_RD) && serial_bytes_available() > 0 ? POLL_RD : 0;
}

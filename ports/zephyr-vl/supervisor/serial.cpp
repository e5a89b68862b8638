// The console's channel: the USB console serial channel once USB has started
// (its objects are usb_cdc's), with "connected" following the host's DTR; in
// a build that never starts USB (the host tools), the host channel.
#include <zephyr/drivers/uart.h>

#include "ports/zephyr-vl/common-hal/busio/UART.h"
#include "ports/zephyr-vl/host/console_host.h"
#include "ports/zephyr-vl/supervisor/usb.h"
#include "shared-bindings/usb_cdc/__init__.h"
#include "shared-bindings/usb_cdc/Serial.h"
#include "supervisor/shared/serial.h"

static busio_uart_obj_t *usb_console;

void port_serial_init() {
    if (!usb_started()) {
        console_host_serial_init();
        return;
    }
    // The board's own console output no longer goes to the host channel.
    console_host_set_attached(false);
    usb_console = usb_cdc_serial_get_console();
    console_host_usb_attach();
}

uint32_t usb_console_in_waiting() {
    return usb_console != nullptr ? common_hal_usb_cdc_serial_get_in_waiting(usb_console) : 0;
}

bool port_serial_connected() {
    if (!usb_started()) {
        return console_host_serial_connected();
    }
    if (usb_console == nullptr || !common_hal_usb_cdc_serial_get_connected(usb_console)) {
        return false;
    }
    uint32_t dtr = 1;
    uart_line_ctrl_get(usb_console->uart_device, UART_LINE_CTRL_DTR, &dtr);
    return dtr != 0;
}

bool port_serial_enabled() {
    if (!usb_started()) {
        return console_host_serial_enabled();
    }
    return usb_console != nullptr && usb_cdc_console_enabled();
}

uint32_t port_serial_bytes_available() {
    if (!usb_started()) {
        return console_host_serial_bytes_available();
    }
    uint32_t queued = usb_console_in_waiting();
    return console_host_usb_end_as_key(queued) ? 1 : queued;
}

char port_serial_read() {
    if (!usb_started()) {
        return console_host_serial_read();
    }
    if (console_host_usb_end_as_key(usb_console_in_waiting())) {
        return 0x04;  // CTRL-D: the input has ended
    }
    console_host_usb_byte_read();
    uint8_t c = 0xff;
    int err = 0;
    if (usb_console != nullptr) {
        common_hal_usb_cdc_serial_read(usb_console, &c, 1, &err);
    }
    return static_cast<char>(c);
}

uint32_t port_serial_write_substring(const char *text, uint32_t length) {
    if (!usb_started()) {
        return console_host_serial_write_substring(text, length);
    }
    if (usb_console == nullptr) {
        return length;
    }
    int err = 0;
    return common_hal_usb_cdc_serial_write(usb_console, reinterpret_cast<const uint8_t *>(text), length, &err);
}

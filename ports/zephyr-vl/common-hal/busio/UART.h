// The UART record on the board's UART devices: board.UART() and the USB
// serial channels share this core.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include "py/obj.h"
#include "shared-bindings/busio/UART.h"

struct busio_uart_obj_t {
    ol_obj_base_t base;
    const device *uart_device;
    k_msgq msgq;  // the receive queue, one byte per message
    k_timeout_t timeout;
    k_timeout_t write_timeout;
    volatile bool rx_paused;  // the queue was full: bytes are dropped until a read
};

// Makes self a UART on the device, its receive queue over the caller's buffer.
void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *uart_device,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer);

// busio.UART's type (the USB serial channels set their own).
extern const ol_obj_type_t busio_uart_type;

// The UART core: the receive handler runs in interrupt context and fills the
// queue, recognising the interrupt character on arrival; reads wait on the
// queue with the timeout; writes are polled out byte by byte.
#include "ports/zephyr-vl/common-hal/busio/UART.h"

#include <zephyr/drivers/uart.h>
#include <zephyr/logging/log.h>

#include "py/olhal.h"
#include "py/runtime.h"
#include "supervisor/port.h"

// Moves received bytes from the UART's interrupt handler to readers through a kernel message
// queue, and sends by polling. The handler is the producer and read is the consumer; they share
// the queue and the rx_paused flag, which the handler sets on overflow and a successful read
// clears. Timeouts are stored as kernel tick counts and converted from and to seconds at the
// accessors.
LOG_MODULE_REGISTER(busio_uart, LOG_LEVEL_ERR);

static void serial_cb(const device *dev, void *user_data) {
    auto *self = static_cast<busio_uart_obj_t *>(user_data);
    if (uart_irq_update(dev) == 0 || uart_irq_rx_ready(dev) == 0) {
        return;
    }
    uint8_t c;
    bool woke = false;
    // The FIFO is emptied completely even while paused, so the interrupt character is still
    // noticed when the queue is full.
    while (uart_fifo_read(dev, &c, 1) == 1) {
        // The interrupt character also discards the input queued before it and is itself never
        // queued, so a reader does not see it.
        if (c == ol_interrupt_char) {
            k_msgq_purge(&self->msgq);
            ol_sched_keyboard_interrupt();
            continue;
        }
        if (self->rx_paused) {
            continue;
        }
        // The byte that finds the queue full is lost, and those after it are dropped until a read
        // makes room.
        if (k_msgq_put(&self->msgq, &c, K_NO_WAIT) != 0) {
            self->rx_paused = true;
        }
        woke = true;
    }
    // A key must end the main thread's idle sleep at once, not at its next
    // deadline.
    if (woke) {
        port_wake_main_task();
    }
}

// The caller keeps ownership of the buffer, which must outlive the UART, and sets the object's
// type itself. A failure to install the handler is logged and construction goes on.
void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *uart_device,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    self->uart_device = uart_device;
    int ret = uart_irq_callback_user_data_set(uart_device, serial_cb, self);
    if (ret != 0) {
        LOG_ERR("Failed to set UART IRQ callback: %d", ret);
    }
    k_msgq_init(&self->msgq, reinterpret_cast<char *>(receiver_buffer), 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->rx_paused = false;
    // Enabled last, since the handler may run at once and needs the queue and the flag ready.
    uart_irq_rx_enable(uart_device);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }

// The timeout applies to each byte, not to the whole read: with 1 second set, 10 bytes arriving
// slowly can take nearly 10 seconds. When a wait runs out, the bytes gathered so far are returned,
// possibly none.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t count = 0;
    while (count < len && k_msgq_get(&self->msgq, data + count, self->timeout) == 0) {
        count++;
    }
    if (count > 0) {
        self->rx_paused = false;
    }
    return count;
}

size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len) {
    for (size_t i = 0; i < len; i++) {
        uart_poll_out(self->uart_device, data[i]);
    }
    return len;
}

uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self) {
    return k_msgq_num_used_get(&self->msgq);
}

void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self) { k_msgq_purge(&self->msgq); }

static k_timeout_t timeout_from_seconds(ol_float_t seconds) {
    // Rounded up to whole 100 µs ticks; negative and zero mean no wait.
    uint64_t us = seconds > 0 ? static_cast<uint64_t>(static_cast<double>(seconds) * 1000000.0) : 0;
    // Adding 99 before the division rounds up: 250 µs gives 349 / 100 = 3 ticks, so a short
    // positive timeout does not collapse to no wait.
    return K_TICKS((us + 99) / 100);
}

// K_FOREVER is stored as -1 tick and so reads back as a small negative number, which the setters
// turn into K_FOREVER again.
static ol_float_t seconds_from_timeout(k_timeout_t t) {
    return static_cast<ol_float_t>(static_cast<double>(t.ticks) / CONFIG_SYS_CLOCK_TICKS_PER_SEC);
}

ol_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return seconds_from_timeout(self->timeout); }
// Negative seconds wait forever and zero does not wait; the negative case is caught here, before
// the conversion would make it zero.
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, ol_float_t seconds) {
    self->timeout = seconds < 0 ? K_FOREVER : timeout_from_seconds(seconds);
}
ol_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) {
    return seconds_from_timeout(self->write_timeout);
}
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, ol_float_t seconds) {
    self->write_timeout = seconds < 0 ? K_FOREVER : timeout_from_seconds(seconds);
}

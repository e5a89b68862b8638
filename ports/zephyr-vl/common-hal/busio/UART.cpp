// The UART core: the receive handler (interrupt context) fills the queue and
// recognises the interrupt character; reads wait per byte up to the timeout.
#include "ports/zephyr-vl/common-hal/busio/UART.h"

#include <zephyr/drivers/uart.h>
#include <zephyr/sys/printk.h>

#include "py/olhal.h"
#include "py/runtime.h"

static void uart_rx_handler(const device *dev, void *user_data) {
    busio_uart_obj_t *self = static_cast<busio_uart_obj_t *>(user_data);
    if (uart_irq_update(dev) == 0 || uart_irq_rx_ready(dev) == 0) {
        return;
    }
    uint8_t byte;
    while (uart_fifo_read(dev, &byte, 1) == 1) {
        if (byte == ol_interrupt_char) {
            k_msgq_purge(&self->msgq);
            ol_sched_keyboard_interrupt();
        } else if (!self->rx_paused && k_msgq_put(&self->msgq, &byte, K_NO_WAIT) != 0) {
            self->rx_paused = true;
        }
    }
}

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *uart_device,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer) {
    self->base.type = &busio_uart_type;
    self->uart_device = uart_device;
    int err = uart_irq_callback_user_data_set(uart_device, uart_rx_handler, self);
    if (err != 0) {
        printk("<err> busio_uart: Failed to set UART IRQ callback: %d\n", err);
    }
    k_msgq_init(&self->msgq, reinterpret_cast<char *>(receiver_buffer), 1, receiver_buffer_size);
    self->timeout = K_FOREVER;
    self->write_timeout = K_FOREVER;
    self->rx_paused = false;
    uart_irq_rx_enable(uart_device);
}

bool common_hal_busio_uart_deinited(busio_uart_obj_t *self) { return !device_is_ready(self->uart_device); }

size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len) {
    size_t count = 0;
    while (count < len && k_msgq_get(&self->msgq, &data[count], self->timeout) == 0) {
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

// Seconds to whole kernel ticks of 100 us, rounded up; zero or less: no wait.
static k_timeout_t ticks_of(float seconds) {
    uint64_t us = seconds > 0 ? static_cast<uint64_t>(seconds * 1000000.0f) : 0;
    return K_TICKS((us + 99) / 100);
}

static float seconds_of(k_timeout_t t) { return static_cast<float>(t.ticks) / CONFIG_SYS_CLOCK_TICKS_PER_SEC; }

float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self) { return seconds_of(self->timeout); }
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float seconds) { self->timeout = ticks_of(seconds); }
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self) { return seconds_of(self->write_timeout); }
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float seconds) {
    self->write_timeout = ticks_of(seconds);
}

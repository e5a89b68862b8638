// The UART core on this port: interrupt-driven receive into a queue, polled
// transmit. The USB serial channels and board.UART() share it.
#pragma once

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct busio_uart_obj_t {
    ol_obj_base_t base;
    const device *uart_device;
    k_msgq msgq;
    k_timeout_t timeout;
    k_timeout_t write_timeout;
    bool rx_paused;
};

extern const ol_obj_type_t busio_uart_type;

void common_hal_busio_uart_construct_from_device(busio_uart_obj_t *self, const device *uart_device,
                                                 uint16_t receiver_buffer_size, uint8_t *receiver_buffer);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
float common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, float seconds);
float common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, float seconds);

// The UART core as other native code calls it (the USB serial channels use
// exactly these): a receive queue filled in interrupt context, polled
// transmit, timeouts in seconds. The record is the port's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct busio_uart_obj_t;

// Bytes read (each waits at most the timeout afresh), and written.
size_t common_hal_busio_uart_read(busio_uart_obj_t *self, uint8_t *data, size_t len);
size_t common_hal_busio_uart_write(busio_uart_obj_t *self, const uint8_t *data, size_t len);
uint32_t common_hal_busio_uart_rx_characters_available(busio_uart_obj_t *self);
void common_hal_busio_uart_clear_rx_buffer(busio_uart_obj_t *self);
bool common_hal_busio_uart_deinited(busio_uart_obj_t *self);
ol_float_t common_hal_busio_uart_get_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_timeout(busio_uart_obj_t *self, ol_float_t seconds);
ol_float_t common_hal_busio_uart_get_write_timeout(busio_uart_obj_t *self);
void common_hal_busio_uart_set_write_timeout(busio_uart_obj_t *self, ol_float_t seconds);

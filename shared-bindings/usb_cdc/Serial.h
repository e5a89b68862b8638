// usb_cdc.Serial: a bytes stream over the UART core of a USB serial channel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

struct busio_uart_obj_t;

size_t common_hal_usb_cdc_serial_read(busio_uart_obj_t *self, uint8_t *data, size_t len, int *errcode);
size_t common_hal_usb_cdc_serial_write(busio_uart_obj_t *self, const uint8_t *data, size_t len, int *errcode);
uint32_t common_hal_usb_cdc_serial_get_in_waiting(busio_uart_obj_t *self);
void common_hal_usb_cdc_serial_reset_input_buffer(busio_uart_obj_t *self);
bool common_hal_usb_cdc_serial_get_connected(busio_uart_obj_t *self);
// Seconds, or a negative value for "wait for ever".
ol_float_t common_hal_usb_cdc_serial_get_timeout(busio_uart_obj_t *self);
void common_hal_usb_cdc_serial_set_timeout(busio_uart_obj_t *self, ol_float_t timeout);
ol_float_t common_hal_usb_cdc_serial_get_write_timeout(busio_uart_obj_t *self);
void common_hal_usb_cdc_serial_set_write_timeout(busio_uart_obj_t *self, ol_float_t timeout);

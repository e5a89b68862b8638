// UARTs: interrupt-driven receive and polled transmit. The USB serial
// channels are UART devices too.
#pragma once

#include <cstdint>

#include <zephyr/device.h>

using uart_irq_callback_user_data_t = void (*)(const device *dev, void *user_data);

// 0, or -ENOSYS when the device has no interrupt-driven receive.
int uart_irq_callback_user_data_set(const device *dev, uart_irq_callback_user_data_t cb, void *user_data);
void uart_irq_rx_enable(const device *dev);
void uart_irq_rx_disable(const device *dev);
// Starts a pass of the interrupt handler: 1 when there is something to see.
int uart_irq_update(const device *dev);
// 1 when a received byte waits in the FIFO.
int uart_irq_rx_ready(const device *dev);
// Takes up to size received bytes; returns how many (interrupt context).
int uart_fifo_read(const device *dev, uint8_t *rx_data, int size);
// Sends one byte, waiting until the device takes it.
void uart_poll_out(const device *dev, unsigned char out_char);
// 0 with a byte, -1 when none waits.
int uart_poll_in(const device *dev, unsigned char *p_char);

// Line control: DTR is what the host's end says, set while a program holds
// the channel open.
constexpr uint32_t UART_LINE_CTRL_DTR = 1u << 2;
// 0 with *val set, -ENOTSUP for a control the device does not have.
int uart_line_ctrl_get(const device *dev, uint32_t ctrl, uint32_t *val);

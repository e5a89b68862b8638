// The board's UART devices as the outside world sees them: bytes arriving
// (received in interrupt context) and where sent bytes go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <zephyr/device.h>

// 0 "uart@40070000" (the board's UART), 1 "cdc_acm_0", 2 "cdc_acm_1" (the
// USB serial channels).
constexpr unsigned SIM_UART_COUNT = 3;
const device *sim_uart_device(unsigned index);

// Bytes from the outside; the device's receive interrupt runs for them.
// Returns how many the device's FIFO took (the rest is lost, as on the wire).
size_t sim_uart_feed(unsigned index, const uint8_t *data, size_t len);
// Bytes fed that the device's receive interrupt has not read yet.
size_t sim_uart_rx_pending(unsigned index);
// Where sent bytes go: a sink that may block (the byte is taken when it
// returns). Without one, sent bytes are kept for sim_uart_take_sent.
using sim_uart_sink_t = void (*)(void *ctx, uint8_t byte);
void sim_uart_set_sink(unsigned index, sim_uart_sink_t sink, void *ctx);
std::string sim_uart_take_sent(unsigned index);
// Whether the device counts as present (ready); all are by default.
void sim_uart_set_ready(unsigned index, bool ready);
// The host end's DTR line (set by default).
void sim_uart_set_dtr(unsigned index, bool dtr);
void sim_uart_reset();

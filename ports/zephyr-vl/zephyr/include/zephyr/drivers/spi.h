// SPI controllers: full-duplex transfers described by buffer sets, completed
// asynchronously with a poll signal.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zephyr/device.h>
#include <zephyr/kernel.h>

#define SPI_MODE_CPOL (1u << 1)
#define SPI_MODE_CPHA (1u << 2)
#define SPI_WORD_SIZE_SHIFT 5
#define SPI_WORD_SET(n) ((n) << SPI_WORD_SIZE_SHIFT)

struct spi_cs_control {
    const device *gpio_port;
    uint8_t gpio_pin;
    uint32_t delay;
};

struct spi_config {
    uint32_t frequency;
    uint16_t operation;
    uint16_t slave;
    spi_cs_control cs;
    uint16_t word_delay;
};

struct spi_buf {
    void *buf;
    size_t len;
};

struct spi_buf_set {
    const spi_buf *buffers;
    size_t count;
};

// Starts the transfer; it completes in interrupt context, then raises sig
// with 0 or a negative errno. tx or rx may be null; a missing transmit byte
// is sent as 0x00, a missing receive buffer drops what came in.
int spi_transceive_signal(const device *dev, const spi_config *config, const spi_buf_set *tx_bufs,
                          const spi_buf_set *rx_bufs, k_poll_signal *sig);

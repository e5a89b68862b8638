// The SPI controller of the test board's device tree ("spi@4003c000") and
// the devices on its bus: each sees every byte clocked while its chip-select
// pin (a GPIO) reads low.
#pragma once

#include <cstdint>

struct device;

struct sim_spi_model_t {
    // One byte out of the controller, one byte back.
    uint8_t (*exchange)(void *ctx, uint8_t out, uint32_t frequency, uint16_t operation);
    // The chip select went high: the end of a command on the bus.
    void (*deselect)(void *ctx);
    void *ctx;
};

const device *sim_spi_bus();
// A model selected by the GPIO pin cs_pin (low active); null takes it away.
bool sim_spi_attach(unsigned cs_pin, const sim_spi_model_t *model);
// Bytes clocked so far, for tests.
uint64_t sim_spi_byte_count();

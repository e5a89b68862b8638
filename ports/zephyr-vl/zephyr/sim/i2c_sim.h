// The board's two I2C controllers as a test or the runner fills them: device
// models on an address of a bus, and injected controller errors. A bare board
// has nothing on its buses.
#pragma once

#include <cstdint>

#include <zephyr/drivers/i2c.h>

// A device on the bus: it sees each transfer to its address (a zero-length
// write is a probe) and returns 0, or -EIO to not acknowledge.
struct sim_i2c_model_t {
    int (*transfer)(void *ctx, i2c_msg *msgs, uint8_t num_msgs);
    void *ctx;
};

// Bus 0 is "i2c@40090000", bus 1 "i2c@40098000".
const device *sim_i2c_bus(unsigned bus);
// Puts a model on an address (null takes it away); false for a bad address.
bool sim_i2c_attach(unsigned bus, uint16_t addr, const sim_i2c_model_t *model);
// The next count transfers on the bus fail with error (-EBUSY, -ENOTSUP ...).
void sim_i2c_inject_error(unsigned bus, int error, unsigned count);
// Takes every model and pending error away.
void sim_i2c_reset();

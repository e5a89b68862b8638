// Device models for the simulated I2C buses: a register file (a pointer byte,
// then data with auto-increment) and a temperature and humidity sensor with
// the register map of the HDC1080.
#pragma once

#include <cstdint>
#include <vector>

#include "i2c_sim.h"

struct sim_i2c_regfile_t;
struct sim_i2c_sensor_t;

// size registers (1..256), all 0 at first.
sim_i2c_regfile_t *sim_i2c_regfile_new(unsigned size);
const sim_i2c_model_t *sim_i2c_regfile_model(sim_i2c_regfile_t *regs);
std::vector<uint8_t> sim_i2c_regfile_read(sim_i2c_regfile_t *regs);
void sim_i2c_regfile_write(sim_i2c_regfile_t *regs, unsigned reg, const std::vector<uint8_t> &bytes);

sim_i2c_sensor_t *sim_i2c_sensor_new();
const sim_i2c_model_t *sim_i2c_sensor_model(sim_i2c_sensor_t *sensor);
// Degrees Celsius (-40..125) and percent relative humidity (0..100).
void sim_i2c_sensor_set(sim_i2c_sensor_t *sensor, double celsius, double humidity);

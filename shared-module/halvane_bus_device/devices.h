// The bus devices: a bus plus one peripheral's address or chip select,
// driving the bus through its Python methods (any object with them will do).
#pragma once

#include <cstdint>

#include "py/obj.h"

struct halvane_bus_device_i2cdevice_obj_t {
    ol_obj_base_t base;
    ol_obj_t i2c;
    uint8_t device_address;
};

struct halvane_bus_device_spidevice_obj_t {
    ol_obj_base_t base;
    ol_obj_t spi;
    uint32_t baudrate;
    uint8_t polarity;
    uint8_t phase;
    uint8_t extra_clocks;
    ol_obj_t chip_select;  // a DigitalInOut, or None
    bool cs_active_value;
};

void common_hal_halvane_bus_device_i2cdevice_lock(halvane_bus_device_i2cdevice_obj_t *self);
void common_hal_halvane_bus_device_i2cdevice_unlock(halvane_bus_device_i2cdevice_obj_t *self);
void common_hal_halvane_bus_device_i2cdevice_probe_for_device(halvane_bus_device_i2cdevice_obj_t *self);
ol_obj_t common_hal_halvane_bus_device_spidevice_enter(halvane_bus_device_spidevice_obj_t *self);
void common_hal_halvane_bus_device_spidevice_exit(halvane_bus_device_spidevice_obj_t *self);

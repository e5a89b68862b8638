// The I2C bus record on this port: the controller and its lock.
#pragma once

#include <zephyr/kernel.h>

#include "shared-bindings/busio/I2C.h"

struct busio_i2c_obj_t {
    ol_obj_base_t base;
    const device *i2c_device;
    k_mutex mutex;
    bool has_lock;
};

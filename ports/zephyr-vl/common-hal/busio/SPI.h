// The SPI bus record on this port: the controller, its lock, two
// configuration records (the driver sees a changed setting as a different
// record) and the completion signal of the asynchronous transfers.
#pragma once

#include <zephyr/drivers/spi.h>
#include <zephyr/kernel.h>

#include "shared-bindings/busio/SPI.h"

struct busio_spi_obj_t {
    ol_obj_base_t base;
    const device *spi_device;
    k_mutex mutex;
    bool has_lock;
    spi_config config[2];
    uint8_t active_config;
    k_poll_signal signal;
};

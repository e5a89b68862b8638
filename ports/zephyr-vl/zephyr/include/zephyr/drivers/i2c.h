// I2C controllers: transfers of write and read messages to a 7-bit address.
#pragma once

#include <cstdint>

#include <zephyr/device.h>

#define I2C_MSG_WRITE 0x00u
#define I2C_MSG_READ 0x01u
#define I2C_MSG_RW_MASK 0x01u
#define I2C_MSG_STOP 0x02u
#define I2C_MSG_RESTART 0x04u
#define I2C_MSG_ADDR_10_BITS 0x08u

struct i2c_msg {
    uint8_t *buf;
    uint32_t len;
    uint8_t flags;
};

// 0, or -EIO when no device acknowledges, or the controller's error.
int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr);

// I2C buses on the device tree's controllers, through i2c_transfer. The
// bus mutex is reentrant for the interpreter thread, every user of a bus.
#include "ports/zephyr-vl/common-hal/busio/I2C.h"

#include <zephyr/drivers/i2c.h>

#include <cerrno>

// Sets up and drives a bus record for one I2C controller. Each transfer builds its message
// descriptors on the stack, passes them to the blocking i2c_transfer and narrows the result
// through map_error, except for the probe, which reports just success or failure. The transfer
// functions do not check the lock, so callers take it with try_lock first and release it with
// unlock afterwards.
busio_i2c_obj_t *common_hal_busio_i2c_construct_from_device(busio_i2c_obj_t *self, const device *i2c_device) {
    self->base.type = &busio_i2c_type;
    self->i2c_device = i2c_device;
    k_mutex_init(&self->mutex);
    self->has_lock = false;
    return self;
}

// Buses of the device tree stay for the life of the firmware.
bool common_hal_busio_i2c_deinited(busio_i2c_obj_t *) { return false; }
void common_hal_busio_i2c_deinit(busio_i2c_obj_t *) {}
void common_hal_busio_i2c_mark_deinit(busio_i2c_obj_t *) {}
void common_hal_busio_i2c_never_reset(busio_i2c_obj_t *) {}

bool common_hal_busio_i2c_try_lock(busio_i2c_obj_t *self) {
    self->has_lock = k_mutex_lock(&self->mutex, K_NO_WAIT) == 0;
    return self->has_lock;
}

bool common_hal_busio_i2c_has_lock(busio_i2c_obj_t *self) { return self->has_lock; }

void common_hal_busio_i2c_unlock(busio_i2c_obj_t *self) {
    self->has_lock = false;
    k_mutex_unlock(&self->mutex);
}

// A write of no bytes puts just the address on the bus, so success means that a device
// acknowledged it.
bool common_hal_busio_i2c_probe(busio_i2c_obj_t *self, uint8_t addr) {
    i2c_msg msg = {nullptr, 0, I2C_MSG_WRITE | I2C_MSG_STOP};
    return i2c_transfer(self->i2c_device, &msg, 1, addr) == 0;
}

// Narrows driver errors to the few values callers see: 0 and -EBUSY pass through, -ENOTSUP becomes
// -EOPNOTSUPP, and the rest, such as -ETIMEDOUT, become -EIO.
static int map_error(int err) {
    if (err == 0 || err == -EBUSY) {
        return err;
    }
    return err == -ENOTSUP ? -EOPNOTSUPP : -EIO;
}

int common_hal_busio_i2c_write(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *data, size_t len) {
    i2c_msg msg = {const_cast<uint8_t *>(data), static_cast<uint32_t>(len), I2C_MSG_WRITE | I2C_MSG_STOP};
    return map_error(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_read(busio_i2c_obj_t *self, uint16_t addr, uint8_t *data, size_t len) {
    // An empty read succeeds without touching the bus, unlike an empty write, which still
    // addresses the device.
    if (len == 0) {
        return 0;
    }
    i2c_msg msg = {data, static_cast<uint32_t>(len), I2C_MSG_READ | I2C_MSG_STOP};
    return map_error(i2c_transfer(self->i2c_device, &msg, 1, addr));
}

int common_hal_busio_i2c_write_read(busio_i2c_obj_t *self, uint16_t addr, const uint8_t *out_data, size_t out_len,
                                    uint8_t *in_data, size_t in_len) {
    // The first message carries no STOP and the second opens with a repeated start, so the bus is
    // held between them, as a register read needs: register number out, contents in.
    i2c_msg msgs[2] = {
        {const_cast<uint8_t *>(out_data), static_cast<uint32_t>(out_len), I2C_MSG_WRITE},
        {in_data, static_cast<uint32_t>(in_len), I2C_MSG_READ | I2C_MSG_RESTART | I2C_MSG_STOP},
    };
    return map_error(i2c_transfer(self->i2c_device, msgs, 2, addr));
}

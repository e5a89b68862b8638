// The I2C device models. A write sets the register pointer with its first
// byte and stores the rest from there; a read returns bytes from the pointer
// on. Both run on the thread of the transfer, under the model's own lock.
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "sim/i2c_models_sim.h"

// Provides two I2C targets, a plain register file and a temperature and humidity sensor, each as a
// heap object holding its state, its lock and a sim_i2c_model_t. The model pairs a transfer
// function with a pointer back to the object, so the object must outlive any bus it is attached
// to. Tests change the state through the sim_ functions while transfers read it, and the object's
// lock keeps the two apart.
struct sim_i2c_regfile_t {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    std::vector<uint8_t> regs;
    unsigned pointer = 0;
    sim_i2c_model_t model;
};

namespace {

struct lock_t {
    explicit lock_t(pthread_mutex_t *m) : m_(m) { pthread_mutex_lock(m_); }
    ~lock_t() { pthread_mutex_unlock(m_); }
    pthread_mutex_t *m_;
};

int regfile_transfer(void *ctx, i2c_msg *msgs, uint8_t num_msgs) {
    auto *r = static_cast<sim_i2c_regfile_t *>(ctx);
    // Held for the whole transfer, so a pointer write followed by a read cannot be split by
    // another thread.
    lock_t g(&r->mutex);
    for (uint8_t i = 0; i < num_msgs; i++) {
        i2c_msg &m = msgs[i];
        if ((m.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ) {
            for (uint32_t k = 0; k < m.len; k++) {
                m.buf[k] = r->regs[r->pointer];
                // The pointer persists across messages and transfers and wraps at the end. Writing
                // 0x10, 0xAA, 0xBB to a 256-byte file leaves it at 0x12, where the next read
                // starts.
                r->pointer = (r->pointer + 1) % r->regs.size();
            }
        } else if (m.len > 0) {
            r->pointer = m.buf[0] % r->regs.size();
            for (uint32_t k = 1; k < m.len; k++) {
                r->regs[r->pointer] = m.buf[k];
                r->pointer = (r->pointer + 1) % r->regs.size();
            }
        }
    }
    return 0;
}

}  // namespace

sim_i2c_regfile_t *sim_i2c_regfile_new(unsigned size) {
    auto *r = new sim_i2c_regfile_t;
    // At least one register keeps the modulo by size valid; 256 is as far as a one-byte pointer
    // reaches.
    r->regs.assign(std::clamp(size, 1u, 256u), 0);
    r->model = {regfile_transfer, r};
    return r;
}

const sim_i2c_model_t *sim_i2c_regfile_model(sim_i2c_regfile_t *regs) { return &regs->model; }

std::vector<uint8_t> sim_i2c_regfile_read(sim_i2c_regfile_t *regs) {
    lock_t g(&regs->mutex);
    return regs->regs;
}

// Writes directly, without moving the bus pointer. Addresses past the end wrap to the start.
void sim_i2c_regfile_write(sim_i2c_regfile_t *regs, unsigned reg, const std::vector<uint8_t> &bytes) {
    lock_t g(&regs->mutex);
    for (size_t i = 0; i < bytes.size(); i++) {
        regs->regs[(reg + i) % regs->regs.size()] = bytes[i];
    }
}

// The sensor: 16-bit big-endian registers, selected by a one-byte pointer.
// 0x00 temperature, 0x01 humidity, 0x02 configuration (reset value 0x1000),
// 0xFE manufacturer id 0x5449, 0xFF device id 0x1050.
struct sim_i2c_sensor_t {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    uint16_t temperature = 0;
    uint16_t humidity = 0;
    uint16_t configuration = 0x1000;
    uint8_t pointer = 0;
    sim_i2c_model_t model;
};

namespace {

uint16_t sensor_register(const sim_i2c_sensor_t *s, uint8_t reg) {
    switch (reg) {
        case 0x00: return s->temperature;
        case 0x01: return s->humidity;
        case 0x02: return s->configuration;
        case 0xfe: return 0x5449;
        case 0xff: return 0x1050;
        default: return 0;
    }
}

int sensor_transfer(void *ctx, i2c_msg *msgs, uint8_t num_msgs) {
    auto *s = static_cast<sim_i2c_sensor_t *>(ctx);
    lock_t g(&s->mutex);
    for (uint8_t i = 0; i < num_msgs; i++) {
        i2c_msg &m = msgs[i];
        if ((m.flags & I2C_MSG_RW_MASK) == I2C_MSG_READ) {
            // Read once per message, so both bytes belong to the same value. Unlike in the
            // register file, the pointer does not advance.
            uint16_t v = sensor_register(s, s->pointer);
            for (uint32_t k = 0; k < m.len; k++) {
                // High byte first, then low; anything read past the two bytes is 0xff.
                m.buf[k] = k == 0 ? static_cast<uint8_t>(v >> 8) : k == 1 ? static_cast<uint8_t>(v) : 0xff;
            }
        } else if (m.len > 0) {
            s->pointer = m.buf[0];
            // Configuration is the only writable register and needs both data bytes. Other writes
            // just move the pointer.
            if (s->pointer == 0x02 && m.len >= 3) {
                // Only the bits in 0x3700 are kept: writing 0x1234 stores 0x1200.
                s->configuration = static_cast<uint16_t>((m.buf[1] << 8 | m.buf[2]) & 0x3700);
            }
        }
    }
    return 0;
}

uint16_t scaled(double fraction) {
    // A fraction of 1.0 gives 65536, which would wrap to 0 in 16 bits, hence the cap at 65535.
    double v = std::floor(std::clamp(fraction, 0.0, 1.0) * 65536.0);
    return static_cast<uint16_t>(std::min(v, 65535.0));
}

}  // namespace

sim_i2c_sensor_t *sim_i2c_sensor_new() {
    auto *s = new sim_i2c_sensor_t;
    s->model = {sensor_transfer, s};
    sim_i2c_sensor_set(s, 25.0, 50.0);
    return s;
}

const sim_i2c_model_t *sim_i2c_sensor_model(sim_i2c_sensor_t *sensor) { return &sensor->model; }

void sim_i2c_sensor_set(sim_i2c_sensor_t *sensor, double celsius, double humidity) {
    lock_t g(&sensor->mutex);
    // Maps -40 to 125 degrees onto the 16-bit range and clamps outside it. 25 degrees gives 65 /
    // 165 * 65536, rounded down to 25817; 50 % humidity gives 32768.
    sensor->temperature = scaled((celsius + 40.0) / 165.0);
    sensor->humidity = scaled(humidity / 100.0);
}

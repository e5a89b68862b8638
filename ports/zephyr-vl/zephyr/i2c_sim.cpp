// The board's I2C controllers: each forwards a transfer to the model on its
// address; an address nobody answers is not acknowledged.
#include <pthread.h>

#include <cerrno>

#include <zephyr/drivers/i2c.h>

#include "sim/i2c_sim.h"

namespace {

// Routes each transfer to the model attached at its address on the chosen bus. Each device's data
// pointer leads to its bus_t, which holds the models and a count of errors to inject. One mutex
// guards both buses' tables but is not held while a model runs.
constexpr unsigned BUS_COUNT = 2;

struct bus_t {
    sim_i2c_model_t models[128];
    bool present[128];
    int injected_error;
    unsigned injected_count;
};

bus_t buses[BUS_COUNT];
pthread_mutex_t i2c_mutex = PTHREAD_MUTEX_INITIALIZER;

bool i2c_ready(const device *) { return true; }

const device bus_devices[BUS_COUNT] = {
    {"i2c@40090000", nullptr, &buses[0], i2c_ready},
    {"i2c@40098000", nullptr, &buses[1], i2c_ready},
};

}  // namespace

const device *sim_i2c_bus(unsigned bus) { return bus < BUS_COUNT ? &bus_devices[bus] : nullptr; }

int i2c_transfer(const device *dev, i2c_msg *msgs, uint8_t num_msgs, uint16_t addr) {
    bus_t *bus = static_cast<bus_t *>(dev->data);
    // Checked before injection, so a malformed request does not use up an injected error.
    if (addr > 0x7f || num_msgs == 0) {
        return -EINVAL;
    }
    pthread_mutex_lock(&i2c_mutex);
    // Injected errors come before the address lookup, so they also hit addresses with no model.
    // Each transfer uses up one.
    if (bus->injected_count != 0) {
        bus->injected_count--;
        int error = bus->injected_error;
        pthread_mutex_unlock(&i2c_mutex);
        return error;
    }
    bool present = bus->present[addr];
    // Copied under the lock so that the model can run without it; a slow model then does not block
    // the other bus, and a detach does not disturb a running transfer.
    sim_i2c_model_t model = bus->models[addr];
    pthread_mutex_unlock(&i2c_mutex);
    if (!present) {
        return -EIO;
    }
    return model.transfer(model.ctx, msgs, num_msgs);
}

bool sim_i2c_attach(unsigned bus, uint16_t addr, const sim_i2c_model_t *model) {
    if (bus >= BUS_COUNT || addr > 0x7f) {
        return false;
    }
    pthread_mutex_lock(&i2c_mutex);
    // A null model detaches the address.
    buses[bus].present[addr] = model != nullptr;
    buses[bus].models[addr] = model != nullptr ? *model : sim_i2c_model_t{};
    pthread_mutex_unlock(&i2c_mutex);
    return true;
}

void sim_i2c_inject_error(unsigned bus, int error, unsigned count) {
    if (bus >= BUS_COUNT) {
        return;
    }
    pthread_mutex_lock(&i2c_mutex);
    buses[bus].injected_error = error;
    buses[bus].injected_count = count;
    pthread_mutex_unlock(&i2c_mutex);
}

void sim_i2c_reset() {
    pthread_mutex_lock(&i2c_mutex);
    for (bus_t &b : buses) {
        // Drops attachments and unused injected errors; the model objects keep their own state.
        b = bus_t{};
    }
    pthread_mutex_unlock(&i2c_mutex);
}

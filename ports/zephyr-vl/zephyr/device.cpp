// The board's devices by name, and their readiness.
#include <cstring>

#include <zephyr/device.h>

#include "sim/i2c_sim.h"
#include "sim/spi_sim.h"
#include "sim/uart_sim.h"

// Looks up the fixed set of simulated devices by exact name and reports readiness through the
// optional is_ready hook.
extern const device sim_flash_device;
extern const device *const sim_gpio_device;

// A device without an is_ready hook counts as ready; a null device does not, so lookup results can
// be passed straight in.
bool device_is_ready(const device *dev) { return dev != nullptr && (dev->is_ready == nullptr || dev->is_ready(dev)); }

const device *device_get_binding(const char *name) {
    const device *board_devices[] = {
        &sim_flash_device, sim_gpio_device, sim_i2c_bus(0),      sim_i2c_bus(1),
        sim_uart_device(0), sim_uart_device(1), sim_uart_device(2), sim_spi_bus(),
    };
    for (const device *dev : board_devices) {
        if (std::strcmp(dev->name, name) == 0) {
            return dev;
        }
    }
    return nullptr;
}

// The board's devices by name, and their readiness.
#include <cstring>

#include <zephyr/device.h>


extern const device sim_flash_device;

namespace {
const device *const board_devices[] = {
    &sim_flash_device,
};
}

bool device_is_ready(const device *dev) { return dev != nullptr && (dev->is_ready == nullptr || dev->is_ready(dev)); }

const device *device_get_binding(const char *name) {
    for (const device *dev : board_devices) {
        if (std::strcmp(dev->name, name) == 0) {
            return dev;
        }
    }
    return nullptr;
}

// Devices: each driver instance is a record with a name, its driver's
// operations and its state; the board's devices are found by name.
#pragma once

struct device {
    const char *name;
    const void *api;
    void *data;
    bool (*is_ready)(const device *dev);
};

bool device_is_ready(const device *dev);
// The device of that name ("gpio-port@0", "i2c@40090000", ...), or null.
const device *device_get_binding(const char *name);

// A device of the board's device tree by its node label, as a constant
// address (pin tables in read-only memory point at their port).
#define DEVICE_DT_GET(label) (&device_dt_##label)
extern const device device_dt_gpio0;

// Locking, probing and chip-select handling of the bus devices. The lock is
// retried with background work running in between, until the user
// interrupts.
#include "shared-module/halvane_bus_device/devices.h"

#include "py/objarray.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/digitalio/DigitalInOut.h"

// Claims a shared bus for one peripheral, calling the bus object's Python methods by name. For
// SPI, enter locks the bus, configures it and then asserts chip select, while exit releases chip
// select, sends any extra clocks and unlocks last. For I2C, lock and unlock are separate calls,
// and the probe brackets one call to the bus with them.
static ol_obj_t call0(ol_obj_t obj, qstr method) {
    ol_obj_t dest[2];
    ol_load_method(obj, method, dest);
    return ol_call_method_n_kw(0, 0, dest);
}

static ol_obj_t call1(ol_obj_t obj, qstr method, ol_obj_t arg) {
    ol_obj_t dest[3];
    ol_load_method(obj, method, dest);
    // The method lookup fills the first two slots, so the argument goes in the third.
    dest[2] = arg;
    return ol_call_method_n_kw(1, 0, dest);
}

// Tries the bus's try_lock() until it answers true; false when interrupted.
static bool lock_bus(ol_obj_t bus) {
    while (!ol_obj_is_true(call0(bus, OL_QSTR_try_lock))) {
        if (ol_hal_is_interrupted()) {
            return false;
        }
        ol_handle_pending_background();
    }
    return true;
}

void common_hal_halvane_bus_device_i2cdevice_lock(halvane_bus_device_i2cdevice_obj_t *self) { lock_bus(self->i2c); }

void common_hal_halvane_bus_device_i2cdevice_unlock(halvane_bus_device_i2cdevice_obj_t *self) {
    call0(self->i2c, OL_QSTR_unlock);
}

void common_hal_halvane_bus_device_i2cdevice_probe_for_device(halvane_bus_device_i2cdevice_obj_t *self) {
    common_hal_halvane_bus_device_i2cdevice_lock(self);
    ol_obj_t found = call1(self->i2c, OL_QSTR_probe, ol_obj_new_small_int(self->device_address));
    // The bus is released before the answer is examined, so the ValueError for an absent device
    // does not leave it locked.
    common_hal_halvane_bus_device_i2cdevice_unlock(self);
    if (!ol_obj_is_true(found)) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("No I2C device at address: 0x%x"), self->device_address);
    }
}

ol_obj_t common_hal_halvane_bus_device_spidevice_enter(halvane_bus_device_spidevice_obj_t *self) {
    if (!lock_bus(self->spi)) {
        // lock_bus gives up only on an interrupt, so the pending exception is raised here, before
        // the bus is configured.
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
    ol_obj_t dest[2 + 8];
    ol_load_method(self->spi, OL_QSTR_configure, dest);
    dest[2] = ol_obj_new_qstr(OL_QSTR_baudrate);
    dest[3] = ol_obj_new_int_from_uint(self->baudrate);
    dest[4] = ol_obj_new_qstr(OL_QSTR_polarity);
    dest[5] = ol_obj_new_small_int(self->polarity);
    dest[6] = ol_obj_new_qstr(OL_QSTR_phase);
    dest[7] = ol_obj_new_small_int(self->phase);
    dest[8] = ol_obj_new_qstr(OL_QSTR_bits);
    dest[9] = ol_obj_new_small_int(8);
    ol_call_method_n_kw(0, 4, dest);
    // Chip select comes after configure, so the clock already idles at the right polarity when the
    // peripheral starts listening.
    if (self->chip_select != ol_const_none) {
        digitalinout_set_value(self->chip_select, self->cs_active_value);
    }
    return self->spi;
}

void common_hal_halvane_bus_device_spidevice_exit(halvane_bus_device_spidevice_obj_t *self) {
    if (self->chip_select != ol_const_none) {
        digitalinout_set_value(self->chip_select, !self->cs_active_value);
    }
    if (self->extra_clocks != 0) {
        uint8_t ff = 0xff;
        ol_obj_t buffer = ol_obj_new_bytearray(1, &ff);
        // Clocks are rounded up to whole bytes: 1 to 8 send one byte, 9 sends two.
        for (unsigned i = 0; i < (self->extra_clocks + 7u) / 8u; i++) {
            call1(self->spi, OL_QSTR_write, buffer);
        }
    }
    call0(self->spi, OL_QSTR_unlock);
}

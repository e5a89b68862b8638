// Pins: one constant record per GPIO of the chip, compared by identity, and
// the validation every constructor that takes pins applies.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/objdict.h"
#include "py/objfun.h"

struct device;

struct mcu_pin_obj_t {
    ol_obj_base_t base;
    const device *port;  // the GPIO port device
    uint8_t number;      // the pin within its port
};

extern const ol_obj_type_t mcu_pin_type;
// The catalogue microcontroller.pin: "P_00" to "P_29" (the port's table).
extern const ol_obj_dict_t mcu_pin_globals;
extern const ol_obj_module_t mcu_pin_module;

const mcu_pin_obj_t *validate_obj_is_pin(ol_obj_t obj, qstr arg_name);
const mcu_pin_obj_t *validate_obj_is_pin_or_none(ol_obj_t obj, qstr arg_name);
// A Pin that no other object holds; "%q in use" otherwise.
const mcu_pin_obj_t *validate_obj_is_free_pin(ol_obj_t obj, qstr arg_name);
// Null for None, else as validate_obj_is_free_pin.
const mcu_pin_obj_t *validate_obj_is_free_pin_or_none(ol_obj_t obj, qstr arg_name);
void assert_pin_free(const mcu_pin_obj_t *pin);
// The pin's name: its first key in the board table, else its catalogue key.
qstr mcu_pin_name(const mcu_pin_obj_t *pin);

// Port layer: pin ownership.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *pin);
void common_hal_mcu_pin_claim(const mcu_pin_obj_t *pin);
void common_hal_reset_pin(const mcu_pin_obj_t *pin);
void common_hal_never_reset_pin(const mcu_pin_obj_t *pin);
void reset_all_pins();

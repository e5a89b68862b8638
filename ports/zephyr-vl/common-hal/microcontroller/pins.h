// The pin records of the chip, for the board definitions' tables.
#pragma once

#include "shared-bindings/microcontroller/Pin.h"

constexpr unsigned MCU_PIN_COUNT = 30;
extern const mcu_pin_obj_t mcu_pins[MCU_PIN_COUNT];

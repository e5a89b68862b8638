// rotaryio.IncrementalEncoder: a quadrature counter on two pins, counted by
// pin-change interrupts. The record is the port's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

struct rotaryio_incrementalencoder_obj_t;
extern const ol_obj_type_t rotaryio_incrementalencoder_type;
extern const size_t rotaryio_incrementalencoder_obj_size;

// Raises OSError with the driver's errno after deinitialising the object.
void common_hal_rotaryio_incrementalencoder_construct(rotaryio_incrementalencoder_obj_t *self,
                                                      const mcu_pin_obj_t *pin_a, const mcu_pin_obj_t *pin_b);
void common_hal_rotaryio_incrementalencoder_deinit(rotaryio_incrementalencoder_obj_t *self);
bool common_hal_rotaryio_incrementalencoder_deinited(rotaryio_incrementalencoder_obj_t *self);
int32_t common_hal_rotaryio_incrementalencoder_get_position(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_position(rotaryio_incrementalencoder_obj_t *self, int32_t position);
int8_t common_hal_rotaryio_incrementalencoder_get_divisor(rotaryio_incrementalencoder_obj_t *self);
void common_hal_rotaryio_incrementalencoder_set_divisor(rotaryio_incrementalencoder_obj_t *self, int8_t divisor);

// digitalio.DigitalInOut: one pin as a digital input or output, and the
// shared protocol through which other classes drive a pin of their own.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "shared-bindings/microcontroller/Pin.h"

// Defines the pin record, the C enums for its settings, and the functions that act on it.
// Construct ties a record to a pin before the other operations are used, and deinit unties it
// again. Python methods and the shared protocol both end in the common_hal functions, which report
// failures as digitalinout_result_t values and leave raising to their callers.
enum digitalio_direction_t : uint8_t { DIRECTION_INPUT = 0, DIRECTION_OUTPUT = 1 };
enum digitalio_drive_mode_t : uint8_t { DRIVE_MODE_PUSH_PULL = 0, DRIVE_MODE_OPEN_DRAIN = 1 };
enum digitalio_pull_t : uint8_t { PULL_NONE = 0, PULL_UP = 1, PULL_DOWN = 2 };
// Success is 0, so compare with DIGITALINOUT_OK; a result used as a truth value reads true on
// failure.
enum digitalinout_result_t : uint8_t { DIGITALINOUT_OK = 0, DIGITALINOUT_PIN_BUSY = 1, DIGITALINOUT_INVALID_PULL = 2 };

// base stays first so that a pointer to the record is also a valid object pointer.
struct digitalio_digitalinout_obj_t {
    ol_obj_base_t base;
    const mcu_pin_obj_t *pin;  // null once deinitialised
    digitalio_direction_t direction;
    bool value;
    // The Python accessors expose this for outputs only, and pull for inputs only.
    digitalio_drive_mode_t drive_mode;
    digitalio_pull_t pull;
};

extern const ol_obj_type_t digitalio_digitalinout_type;
extern const ol_obj_type_t digitalio_direction_type;
extern const ol_obj_type_t digitalio_pull_type;
extern const ol_obj_type_t digitalio_drive_mode_type;

// Raises for an unsuitable argument instead of returning a result code, so call it before
// allocating anything that would need freeing.
const mcu_pin_obj_t *common_hal_digitalio_validate_pin(ol_obj_t obj);
digitalinout_result_t common_hal_digitalio_digitalinout_construct(digitalio_digitalinout_obj_t *self,
                                                                  const mcu_pin_obj_t *pin);
bool common_hal_digitalio_digitalinout_deinited(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_deinit(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_input(digitalio_digitalinout_obj_t *self,
                                                                        digitalio_pull_t pull);
digitalinout_result_t common_hal_digitalio_digitalinout_switch_to_output(digitalio_digitalinout_obj_t *self, bool value,
                                                                         digitalio_drive_mode_t drive_mode);
digitalio_direction_t common_hal_digitalio_digitalinout_get_direction(digitalio_digitalinout_obj_t *self);
void common_hal_digitalio_digitalinout_set_value(digitalio_digitalinout_obj_t *self, bool value);
bool common_hal_digitalio_digitalinout_get_value(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_drive_mode(digitalio_digitalinout_obj_t *self,
                                                                       digitalio_drive_mode_t drive_mode);
digitalio_drive_mode_t common_hal_digitalio_digitalinout_get_drive_mode(digitalio_digitalinout_obj_t *self);
digitalinout_result_t common_hal_digitalio_digitalinout_set_pull(digitalio_digitalinout_obj_t *self,
                                                                 digitalio_pull_t pull);
digitalio_pull_t common_hal_digitalio_digitalinout_get_pull(digitalio_digitalinout_obj_t *self);

// The shared protocol (chip selects, command and reset pins of other classes).
ol_obj_t digitalinout_protocol_from_pin(ol_obj_t pin_or_dio, qstr arg_name, bool allow_none,
                                        bool use_port_allocation, bool *out_owns_pin);
// These three expect the object returned above. With allow_none that may be None, which callers
// must filter out first.
void digitalinout_deinit(ol_obj_t obj);
digitalinout_result_t digitalinout_switch_to_output(ol_obj_t obj, bool value, digitalio_drive_mode_t drive_mode);
void digitalinout_set_value(ol_obj_t obj, bool value);

// The reasons the board can be in safe mode, in which no user code runs, the
// start-up window in which a reset asks for it, and the explanations.
#pragma once

#include <cstdint>

#include "py/port_obligations.h"

// The reasons (safe_mode_t) and the request reset_into_safe_mode are declared
// with the other obligations of the core in py/port_obligations.h.

safe_mode_t get_safe_mode();
void set_safe_mode(safe_mode_t reason);
// The start-up window: a pending request in the saved word, or a reset (or the
// boot button) while the LED blinks yellow, gives the safe mode to enter.
safe_mode_t wait_for_safe_mode_reset();
// Stores a request for the next start in the port's saved word.
void safe_mode_on_next_reset(safe_mode_t reason);
void print_safe_mode_message(safe_mode_t reason);

// Why the processor last reset (from the processor of the microcontroller
// module); only some causes matter to the start-up window.
enum mcu_reset_reason_t : uint8_t {
    MCU_RESET_REASON_POWER_ON = 0,
    MCU_RESET_REASON_BROWNOUT = 1,
    MCU_RESET_REASON_SOFTWARE = 2,
    MCU_RESET_REASON_DEEP_SLEEP_ALARM = 3,
    MCU_RESET_REASON_RESET_PIN = 4,
    MCU_RESET_REASON_WATCHDOG = 5,
    MCU_RESET_REASON_UNKNOWN = 6,
    MCU_RESET_REASON_RESCUE_DEBUG = 7,
};
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason();
bool port_boot_button_pressed();

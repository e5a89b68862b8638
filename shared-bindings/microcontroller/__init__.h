// The microcontroller module: the processor, interrupt masking, reset, the
// run mode of the next reset, the pin catalogue and the non-volatile memory.
#pragma once

#include <cstdint>

#include "py/obj.h"
#include "py/port_obligations.h"
#include "shared-bindings/util/enum.h"
// The reset causes are the supervisor's, which decides on safe mode by them.
#include "supervisor/shared/safe_mode.h"

enum mcu_runmode_t : uint8_t { RUNMODE_UF2 = 0, RUNMODE_NORMAL = 1, RUNMODE_SAFE_MODE = 2, RUNMODE_BOOTLOADER = 3 };

struct mcu_processor_obj_t {
    ol_obj_base_t base;
};
extern const ol_obj_type_t mcu_processor_type;
extern const mcu_processor_obj_t common_hal_mcu_processor_obj;
extern const ol_obj_type_t mcu_runmode_type;
extern const ol_obj_type_t mcu_reset_reason_type;

constexpr size_t MCU_UID_LENGTH = 32;

// Port layer.
void common_hal_mcu_delay_us(uint32_t delay);
void common_hal_mcu_on_next_reset(mcu_runmode_t run_mode);
[[noreturn]] void common_hal_mcu_reset();
uint32_t common_hal_mcu_processor_get_frequency();
float common_hal_mcu_processor_get_voltage();
float common_hal_mcu_processor_get_temperature();  // NaN when unknown
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason();
void common_hal_mcu_processor_get_uid(uint8_t raw_id[MCU_UID_LENGTH]);

// The supervisor's request that the next boot start in safe mode.
void safe_mode_on_next_reset(safe_mode_t reason);

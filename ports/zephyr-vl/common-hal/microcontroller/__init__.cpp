// microcontroller on this board: no microsecond delay, reset through the
// port, and of the run modes only SAFE_MODE has an effect.
#include "shared-bindings/microcontroller/__init__.h"

#include <zephyr/sys/printk.h>

#include "supervisor/filesystem.h"
#include "supervisor/port.h"

void common_hal_mcu_delay_us(uint32_t) {}

void common_hal_mcu_on_next_reset(mcu_runmode_t run_mode) {
    if (run_mode == RUNMODE_SAFE_MODE) {
        safe_mode_on_next_reset(SAFE_MODE_PROGRAMMATIC);
    }
}

void common_hal_mcu_reset() {
    filesystem_flush();
    reset_cpu();
}

// Replaced by the supervisor's when it keeps the request across the reset.
__attribute__((weak)) void safe_mode_on_next_reset(safe_mode_t reason) {
    printk("safe mode requested for the next boot: %d\n", static_cast<int>(reason));
}

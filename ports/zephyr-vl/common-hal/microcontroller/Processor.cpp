// The processor on this board: fixed clock and supply, no temperature sensor,
// no reset-cause register; the chip id from the hardware information driver.
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/sys/printk.h>

#include <cstring>

#include "shared-bindings/microcontroller/__init__.h"

uint32_t common_hal_mcu_processor_get_frequency() { return 150000000; }
float common_hal_mcu_processor_get_voltage() { return 3.3f; }
float common_hal_mcu_processor_get_temperature() { return 0.0f; }
mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() { return MCU_RESET_REASON_UNKNOWN; }

void common_hal_mcu_processor_get_uid(uint8_t raw_id[MCU_UID_LENGTH]) {
    ssize_t n = hwinfo_get_device_id(raw_id, MCU_UID_LENGTH);
    if (n < 0) {
        printk("UID retrieval failed: %d\n", static_cast<int>(n));
        n = 0;
    } else if (static_cast<size_t>(n) < MCU_UID_LENGTH) {
        printk("UID shorter %d than defined length %d\n", static_cast<int>(n), static_cast<int>(MCU_UID_LENGTH));
    }
    std::memset(raw_id + n, 0, MCU_UID_LENGTH - static_cast<size_t>(n));
}

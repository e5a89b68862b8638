// The processor's identity and why it last reset. The chip id comes from the
// hardware information driver; this board cannot tell its reset cause.
#include <zephyr/drivers/hwinfo.h>
#include <zephyr/sys/printk.h>

#include <cstring>

#include "supervisor/shared/safe_mode.h"

constexpr size_t COMMON_HAL_MCU_PROCESSOR_UID_LENGTH = 32;

void common_hal_mcu_processor_get_uid(uint8_t raw_id[]) {
    ssize_t n = hwinfo_get_device_id(raw_id, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH);
    if (n < 0) {
        printk("UID retrieval failed: %d\n", static_cast<int>(n));
        n = 0;
    }
    if (static_cast<size_t>(n) < COMMON_HAL_MCU_PROCESSOR_UID_LENGTH) {
        printk("UID shorter %d than defined length %d\n", static_cast<int>(n),
               static_cast<int>(COMMON_HAL_MCU_PROCESSOR_UID_LENGTH));
        std::memset(raw_id + n, 0, COMMON_HAL_MCU_PROCESSOR_UID_LENGTH - static_cast<size_t>(n));
    }
}

mcu_reset_reason_t common_hal_mcu_processor_get_reset_reason() { return MCU_RESET_REASON_UNKNOWN; }

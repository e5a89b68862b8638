// The clocks of the time module, read from the supervisor and the port.
#include "shared-module/time/__init__.h"

#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

uint64_t common_hal_time_monotonic_ms() { return supervisor_ticks_ms64(); }

uint64_t common_hal_time_monotonic_ns() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    return ticks * 976562 + ticks / 2 + static_cast<uint64_t>(subticks) * 30518;
}

void common_hal_time_delay_ms(uint32_t delay) { ol_hal_delay_ms(delay); }

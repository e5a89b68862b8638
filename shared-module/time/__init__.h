// The time module's clocks and delay, on the supervisor's ticks.
#pragma once

#include <cstdint>

uint64_t common_hal_time_monotonic_ms();
// Nanoseconds from raw ticks of 1/1024 s (976562.5 ns each) and their
// 1/32768-s remainder (about 30518 ns each), read together.
uint64_t common_hal_time_monotonic_ns();
// Keeps background work running; a keyboard interrupt ends it early and is
// left pending for the caller to raise.
void common_hal_time_delay_ms(uint32_t delay);

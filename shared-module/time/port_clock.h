// The supervisor's clock and delay as the data modules use them: raw ticks of
// 1/1024 s with their 1/32768-s remainder, milliseconds since start, and a
// delay that keeps background work running and ends early on a keyboard
// interrupt. The supervisor and the port provide them; until they do, the
// host port's fallbacks stand in.
#pragma once

#include <cstdint>

#include "py/misc.h"

uint64_t port_get_raw_ticks(uint8_t *subticks);
uint64_t supervisor_ticks_ms64();
void ol_hal_delay_ms(ol_uint_t delay_ms);

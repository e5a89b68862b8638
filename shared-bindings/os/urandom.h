// The system's cryptographic random source behind os.urandom: false when the
// source fails (the board has none, or it is not ready).
#pragma once

#include <cstdint>

bool common_hal_os_urandom(uint8_t *buffer, uint32_t length);

// os.urandom on the board: the operating system's cryptographically secure
// random source.
#include <zephyr/random/random.h>

#include "shared-bindings/os/__init__.h"

bool common_hal_os_urandom(uint8_t *buffer, uint32_t length) { return sys_csrand_get(buffer, length) == 0; }

// os.urandom on the board: the operating system's cryptographically secure
// random source.
#include "shared-bindings/os/__init__.h"

#if __has_include(<zephyr/random/random.h>)
#include <zephyr/random/random.h>

bool common_hal_os_urandom(uint8_t *buffer, uint32_t length) { return sys_csrand_get(buffer, length) == 0; }
#else
// FIXME: without the operating system's random source there is none.
bool common_hal_os_urandom(uint8_t *, uint32_t) { return false; }
#endif

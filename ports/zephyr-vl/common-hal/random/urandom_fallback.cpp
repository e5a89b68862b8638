// Until the os module brings the port's random source, a build without it
// reports the source as failed, and the generator seeds from the clock.
#include "shared-bindings/os/urandom.h"

__attribute__((weak)) bool common_hal_os_urandom(uint8_t *, uint32_t) { return false; }

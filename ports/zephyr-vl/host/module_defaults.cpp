// A weak stand-in for what the data modules need from a layer still being
// built: the system's random source behind os.urandom, here the kernel's
// random source directly, until the os module brings its own. A strong
// definition in any layer replaces it at link time.
#include <zephyr/random/random.h>

#include "shared-bindings/os/urandom.h"

__attribute__((weak)) bool common_hal_os_urandom(uint8_t *buffer, uint32_t length) {
    return sys_csrand_get(buffer, length) == 0;
}

// The FAT code's hooks on the board: the fixed timestamp of everything it
// writes (the board has no clock) and the serial number of a new volume.
#include <zephyr/drivers/hwinfo.h>

#include "shared-bindings/os/__init__.h"
#include "shared/fatfs/diskio.h"

// Every timestamp the drive's FAT code writes: 2016-09-01 16:43:34.
DWORD get_fattime(void) { return 0x49218571; }

// Four random bytes; without a random source, the start of the chip's id.
DWORD make_volid(void) {
    uint8_t b[4] = {0x56, 0x4c, 0x4d, 0x52};
    if (!common_hal_os_urandom(b, sizeof(b))) {
        hwinfo_get_device_id(b, sizeof(b));
    }
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
           (static_cast<DWORD>(b[3]) << 24);
}

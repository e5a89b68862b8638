// storage.erase_filesystem on the board: the drive is formatted afresh with
// its default contents and the board restarts.
#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "shared-bindings/storage/__init__.h"
#include "supervisor/filesystem.h"

void common_hal_storage_erase_filesystem(bool) {
    // FIXME: USB is disconnected first once the USB device exists, and the
    // next start is marked as a normal one with the safe-mode record.
    k_msleep(1000);
    filesystem_init(false, true);
    sys_reboot(SYS_REBOOT_WARM);
}

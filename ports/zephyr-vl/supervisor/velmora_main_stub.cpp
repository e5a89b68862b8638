// The supervisor's entry until the supervisor's lifecycle provides it: the
// port and its heap start, the drive is mounted (created when missing),
// boot.py runs once, USB and the console start, code.py runs once and then
// the prompt is offered in a fresh interpreter each time. (No auto-reload:
// that is the lifecycle's.)
#include <zephyr/sys/printk.h>

#include "ports/zephyr-vl/supervisor/usb.h"
#include "extmod/vfs.h"
#include "py/import.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/filesystem.h"
#include "supervisor/port.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/vm_lifecycle.h"

namespace {

void run_if_present(const char *name) {
    if (ol_vfs_import_stat(name) == OL_IMPORT_STAT_FILE) {
        pyexec_file(name, nullptr);
    }
}

// Runs fn in a fresh interpreter; false when there is no room for one.
template <typename F>
bool in_vm(F fn) {
    supervisor_vm_config_t config;
    config.stack_top = __builtin_frame_address(0);
    supervisor_vm_t vm;
    // The drive's mount outlives every interpreter.
    ol_vfs_mount_t *mounts = ol_vfs_mount_table();
    if (!supervisor_vm_start(&vm, &config)) {
        printk("velmora_main: no room for an interpreter\n");
        return false;
    }
    ol_vfs_mount_table() = mounts;
    ol_vfs_cur() = mounts;
    readline_init0();
    fn();
    supervisor_vm_stop(&vm);
    filesystem_flush();
    return true;
}

}  // namespace

__attribute__((weak)) int velmora_main() {
    port_init();
    port_heap_init();
    status_led_init();
    serial_early_init();
    printk("velmora_main: the stub entry of this build\n");
    bool drive = filesystem_init(true, false);
    if (drive) {
        filesystem_set_internal_concurrent_write_protection(true);
        filesystem_set_internal_writable_by_usb(true);
    }
    in_vm([] {
        usb_set_defaults();
        fs_user_mount_t *vfs = filesystem_velmora();
        if (vfs != nullptr) {
            filesystem_set_ignore_write_protection(vfs, true);
            run_if_present("boot.py");
            filesystem_set_ignore_write_protection(vfs, false);
        }
    });
    usb_init();
    serial_init();
    in_vm([] { run_if_present("code.py"); });
    for (;;) {
        in_vm([] { pyexec_mode_kind == PYEXEC_MODE_RAW_REPL ? pyexec_raw_repl() : pyexec_friendly_repl(); });
    }
}

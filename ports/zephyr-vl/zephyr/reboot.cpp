// sys_reboot: hands over to the board runner's handler, which starts the
// firmware again; without one the process ends as a powered-off board would.
#include <cstdlib>

#include <zephyr/sys/reboot.h>

#include "sim/kernel_sim.h"

namespace {
sim_reboot_handler_t reboot_handler;
}

void sim_set_reboot_handler(sim_reboot_handler_t handler) { reboot_handler = handler; }

void sys_reboot(int type) {
    printk("Rebooting (%s)\n", type == SYS_REBOOT_WARM ? "warm" : "cold");
    if (reboot_handler != nullptr) {
        reboot_handler(type);
    }
    std::_Exit(0);
}

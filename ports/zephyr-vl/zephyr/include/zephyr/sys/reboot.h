// Rebooting the board: a warm reboot starts the firmware again with RAM
// cleared; the flash keeps its contents.
#pragma once

#define SYS_REBOOT_WARM 0
#define SYS_REBOOT_COLD 1

[[noreturn]] void sys_reboot(int type);

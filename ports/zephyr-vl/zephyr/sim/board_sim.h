// Booting the simulated board: its flash, its kernel log, the main thread
// with the board's stack, and the firmware's main().
#pragma once

#include <cstddef>

struct sim_board_options_t {
    const char *flash_path = nullptr;
    const char *kernel_log_path = nullptr;
    bool virtual_clock = false;
    size_t ram_bytes = 0;  // 0: the board's free RAM
    bool worn_flash = false;  // every program and erase fails
    // Called when the board stops (power off, power cut) or restarts; the
    // runner gives its terminal back here.
    void (*on_stop)() = nullptr;
};

// Boots the board and runs the firmware until the board is powered off
// (SIGINT, SIGTERM) or the firmware's main returns. A warm reboot starts the
// process again with argv; SIGHUP asks for one from outside. Returns the exit
// status.
int sim_board_run(const sim_board_options_t &options, char **argv);

// The firmware's main(), renamed in this process.
int zephyr_app_main();

// Options of `velmora run`: the board's default memory sizes, changeable for tests.
#pragma once

#include <cstddef>

struct velmora_run_options_t {
    size_t heap_start = 8192;   // first area of the collected heap
    size_t pystack = 2048;      // Python stack
    size_t port_heap = 479328;  // the board's free RAM, from which the heap grows
    const char *file = nullptr;
    const char *flash = nullptr;   // flash image file: the drive is mounted at "/"
    const char *cut_power = nullptr;  // "program:N" or "erase:N": power fails there
    bool flash_stats = false;      // erase and program counts on stderr at the end
    const char *control = nullptr;       // "unix:PATH": the board's control channel
    const char *board_config = nullptr;  // control requests applied before the program starts
    const char *board = nullptr;         // the board id (default: the Pico 2)
    bool virtual_clock = false;          // time passes only while every thread waits
    bool flash_trace = false;      // each program and erase on stderr as it happens
};

bool velmora_parse_run_options(int argc, char **argv, velmora_run_options_t *opts);

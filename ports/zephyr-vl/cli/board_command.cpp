// `velmora board`: boots the simulated board. Its flash lives in a file that
// keeps the drive between runs; its kernel log goes to a file beside it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/zephyr/sim/board_sim.h"

namespace {

// The default flash file sits beside the binary, in its build directory.
std::string default_flash_path() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return "board-flash.bin";
    }
    exe[n] = '\0';
    std::string dir(exe);
    size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/board-flash.bin";
}

}  // namespace

int velmora_board_command(int argc, char **argv, char **full_argv) {
    static std::string flash;
    static std::string log;
    sim_board_options_t options;
    const char *control = nullptr;
    const char *config = nullptr;
    const char *board = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--flash") == 0 && has_value) {
            flash = argv[++i];
        } else if (std::strcmp(a, "--kernel-log") == 0 && has_value) {
            log = argv[++i];
        } else if (std::strcmp(a, "--control") == 0 && has_value) {
            control = argv[++i];
        } else if (std::strcmp(a, "--board-config") == 0 && has_value) {
            config = argv[++i];
        } else if (std::strcmp(a, "--board") == 0 && has_value) {
            board = argv[++i];
        } else if (std::strcmp(a, "--virtual-clock") == 0) {
            options.virtual_clock = true;
        } else if (std::strcmp(a, "--ram") == 0 && has_value) {
            char *end;
            unsigned long v = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || v == 0) {
                std::fprintf(stderr, "velmora board: bad size %s for --ram\n", argv[i]);
                return 2;
            }
            options.ram_bytes = v;
        } else {
            std::fprintf(stderr, "velmora board: unknown or incomplete option %s\n", a);
            return 2;
        }
    }
    if (flash.empty()) {
        flash = default_flash_path();
    }
    if (log.empty()) {
        log = flash + ".log";
    }
    if (!velmora_board_setup(board, control, config, "velmora board")) {
        return 2;
    }
    options.flash_path = flash.c_str();
    options.kernel_log_path = log.c_str();
    return sim_board_run(options, full_argv);
}

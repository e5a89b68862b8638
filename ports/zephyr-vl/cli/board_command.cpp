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
#include "ports/zephyr-vl/zephyr/sim/usb_host_sim.h"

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
    sim_usb_host_options_t usb;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--flash") == 0 && has_value) {
            flash = argv[++i];
        } else if (std::strcmp(a, "--kernel-log") == 0 && has_value) {
            log = argv[++i];
        } else if (std::strcmp(a, "--console") == 0 && has_value) {
            const char *kind = argv[++i];
            if (std::strcmp(kind, "pty") != 0 && std::strcmp(kind, "terminal") != 0) {
                std::fprintf(stderr, "velmora board: --console is terminal or pty, not %s\n", kind);
                return 2;
            }
            usb.console_on_pty = std::strcmp(kind, "pty") == 0;
        } else if (std::strcmp(a, "--console-path-file") == 0 && has_value) {
            usb.console_path_file = argv[++i];
        } else if (std::strcmp(a, "--data-path-file") == 0 && has_value) {
            usb.data_path_file = argv[++i];
        } else if (std::strcmp(a, "--drive") == 0 && has_value) {
            usb.drive = argv[++i];
            std::string error;
            if (!sim_usb_drive_spec_valid(usb.drive, &error)) {
                std::fprintf(stderr, "velmora board: %s\n", error.c_str());
                return 2;
            }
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
    options.flash_path = flash.c_str();
    options.kernel_log_path = log.c_str();
    sim_usb_host_configure(usb);
    return sim_board_run(options, full_argv);
}

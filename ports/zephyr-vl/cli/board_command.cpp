// `velmora board`: boots the simulated board. Its flash lives in a file that
// keeps the drive between runs; its kernel log goes to a file beside it.
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/host/console_host.h"
#include "ports/zephyr-vl/host/disk_hook_host.h"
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

// The console on this terminal: raw while the board runs (every key, CTRL-C
// included, reaches the firmware as over its serial channel), given back when
// it stops; CTRL-] powers the board off.
constexpr unsigned char ESCAPE_KEY = 0x1d;
termios saved_termios;
bool terminal_raw = false;

void restore_terminal() {
    if (terminal_raw) {
        tcsetattr(0, TCSAFLUSH, &saved_termios);
        terminal_raw = false;
    }
}

void raw_terminal() {
    if (!isatty(0) || tcgetattr(0, &saved_termios) != 0) {
        return;
    }
    termios raw = saved_termios;
    cfmakeraw(&raw);
    terminal_raw = tcsetattr(0, TCSANOW, &raw) == 0;
}

void power_off_from_terminal() { kill(getpid(), SIGTERM); }

}  // namespace

int velmora_board_command(int argc, char **argv, char **full_argv) {
    static std::string flash;
    static std::string log;
    const char *disk_hook = nullptr;
    bool worn_flash = false;
    sim_board_options_t options;
    const char *control = nullptr;
    const char *config = nullptr;
    const char *board = nullptr;
    sim_usb_host_options_t usb;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_value = i + 1 < argc;
        if (std::strcmp(a, "--flash") == 0 && has_value) {
            flash = argv[++i];
        } else if (std::strcmp(a, "--kernel-log") == 0 && has_value) {
            log = argv[++i];
        } else if (std::strcmp(a, "--worn-flash") == 0) {
            worn_flash = true;
        } else if (std::strcmp(a, "--disk-hook") == 0 && has_value) {
            disk_hook = argv[++i];
        } else if (std::strcmp(a, "--control") == 0 && has_value) {
            control = argv[++i];
        } else if (std::strcmp(a, "--board-config") == 0 && has_value) {
            config = argv[++i];
        } else if (std::strcmp(a, "--board") == 0 && has_value) {
            board = argv[++i];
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
    if (!velmora_board_setup(board, control, config, "velmora board")) {
        return 2;
    }
    std::string error;
    if (disk_hook != nullptr && !disk_hook_start(disk_hook, &error)) {
        std::fprintf(stderr, "velmora board: %s\n", error.c_str());
        return 2;
    }
    // The console channel is the process's standard input and output, with
    // the board's bytes unchanged; like the board's USB channel it exists
    // only once the firmware starts it, after boot.py.
    console_host_set_plain_line_ends(false);
    console_host_set_attached(false);
    raw_terminal();
    if (terminal_raw) {
        console_host_set_escape(ESCAPE_KEY, power_off_from_terminal);
        sim_cdc_host_set_escape(ESCAPE_KEY, power_off_from_terminal);
    }
    options.on_stop = restore_terminal;
    options.worn_flash = worn_flash;
    options.flash_path = flash.c_str();
    options.kernel_log_path = log.c_str();
    sim_usb_host_configure(usb);
    return sim_board_run(options, full_argv);
}

// `velmora run FILE.py`: one file in a fresh interpreter with the board's sizes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/run_options.h"
#include "ports/zephyr-vl/supervisor/port_heap.h"
#include "ports/zephyr-vl/zephyr/sim/kernel_sim.h"
#include "ports/zephyr-vl/zephyr/sim/nor_flash_sim.h"
#include "py/reader.h"
#include "py/olconfig.h"
#include "py/runtime.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/filesystem.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/vm_lifecycle.h"

#include <string>
#include <unistd.h>

// The sizes the options accept: the heap's first area needs room for its
// tables and a few blocks, and the simulated RAM stays far below what a
// 32-bit address space can place without wrapping.
constexpr size_t SIZE_OPTION_MIN = 256;
constexpr size_t SIZE_OPTION_MAX = 64 * 1024 * 1024;

bool velmora_parse_run_options(int argc, char **argv, velmora_run_options_t *opts) {
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        size_t *target = nullptr;
        if (std::strcmp(a, "--heap-start") == 0) {
            target = &opts->heap_start;
        } else if (std::strcmp(a, "--pystack") == 0) {
            target = &opts->pystack;
        } else if (std::strcmp(a, "--port-heap") == 0) {
            target = &opts->port_heap;
        } else if (std::strcmp(a, "--flash") == 0 || std::strcmp(a, "--cut-power-at") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velmora run: %s needs a value\n", a);
                return false;
            }
            (a[2] == 'f' ? opts->flash : opts->cut_power) = argv[++i];
            continue;
        } else if (std::strcmp(a, "--flash-stats") == 0) {
            opts->flash_stats = true;
            continue;
        } else if (std::strcmp(a, "--virtual-clock") == 0) {
            opts->virtual_clock = true;
            continue;
        } else if (std::strcmp(a, "--control") == 0 || std::strcmp(a, "--board-config") == 0 ||
                   std::strcmp(a, "--board") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velmora run: %s needs a value\n", a);
                return false;
            }
            const char *v = argv[++i];
            (std::strcmp(a, "--control") == 0 ? opts->control
             : std::strcmp(a, "--board") == 0 ? opts->board
                                              : opts->board_config) = v;
            continue;
        } else if (std::strcmp(a, "--flash-trace") == 0) {
            opts->flash_trace = true;
            continue;
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "velmora run: unknown option %s\n", a);
            return false;
        } else if (opts->file == nullptr) {
            opts->file = a;
            continue;
        } else {
            std::fprintf(stderr, "velmora run: more than one file given\n");
            return false;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "velmora run: %s needs a size in bytes\n", a);
            return false;
        }
        char *end;
        errno = 0;
        unsigned long long v = std::strtoull(argv[++i], &end, 10);
        if (*end != '\0' || end == argv[i] || argv[i][0] == '-' || errno == ERANGE) {
            std::fprintf(stderr, "velmora run: bad size %s for %s\n", argv[i], a);
            return false;
        }
        if (v < SIZE_OPTION_MIN || v > SIZE_OPTION_MAX) {
            std::fprintf(stderr, "velmora run: %s must be between %zu and %zu bytes\n", a, SIZE_OPTION_MIN,
                         SIZE_OPTION_MAX);
            return false;
        }
        *target = static_cast<size_t>(v);
    }
    if (opts->file == nullptr) {
        std::fprintf(stderr, "velmora run: no file given\n");
        return false;
    }
    return true;
}

// SIGINT stands in for the console's interrupt character: it makes
// KeyboardInterrupt pending, and the interpreter raises it at its next polling
// point.
static void on_sigint(int) { ol_sched_keyboard_interrupt(); }

// The sanitizer build's frames carry red zones several times their size, so
// it gets a proportionally larger budget to reach the board's depths.
constexpr size_t STACK_SCALE = VELMORA_SANITIZE ? 4 : 1;

// Without a drive, modules are found beside the working folder only.
static const char *const host_sys_path[] = {""};

// A power cut ends the run at once, as it ends the board; what the program
// printed so far is kept.
static void on_power_cut() {
    std::fflush(stdout);
    _exit(99);
}

static void print_flash_op(sim_flash_op_t op, uint32_t offset, uint32_t len) {
    std::fprintf(stderr, "flash: %s 0x%06x %u\n", op == SIM_FLASH_PROGRAM ? "program" : "erase", offset, len);
}

// "program:N" or "erase:N".
static bool arm_power_cut(const char *spec) {
    sim_flash_op_t op;
    const char *n;
    if (std::strncmp(spec, "program:", 8) == 0) {
        op = SIM_FLASH_PROGRAM, n = spec + 8;
    } else if (std::strncmp(spec, "erase:", 6) == 0) {
        op = SIM_FLASH_ERASE, n = spec + 6;
    } else {
        return false;
    }
    char *end;
    unsigned long v = std::strtoul(n, &end, 10);
    if (*end != '\0' || v == 0 || *n == '-') {
        return false;
    }
    sim_flash_set_power_cut_handler(on_power_cut);
    sim_flash_cut_power_at(op, static_cast<uint32_t>(v));
    return true;
}

int velmora_run_command(int argc, char **argv) {
    velmora_run_options_t opts;
    if (!velmora_parse_run_options(argc, argv, &opts)) {
        return 2;
    }
    if (!port_heap_set_size(opts.port_heap)) {
        std::fprintf(stderr, "velmora run: bad port heap size %zu\n", opts.port_heap);
        return 2;
    }
    port_heap_init();
    if (!velmora_board_setup(opts.board, opts.control, opts.board_config, "velmora run")) {
        return 2;
    }
    // The board's kernel runs beside the program: its clock, timers and
    // interrupt context, as on the board.
    sim_kernel_options_t kernel_options;
    kernel_options.virtual_clock = opts.virtual_clock;
    sim_kernel_start(kernel_options);
    serial_early_init();
    serial_init();
    supervisor_vm_config_t config;
    config.pystack_size = opts.pystack;
    config.heap_start_size = opts.heap_start;
    config.stack_top = __builtin_frame_address(0);
    config.stack_limit = SUPERVISOR_STACK_LIMIT_DEFAULT * STACK_SCALE;
    // With a drive, the board's sys.path ("", "/", "/lib").
    config.sys_path = opts.flash != nullptr ? nullptr : host_sys_path;
    config.sys_path_len = opts.flash != nullptr ? 0 : 1;
    supervisor_vm_t vm;
    if (!supervisor_vm_start(&vm, &config)) {
        std::fprintf(stderr, "velmora run: the port heap cannot hold the Python stack and the first heap area\n");
        return 2;
    }
    std::signal(SIGINT, on_sigint);
    // Each line goes out when it is complete, as on the board's console, so
    // whoever reads the output through a pipe sees it while the program runs.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (opts.flash != nullptr) {
        std::string error;
        if (!sim_flash_attach_file(opts.flash, &error)) {
            std::fprintf(stderr, "velmora run: %s\n", error.c_str());
            return 2;
        }
        // The program file stays the host's; everything else is on the drive.
        ol_reader_host_file = opts.file;
        if (!filesystem_init(true, false)) {
            std::fprintf(stderr, "velmora run: the drive in %s can neither be mounted nor created\n", opts.flash);
            return 2;
        }
        if (opts.cut_power != nullptr && !arm_power_cut(opts.cut_power)) {
            std::fprintf(stderr, "velmora run: bad power cut %s (program:N or erase:N)\n", opts.cut_power);
            return 2;
        }
        sim_flash_reset_counters();
        if (opts.flash_trace) {
            sim_flash_set_trace(print_flash_op);
        }
    }

    int result = pyexec_file(opts.file, nullptr);
    if (opts.flash != nullptr) {
        filesystem_flush();
        if (opts.flash_stats) {
            sim_flash_counters_t c = sim_flash_counters();
            std::fprintf(stderr, "flash: %u page erases, %u programs, %llu bytes programmed\n", c.page_erases,
                         c.program_calls, static_cast<unsigned long long>(c.programmed_bytes));
        }
    }
    std::fflush(stdout);

    std::signal(SIGINT, SIG_DFL);
    supervisor_vm_stop(&vm);
    sim_kernel_stop();
    if (result & EXEC_RESULT_EXIT) {
        return result & 0xff;
    }
    return result;
}

// The simulated board's power-on: flash and kernel log attached, signals
// taken by one host thread, the kernel started on a main thread with the
// board's 24288-byte stack, and main() run on it. A warm reboot re-executes
// the process: RAM starts afresh, the flash file stays.
#include "sim/board_sim.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "sim/kernel_sim.h"
#include "sim/libc_heap_sim.h"
#include "sim/nor_flash_sim.h"
#include "sim/usb_host_sim.h"

namespace {

constexpr size_t BOARD_MAIN_STACK = 24288;
// The sanitizer's frames carry red zones several times their size.
#if VELMORA_SANITIZE
constexpr size_t STACK_SCALE = 4;
#else
constexpr size_t STACK_SCALE = 1;
#endif

char **board_argv;
sim_board_options_t board_options;
volatile int exit_status;

void power_off_flash() {
    sim_usb_host_power_off();
    if (board_options.on_stop != nullptr) {
        board_options.on_stop();
    }
    sim_flash_detach();
    sim_printk_close();
}

[[noreturn]] void reexec(int) {
    power_off_flash();
    const char *count = std::getenv("VELMORA_BOARD_BOOT");
    std::string next = std::to_string((count != nullptr ? std::atoi(count) : 1) + 1);
    setenv("VELMORA_BOARD_BOOT", next.c_str(), 1);
    // Signals blocked here would stay blocked across the exec.
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    execv("/proc/self/exe", board_argv);
    std::perror("velmora board: cannot restart");
    std::_Exit(1);
}

// A power cut the flash's fault injection asked for ends the board at once.
void on_power_cut() {
    power_off_flash();
    std::_Exit(3);
}

struct main_thread_args_t {
    uintptr_t stack_start;
    size_t stack_size;
};

void *board_main(void *arg) {
    auto *a = static_cast<main_thread_args_t *>(arg);
    // Above this frame lie the thread's start and its thread-local data.
    uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    size_t delta = (a->stack_start + a->stack_size - frame + 255) & ~size_t{255};
    sim_kernel_options_t options;
    options.virtual_clock = board_options.virtual_clock;
    sim_kernel_start(options, a->stack_start, a->stack_size, delta);
    exit_status = zephyr_app_main();
    printk("main() returned %d\n", exit_status);
    kill(getpid(), SIGTERM);
    return nullptr;
}

}  // namespace

int sim_board_run(const sim_board_options_t &options, char **argv) {
    board_argv = argv;
    board_options = options;
    if (options.ram_bytes != 0 && !sim_libc_heap_set_size(options.ram_bytes)) {
        std::fprintf(stderr, "velmora board: bad RAM size %zu\n", options.ram_bytes);
        return 2;
    }
    std::string error;
    if (!sim_flash_attach_file(options.flash_path, &error)) {
        std::fprintf(stderr, "velmora board: %s\n", error.c_str());
        return 2;
    }
    if (options.worn_flash) {
        sim_flash_fail_all(SIM_FLASH_PROGRAM);
        sim_flash_fail_all(SIM_FLASH_ERASE);
    }
    if (!sim_printk_open(options.kernel_log_path)) {
        std::fprintf(stderr, "velmora board: cannot open the kernel log %s: %s\n", options.kernel_log_path,
                     std::strerror(errno));
        return 2;
    }
    sim_flash_set_power_cut_handler(on_power_cut);
    sim_set_reboot_handler(reexec);
    const char *boot = std::getenv("VELMORA_BOARD_BOOT");
    printk("*** Booting the board (boot %s) ***\n", boot != nullptr ? boot : "1");

    // Every thread made from here on leaves these signals to this one.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    static main_thread_args_t args;
    args.stack_size = BOARD_MAIN_STACK * STACK_SCALE;
    void *stack = std::aligned_alloc(64, args.stack_size);
    args.stack_start = reinterpret_cast<uintptr_t>(stack);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, args.stack_size);
    pthread_t main_thread;
    if (pthread_create(&main_thread, &attr, board_main, &args) != 0) {
        std::fprintf(stderr, "velmora board: cannot start the main thread\n");
        return 2;
    }
    pthread_attr_destroy(&attr);
    for (;;) {
        int sig = 0;
        sigwait(&signals, &sig);
        if (sig == SIGHUP) {
            printk("Reset requested from outside\n");
            sys_reboot(SYS_REBOOT_WARM);
        }
        // Power off: what is in the flash file stays.
        printk("Powered off\n");
        power_off_flash();
        std::_Exit(sig == SIGTERM ? exit_status : 130);
    }
}

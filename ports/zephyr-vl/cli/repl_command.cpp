// `velmora repl`: the prompt on the process's terminal or pipe, each visit in a
// fresh interpreter as on the board: "repl.py" runs first if it exists, then
// the friendly or raw prompt; CTRL-D or SystemExit soft-reboots. It ends when
// standard input ends. The supervisor's main loop does the same on the board.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/run_options.h"
#include "ports/zephyr-vl/host/console_host.h"
#include "ports/zephyr-vl/supervisor/port_heap.h"
#include "py/olconfig.h"
#include "py/olhal.h"
#include "py/print.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/vm_lifecycle.h"

namespace {

// The sanitizer build's frames are larger: it gets a larger stack budget.
constexpr size_t STACK_SCALE = VELMORA_SANITIZE ? 4 : 1;

termios saved_termios;
bool termios_saved = false;

void restore_terminal() {
    if (termios_saved) {
        tcsetattr(0, TCSAFLUSH, &saved_termios);
    }
}

// Keys reach the prompt byte by byte, CTRL-C included, and the prompt's CR LF
// reach the terminal unchanged.
void raw_terminal() {
    if (!isatty(0) || tcgetattr(0, &saved_termios) != 0) {
        return;
    }
    termios raw = saved_termios;
    cfmakeraw(&raw);
    if (tcsetattr(0, TCSANOW, &raw) == 0) {
        termios_saved = true;
        std::atexit(restore_terminal);
    }
}

// Over a pipe or before the terminal is raw, CTRL-C arrives as SIGINT: it
// makes KeyboardInterrupt pending as the console's interrupt character does.
void on_sigint(int) { ol_sched_keyboard_interrupt(); }

bool is_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// One visit to the prompt in a fresh interpreter; returns the prompt's result.
int one_prompt(const velmora_run_options_t &opts) {
    static const char *const host_sys_path[] = {""};
    supervisor_vm_config_t config;
    config.pystack_size = opts.pystack;
    config.heap_start_size = opts.heap_start;
    config.stack_top = __builtin_frame_address(0);
    config.stack_limit = SUPERVISOR_STACK_LIMIT_DEFAULT * STACK_SCALE;
    config.sys_path = host_sys_path;
    config.sys_path_len = 1;
    supervisor_vm_t vm;
    if (!supervisor_vm_start(&vm, &config)) {
        std::fprintf(stderr, "velmora repl: the port heap cannot hold the Python stack and the first heap area\n");
        std::exit(2);
    }
    readline_init0();
    if (is_file("repl.py")) {
        ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("%s output:\r\n"), "repl.py");
        pyexec_file("repl.py", nullptr);
    }
    int result = pyexec_mode_kind == PYEXEC_MODE_RAW_REPL ? pyexec_raw_repl() : pyexec_friendly_repl();
    supervisor_vm_stop(&vm);
    return result;
}

}  // namespace

int velmora_repl_command(int argc, char **argv) {
    velmora_run_options_t opts;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--raw") == 0) {
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
        } else {
            std::fprintf(stderr, "velmora repl: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (!port_heap_set_size(opts.port_heap)) {
        return 2;
    }
    port_heap_init();
    std::signal(SIGINT, on_sigint);
    raw_terminal();
    console_host_set_plain_line_ends(false);
    serial_early_init();
    serial_init();
    for (;;) {
        int result = one_prompt(opts);
        if (console_host_input_ended()) {
            break;
        }
        if (result & EXEC_RESULT_EXIT) {
            ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("soft reboot\r\n"));
        }
    }
    return 0;
}

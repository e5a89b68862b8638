// `velmora run FILE.py`: one file in a fresh interpreter with the board's sizes.
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/run_options.h"
#include "ports/zephyr-vl/supervisor/port_heap.h"
#include "py/gc.h"
#include "py/olconfig.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "shared/runtime/pyexec.h"
#include "supervisor/port_heap.h"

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
        unsigned long v = std::strtoul(argv[++i], &end, 10);
        if (*end != '\0' || v == 0) {
            std::fprintf(stderr, "velmora run: bad size %s for %s\n", argv[i], a);
            return false;
        }
        *target = v;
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

// The board's main thread has a 24288-byte stack; the interpreter may use it up
// to 1024 bytes short of its end.
constexpr size_t BOARD_MAIN_STACK = 24288;
constexpr size_t STACK_RESERVE = 1024;
// The sanitizer build's frames carry red zones several times their size, so
// it gets a proportionally larger budget to reach the board's depths.
constexpr size_t STACK_SCALE = VELMORA_SANITIZE ? 4 : 1;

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
    void *pystack = port_malloc(opts.pystack, false);
    void *heap = port_malloc(opts.heap_start, false);
    if (pystack == nullptr || heap == nullptr) {
        std::fprintf(stderr, "velmora run: the port heap cannot hold the Python stack and the first heap area\n");
        return 2;
    }
    ol_stack_ctrl_init();
    ol_stack_set_limit((BOARD_MAIN_STACK - STACK_RESERVE) * STACK_SCALE);
    ol_pystack_init(pystack, static_cast<byte *>(pystack) + opts.pystack);
    gc_init(heap, static_cast<byte *>(heap) + opts.heap_start);
    ol_init();
    std::signal(SIGINT, on_sigint);

    int result = pyexec_file(opts.file);
    std::fflush(stdout);

    std::signal(SIGINT, SIG_DFL);
    ol_deinit();
    gc_deinit();
    port_free(heap);
    port_free(pystack);
    if (result & EXEC_RESULT_EXIT) {
        return result & 0xff;
    }
    return result;
}

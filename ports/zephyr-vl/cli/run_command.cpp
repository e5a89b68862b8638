// `velmora run FILE.py`: one file in a fresh interpreter with the board's sizes.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/run_options.h"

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

int velmora_run_command(int argc, char **argv) {
    velmora_run_options_t opts;
    if (!velmora_parse_run_options(argc, argv, &opts)) {
        return 2;
    }
    // The compiler and interpreter are not part of this build yet.
    std::fprintf(stderr, "velmora run: this build cannot run code yet (%s)\n", opts.file);
    return 2;
}

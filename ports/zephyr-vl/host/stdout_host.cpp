// Console output of the host runner: program output goes to the process's
// stdout with LF line ends, since this is a host tool and not the board's
// console. The firmware writes CR LF where the console needs it (tracebacks,
// the prompt); here each CR LF becomes LF. A CR at the end of one write is held
// back until the next write shows whether an LF follows.
#include <cstdio>
#include <cstdlib>

static bool held_cr;

static void flush_held_cr() {
    if (held_cr) {
        std::fputc('\r', stdout);
        held_cr = false;
    }
}

void ol_hal_stdout_tx_strn_cooked(const char *str, size_t len) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(flush_held_cr);
    }
    size_t start = 0;
    if (held_cr && len > 0) {
        held_cr = false;
        if (str[0] != '\n') {
            std::fputc('\r', stdout);
        }
    }
    for (size_t i = 0; i < len; i++) {
        if (str[i] != '\r') {
            continue;
        }
        std::fwrite(str + start, 1, i - start, stdout);
        if (i + 1 == len) {
            held_cr = true;
        } else if (str[i + 1] != '\n') {
            std::fputc('\r', stdout);
        }
        start = i + 1;
    }
    std::fwrite(str + start, 1, len - start, stdout);
}

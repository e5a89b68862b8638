// The host ends of the USB serial channels: the console on the terminal the
// board runs in, or each channel on a pseudo-terminal of its own, where a
// terminal program connects as to the board's port. A reader thread feeds the
// channel's UART (its receive interrupt runs for the bytes); the UART's sink
// writes to the terminal. On a pseudo-terminal DTR follows whether a program
// holds it open; output meanwhile is dropped, as the board's port does.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <zephyr/sys/printk.h>

#include "sim/uart_sim.h"
#include "sim/usb_host_sim.h"

namespace {

struct cdc_end_t {
    unsigned uart = 0;
    int in_fd = -1;
    int out_fd = -1;
    bool pty = false;
    std::atomic<bool> holder{false};
};

constinit cdc_end_t ends[SIM_UART_COUNT];
constinit sim_usb_host_options_t host_options;
termios saved_terminal;
bool terminal_saved;
std::atomic<int> escape_char{-1};
void (*escape_fn)();
std::atomic<bool> console_ended{false};
void (*console_end_fn)();

void write_all(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void sink(void *ctx, uint8_t byte) {
    cdc_end_t *end = static_cast<cdc_end_t *>(ctx);
    if (end->pty && !end->holder.load()) {
        return;
    }
    write_all(end->out_fd, &byte, 1);
}

// Hands bytes to the channel, waiting while its FIFO is full: the USB host
// holds back what the device has no room for.
void feed_all(unsigned uart, const uint8_t *p, size_t n) {
    while (n > 0) {
        size_t took = sim_uart_feed(uart, p, n);
        p += took;
        n -= took;
        if (n > 0) {
            usleep(500);
        }
    }
}

void *reader(void *arg) {
    cdc_end_t *end = static_cast<cdc_end_t *>(arg);
    uint8_t buf[256];
    for (;;) {
        pollfd pfd{end->in_fd, POLLIN, 0};
        int r = poll(&pfd, 1, end->pty ? 20 : -1);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (end->pty) {
            // No program holds the terminal: the master sees a hang-up.
            bool holder = (pfd.revents & POLLHUP) == 0;
            if (holder != end->holder.load()) {
                end->holder.store(holder);
                sim_uart_set_dtr(end->uart, holder);
            }
            if (!holder) {
                usleep(20000);
                continue;
            }
        }
        if (r <= 0 || (pfd.revents & POLLIN) == 0) {
            if (!end->pty && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                break;
            }
            continue;
        }
        ssize_t n = read(end->in_fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO)) {
            continue;
        }
        if (n <= 0) {
            break;  // the terminal's input ended
        }
        size_t start = 0;
        if (!end->pty) {
            for (size_t i = 0; i < static_cast<size_t>(n); i++) {
                if (buf[i] == escape_char.load() && escape_fn != nullptr) {
                    feed_all(end->uart, buf + start, i - start);
                    start = i + 1;
                    escape_fn();
                }
            }
        }
        feed_all(end->uart, buf + start, static_cast<size_t>(n) - start);
    }
    if (!end->pty) {
        // Ended only once the board has taken every byte sent before the end.
        while (sim_uart_rx_pending(end->uart) != 0) {
            usleep(1000);
        }
        usleep(2000);
        console_ended.store(true);
        if (console_end_fn != nullptr) {
            console_end_fn();
        }
    }
    return nullptr;
}

bool open_pty(cdc_end_t *end, const char *name, const char *path_file) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        printk("usbd: no pseudo-terminal for \"%s\": %s\n", name, std::strerror(errno));
        return false;
    }
    const char *path = ptsname(master);
    // Raw once, here: a client that opens it later finds no echo and no line
    // discipline, as on the board's port.
    int slave = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        termios t;
        if (tcgetattr(slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
        close(slave);
    }
    end->in_fd = end->out_fd = master;
    end->pty = true;
    std::fprintf(stderr, "%s on %s\n", name, path);
    printk("usbd: \"%s\" on %s\n", name, path);
    if (path_file != nullptr) {
        std::string tmp = std::string(path_file) + ".tmp";
        FILE *f = std::fopen(tmp.c_str(), "w");
        if (f != nullptr) {
            std::fprintf(f, "%s\n", path);
            std::fclose(f);
            std::rename(tmp.c_str(), path_file);
        }
    }
    return true;
}

}  // namespace

void sim_usb_host_configure(const sim_usb_host_options_t &options) { host_options = options; }
const sim_usb_host_options_t &sim_usb_host_options() { return host_options; }

void sim_usb_host_power_off() {
    if (terminal_saved) {
        tcsetattr(0, TCSANOW, &saved_terminal);
        terminal_saved = false;
    }
}

void sim_cdc_host_start(unsigned uart_index, const char *interface_name) {
    if (uart_index >= SIM_UART_COUNT || ends[uart_index].in_fd >= 0) {
        return;
    }
    cdc_end_t *end = &ends[uart_index];
    end->uart = uart_index;
    bool console = uart_index == 1;
    if (console && !host_options.console_on_pty) {
        end->in_fd = 0;
        end->out_fd = 1;
        // A terminal passes every key to the board, CTRL-C included.
        if (isatty(0) && tcgetattr(0, &saved_terminal) == 0) {
            terminal_saved = true;
            termios t = saved_terminal;
            cfmakeraw(&t);
            tcsetattr(0, TCSANOW, &t);
        }
        sim_uart_set_dtr(uart_index, true);
    } else {
        const char *path_file = console ? host_options.console_path_file : host_options.data_path_file;
        sim_uart_set_dtr(uart_index, false);
        if (!open_pty(end, interface_name, path_file)) {
            return;
        }
    }
    sim_uart_set_sink(uart_index, sink, end);
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&t, &attr, reader, end);
    pthread_attr_destroy(&attr);
}

void sim_cdc_host_set_escape(unsigned char c, void (*fn)()) {
    escape_fn = fn;
    escape_char.store(c);
}

bool sim_cdc_host_console_input_ended() { return console_ended.load(); }

void sim_cdc_host_on_console_input_end(void (*fn)()) { console_end_fn = fn; }

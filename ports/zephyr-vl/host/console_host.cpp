// The host's console channel over standard input and output. A receive thread
// plays the board's receive interrupt: it queues bytes (blocking when the
// queue is full, as the USB channel holds the host back), drops the queue and
// schedules KeyboardInterrupt when the interrupt character arrives, and wakes
// the main task.
#include "ports/zephyr-vl/host/console_host.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "py/olhal.h"
#include "py/runtime.h"
#include "supervisor/shared/serial.h"

void port_wake_main_task();

namespace {

constexpr size_t QUEUE_SIZE = 4096;

struct rx_queue_t {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t space = PTHREAD_COND_INITIALIZER;
    unsigned char buf[QUEUE_SIZE] = {};
    size_t head = 0;  // next byte to read
    size_t count = 0;
    bool ended = false;
    bool started = false;
};

constinit rx_queue_t rxq;
bool plain_line_ends = true;
// The host channel exists from the start, so host tools and tests that never
// start the console still see its output. (On the board the USB console
// channel exists only once port_serial_init has taken it.)
bool attached = true;
bool held_cr = false;
void (*output_tap)(const char *, unsigned);
bool end_held = false;
int escape_char = -1;
void (*escape_fn)() = nullptr;

void *receive_thread(void *) {
    unsigned char chunk[512];
    for (;;) {
        ssize_t n = read(0, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        pthread_mutex_lock(&rxq.lock);
        if (n <= 0) {
            rxq.ended = true;
            pthread_mutex_unlock(&rxq.lock);
            port_wake_main_task();
            return nullptr;
        }
        for (ssize_t i = 0; i < n; i++) {
            if (chunk[i] == escape_char && escape_fn != nullptr) {
                pthread_mutex_unlock(&rxq.lock);
                escape_fn();
                pthread_mutex_lock(&rxq.lock);
                continue;
            }
            if (chunk[i] == ol_interrupt_char) {
                rxq.count = 0;
                ol_sched_keyboard_interrupt();
                continue;
            }
            while (rxq.count == QUEUE_SIZE) {
                pthread_mutex_unlock(&rxq.lock);
                port_wake_main_task();
                pthread_mutex_lock(&rxq.lock);
                if (rxq.count == QUEUE_SIZE) {
                    pthread_cond_wait(&rxq.space, &rxq.lock);
                }
            }
            rxq.buf[(rxq.head + rxq.count) % QUEUE_SIZE] = chunk[i];
            rxq.count++;
        }
        pthread_mutex_unlock(&rxq.lock);
        port_wake_main_task();
    }
}

void start_receiving() {
    pthread_mutex_lock(&rxq.lock);
    bool start = !rxq.started;
    rxq.started = true;
    pthread_mutex_unlock(&rxq.lock);
    if (start) {
        pthread_t t;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_create(&t, &attr, receive_thread, nullptr);
        pthread_attr_destroy(&attr);
    }
}

void write_all(const char *s, size_t n) {
    while (n > 0) {
        ssize_t w = write(1, s, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return;
        }
        s += w;
        n -= w;
    }
}

void flush_held_cr() {
    if (held_cr) {
        std::fputc('\r', stdout);
        held_cr = false;
    }
    std::fflush(stdout);
}

// CR LF → LF, holding a CR at the end of one write until the next shows
// whether an LF follows.
void write_plain(const char *str, size_t len) {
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

}  // namespace

void console_host_set_plain_line_ends(bool plain) { plain_line_ends = plain; }

bool console_host_input_ended() {
    pthread_mutex_lock(&rxq.lock);
    bool ended = rxq.ended && rxq.count == 0;
    pthread_mutex_unlock(&rxq.lock);
    return ended;
}

bool console_host_check_end() {
    pthread_mutex_lock(&rxq.lock);
    bool ended = rxq.ended && rxq.count == 0;
    end_held = !ended;
    pthread_mutex_unlock(&rxq.lock);
    return ended;
}

void console_host_flush() { flush_held_cr(); }

void console_host_set_tap(void (*tap)(const char *, unsigned)) { output_tap = tap; }

void console_host_set_attached(bool on) { attached = on; }

void console_host_set_escape(unsigned char c, void (*fn)()) {
    escape_char = c;
    escape_fn = fn;
}

// Input is read from the first time something asks for it, so a program that
// never reads the console leaves standard input alone.
void console_host_serial_init() { attached = true; }

bool console_host_serial_connected() { return attached; }

bool console_host_serial_enabled() { return attached; }

uint32_t console_host_serial_bytes_available() {
    start_receiving();
    pthread_mutex_lock(&rxq.lock);
    uint32_t n = rxq.count;
    if (n == 0 && rxq.ended && !end_held) {
        n = 1;  // the CTRL-D of a channel that has gone
    }
    pthread_mutex_unlock(&rxq.lock);
    return n;
}

char console_host_serial_read() {
    pthread_mutex_lock(&rxq.lock);
    int c = 0xff;
    if (rxq.count > 0) {
        c = rxq.buf[rxq.head];
        rxq.head = (rxq.head + 1) % QUEUE_SIZE;
        rxq.count--;
        end_held = false;
        pthread_cond_signal(&rxq.space);
    } else if (rxq.ended && !end_held) {
        c = 4;
    }
    pthread_mutex_unlock(&rxq.lock);
    return static_cast<char>(c);
}

uint32_t console_host_serial_write_substring(const char *text, uint32_t length) {
    if (output_tap != nullptr) {
        output_tap(text, length);
    } else if (plain_line_ends) {
        write_plain(text, length);
    } else {
        write_all(text, length);
    }
    return length;
}

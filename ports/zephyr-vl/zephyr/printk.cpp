// The kernel log: each line to the log file, if one is open, and to a bounded
// capture the tests read. Never to the console.
#include <pthread.h>

#include <cstdio>
#include <string>

#include <zephyr/sys/printk.h>

#include "sim/kernel_sim.h"

namespace {
// Formats kernel messages into a fixed buffer, then appends the text to an optional file and to an
// in-memory string, all under one mutex. Opening and closing swap only the file; the capture is
// made by the first message and kept from then on.
pthread_mutex_t log_mutex = PTHREAD_MUTEX_INITIALIZER;
std::FILE *log_file;
std::string *capture;
constexpr size_t CAPTURE_LIMIT = 64 * 1024;
}  // namespace

void vprintk(const char *fmt, va_list ap) {
    char line[512];
    int n = std::vsnprintf(line, sizeof line, fmt, ap);
    if (n < 0) {
        return;
    }
    // vsnprintf returns the length of the full text, so a 600-character message is cut to the 511
    // bytes that fit before the terminator.
    size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    pthread_mutex_lock(&log_mutex);
    if (log_file != nullptr) {
        std::fwrite(line, 1, len, log_file);
        std::fflush(log_file);
    }
    if (capture == nullptr) {
        capture = new std::string;
    }
    if (capture->size() + len > CAPTURE_LIMIT) {
        // Drops just enough of the oldest text: 65500 bytes held plus 100 new ones erase 64.
        capture->erase(0, capture->size() + len - CAPTURE_LIMIT);
    }
    capture->append(line, len);
    pthread_mutex_unlock(&log_mutex);
}

void printk(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vprintk(fmt, ap);
    va_end(ap);
}

bool sim_printk_open(const char *path) {
    // Opened before the swap, so a failure keeps the current log.
    std::FILE *f = std::fopen(path, "a");
    if (f == nullptr) {
        return false;
    }
    pthread_mutex_lock(&log_mutex);
    if (log_file != nullptr) {
        std::fclose(log_file);
    }
    log_file = f;
    pthread_mutex_unlock(&log_mutex);
    return true;
}

void sim_printk_close() {
    pthread_mutex_lock(&log_mutex);
    if (log_file != nullptr) {
        std::fclose(log_file);
        log_file = nullptr;
    }
    pthread_mutex_unlock(&log_mutex);
}

std::string sim_printk_captured() {
    pthread_mutex_lock(&log_mutex);
    // Copied under the lock, so later messages cannot alter the caller's text.
    std::string text = capture != nullptr ? *capture : std::string();
    pthread_mutex_unlock(&log_mutex);
    return text;
}

void sim_printk_clear() {
    pthread_mutex_lock(&log_mutex);
    if (capture != nullptr) {
        capture->clear();
    }
    pthread_mutex_unlock(&log_mutex);
}

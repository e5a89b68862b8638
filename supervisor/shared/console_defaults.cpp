// Defaults for what the console needs from the port layer and the display,
// for builds that lack them: no display terminal, no background work, and an
// idle call that sleeps until port_wake_main_task. The port layer's own
// definitions replace these.
#include <pthread.h>

#include <cstdint>

__attribute__((weak)) bool supervisor_terminal_started() { return false; }
__attribute__((weak)) uint32_t supervisor_terminal_write(const char *, uint32_t) { return 0; }
__attribute__((weak)) void background_callback_run_all() {}

namespace {
pthread_mutex_t wake_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake_cond = PTHREAD_COND_INITIALIZER;
// Set by a wake-up and consumed by the sleep, so a wake-up that comes before
// the sleep is not lost.
bool wake_pending = false;
}  // namespace

__attribute__((weak)) void port_wake_main_task() {
    pthread_mutex_lock(&wake_lock);
    wake_pending = true;
    pthread_cond_signal(&wake_cond);
    pthread_mutex_unlock(&wake_lock);
}

__attribute__((weak)) void port_idle_until_interrupt() {
    pthread_mutex_lock(&wake_lock);
    while (!wake_pending) {
        pthread_cond_wait(&wake_cond, &wake_lock);
    }
    wake_pending = false;
    pthread_mutex_unlock(&wake_lock);
}

// The weak defaults of every obligation of the lower layers that a build may
// leave out (py/port_obligations.h, the console's display terminal and the port
// layer's idle call, and the FAT module's clock and serial).
// They let the host runner and the unit tests link without the layers that own
// the real ones; a strong definition in any layer replaces each at link time,
// since the firmware library is linked whole.
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/port_obligations.h"
#include "shared/fatfs/diskio.h"

// No background work without the queue of the supervisor.
__attribute__((weak)) volatile bool background_callback_pending;
__attribute__((weak)) void background_callback_run_all() { background_callback_pending = false; }

// No console interrupt besides the pending KeyboardInterrupt the interpreter polls.
__attribute__((weak)) bool ol_hal_is_interrupted() { return false; }

// No display terminal: the console is the console channel alone.
__attribute__((weak)) bool supervisor_terminal_started() { return false; }
__attribute__((weak)) uint32_t supervisor_terminal_write(const char *, uint32_t) { return 0; }

// The port layer's idle call sleeps until port_wake_main_task; a wake-up that
// comes before the sleep is kept, so none is lost.
namespace {
pthread_mutex_t wake_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t wake_cond = PTHREAD_COND_INITIALIZER;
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

// No roots besides the interpreter's own state and the machine stack.
__attribute__((weak)) void gc_collect_port_roots() {}
__attribute__((weak)) void gc_collect_background_roots() {}
__attribute__((weak)) void gc_collect_display_roots() {}

__attribute__((weak)) void nlr_jump_fail(ol_obj_t) {
    std::fputs("FATAL: exception raised with no handler\n", stderr);
    std::abort();
}

// Without the supervisor the process cannot restart into safe mode: it names
// the reason's number and stops.
__attribute__((weak)) void reset_into_safe_mode(safe_mode_t reason) {
    std::fprintf(stderr, "FATAL: safe mode %d\n", static_cast<int>(reason));
    std::abort();
}

// 2016-09-01 16:43:34 until the port supplies a clock.
__attribute__((weak)) DWORD get_fattime(void) { return 0x49218571; }

// Mixes the time with a per-call counter so that volumes formatted in a row
// still differ; the board supplies a random serial instead.
__attribute__((weak)) DWORD make_volid(void) {
    static DWORD counter;
    DWORD v = get_fattime() ^ (++counter * 0x9E3779B9u);
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    return v ^ (v >> 12);
}

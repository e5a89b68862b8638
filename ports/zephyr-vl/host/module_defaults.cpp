// Weak stand-ins for what the data modules need from layers still being built:
// the port's raw ticks and the supervisor's millisecond clock and delay (until
// the supervisor's tick code and the operating-system stand-in's uptime
// provide them) and the system's random source (until the os module brings
// it). A strong definition in any layer replaces each at link time.
// Raw ticks count 1/1024 s from the first call, with the 1/32768-s remainder.
#include <time.h>

#include "py/obj.h"
#include "py/runtime.h"
#include "py/state.h"
#include "shared-bindings/os/urandom.h"
#include "shared-module/time/port_clock.h"

namespace {

uint64_t uptime_subticks() {
    static timespec start;
    static bool started = false;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (!started) {
        start = now;
        started = true;
    }
    int64_t ns = (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000000 + (now.tv_nsec - start.tv_nsec);
    return static_cast<uint64_t>(ns) * 32768 / 1000000000;
}

}  // namespace

__attribute__((weak)) uint64_t port_get_raw_ticks(uint8_t *subticks) {
    uint64_t s = uptime_subticks();
    if (subticks != nullptr) {
        *subticks = static_cast<uint8_t>(s % 32);
    }
    return s / 32;
}

__attribute__((weak)) uint64_t supervisor_ticks_ms64() { return port_get_raw_ticks(nullptr) * 1000 / 1024; }

// Waits in steps of at most a millisecond so that background work runs and a
// pending keyboard interrupt ends the wait at the next step.
__attribute__((weak)) void ol_hal_delay_ms(ol_uint_t delay_ms) {
    uint64_t end = uptime_subticks() + static_cast<uint64_t>(delay_ms) * 32768 / 1000;
    for (;;) {
        if (OL_STATE_THREAD(ol_pending_exception) != OL_OBJ_NULL) {
            return;
        }
        if (background_callback_pending) {
            background_callback_run_all();
        }
        uint64_t now = uptime_subticks();
        if (now >= end) {
            return;
        }
        uint64_t ns = (end - now) * 1000000000 / 32768;
        timespec step = {0, static_cast<long>(ns < 1000000 ? ns : 1000000)};
        nanosleep(&step, nullptr);
    }
}

// No random source: the generator then seeds from the clock.
__attribute__((weak)) bool common_hal_os_urandom(uint8_t *, uint32_t) { return false; }

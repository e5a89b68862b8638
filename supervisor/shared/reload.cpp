// Auto-reload state. The trigger tick and the suspension mask are written by
// the USB storage thread as well as the main thread: single aligned words with
// relaxed atomic stores, so the main thread's loop always reads them afresh.
#include "supervisor/shared/reload.h"

#include <atomic>

#include "py/objexcept.h"
#include "py/runtime.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {
std::atomic<uint8_t> _run_reason{RUN_REASON_STARTUP};
std::atomic<bool> autoreload_enabled{false};
std::atomic<uint32_t> autoreload_suspended{0};
// The 32-bit millisecond tick of the last trigger; 0: none pending.
std::atomic<uint32_t> last_autoreload_trigger{0};

// Milliseconds since the last trigger, across a wrap of the 32-bit tick.
uint32_t elapsed_since(uint32_t last, uint32_t now) { return now >= last ? now - last : now + (0xFFFFFFFFu - last); }
}  // namespace

supervisor_run_reason_t supervisor_get_run_reason() {
    return static_cast<supervisor_run_reason_t>(_run_reason.load(std::memory_order_relaxed));
}

void supervisor_set_run_reason(supervisor_run_reason_t reason) { _run_reason.store(reason, std::memory_order_relaxed); }

void reload_initiate(supervisor_run_reason_t run_reason) {
    supervisor_set_run_reason(run_reason);
    ol_obj_t reload = ol_reload_exception();
    // Before the first interpreter starts the record is not made yet.
    if (ol_obj_to_ptr<ol_obj_base_t>(reload)->type != nullptr) {
        ol_obj_exception_clear_traceback(reload);
    }
    __atomic_store_n(reinterpret_cast<volatile uint32_t *>(&OL_STATE_THREAD(ol_pending_exception)),
                     static_cast<uint32_t>(reload), __ATOMIC_SEQ_CST);
    port_wake_main_task();
}

void autoreload_enable() {
    autoreload_enabled.store(true, std::memory_order_relaxed);
    last_autoreload_trigger.store(0, std::memory_order_relaxed);
}

void autoreload_disable() { autoreload_enabled.store(false, std::memory_order_relaxed); }

bool autoreload_is_enabled() { return autoreload_enabled.load(std::memory_order_relaxed); }

void autoreload_suspend(uint32_t suspend_reason) { autoreload_suspended.fetch_or(suspend_reason); }

void autoreload_resume(uint32_t suspend_reason) { autoreload_suspended.fetch_and(~suspend_reason); }

void autoreload_trigger() {
    if (!autoreload_is_enabled() || autoreload_suspended.load(std::memory_order_relaxed) != 0) {
        return;
    }
    uint32_t previous = last_autoreload_trigger.load(std::memory_order_relaxed);
    uint32_t now = supervisor_ticks_ms32();
    last_autoreload_trigger.store(now == 0 ? 1 : now, std::memory_order_relaxed);
    // The first write stops the program; later ones only push the deadline back.
    if (previous == 0) {
        reload_initiate(RUN_REASON_AUTO_RELOAD);
    }
}

bool autoreload_ready() {
    uint32_t last = last_autoreload_trigger.load(std::memory_order_relaxed);
    if (last == 0 || autoreload_suspended.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    return elapsed_since(last, supervisor_ticks_ms32()) > AUTORELOAD_DELAY_MS;
}

uint32_t autoreload_ms_until_ready() {
    uint32_t last = last_autoreload_trigger.load(std::memory_order_relaxed);
    if (last == 0) {
        return 0;
    }
    uint32_t elapsed = elapsed_since(last, supervisor_ticks_ms32());
    return elapsed > AUTORELOAD_DELAY_MS ? 0 : AUTORELOAD_DELAY_MS + 1 - elapsed;
}

bool autoreload_pending() { return last_autoreload_trigger.load(std::memory_order_relaxed) != 0; }

void autoreload_reset() { last_autoreload_trigger.store(0, std::memory_order_relaxed); }

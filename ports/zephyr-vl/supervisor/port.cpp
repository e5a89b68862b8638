// The port layer on the board's kernel: start-up, the time base, the 1 ms
// tick, idling until there is work, the main thread's stack, reset.
#include "supervisor/port.h"

#include <zephyr/kernel.h>
#include <zephyr/sys/reboot.h>

#include "supervisor/shared/tick.h"

namespace {

// Kernel ticks per second and the 1/32768-s subticks of the time base.
constexpr int64_t KERNEL_TICKS_PER_SECOND = 10000;
constexpr int64_t SUBTICKS_PER_SECOND = 32768;
constexpr uint32_t MAIN_NEEDED = 1;

k_timer tick_timer;
k_event main_needed;
k_timepoint_t next_timepoint = {UINT64_MAX};
k_timeout_t next_timeout = K_FOREVER;

void _tick_function(k_timer *) { supervisor_tick(); }

}  // namespace

safe_mode_t port_init() {
    k_thread_priority_set(k_current_get(), 14);
    k_timer_init(&tick_timer, _tick_function, nullptr);
    k_event_init(&main_needed);
    next_timepoint = sys_timepoint_calc(K_FOREVER);
    next_timeout = K_FOREVER;
    return SAFE_MODE_NONE;
}

uint64_t port_get_raw_ticks(uint8_t *subticks) {
    int64_t s = k_uptime_ticks() * SUBTICKS_PER_SECOND / KERNEL_TICKS_PER_SECOND;
    if (subticks != nullptr) {
        *subticks = static_cast<uint8_t>(s % 32);
    }
    return static_cast<uint64_t>(s / 32);
}

void port_enable_tick() { k_timer_start(&tick_timer, K_TICKS(10), K_TICKS(10)); }

void port_disable_tick() { k_timer_stop(&tick_timer); }

void port_interrupt_after_ticks(uint32_t ticks) {
    uint32_t kernel_ticks = ticks * 10000 / 1024;
    k_timepoint_t when = sys_timepoint_calc(K_TICKS(kernel_ticks));
    if (sys_timepoint_cmp(when, next_timepoint) < 0) {
        next_timepoint = when;
        next_timeout = K_TICKS(kernel_ticks);
    }
}

void port_idle_until_interrupt() {
    // The wake-up is cleared after the wait, not before it: one set between
    // the caller's last look for work and this wait must end the wait, or
    // the work it announced would sleep until the deadline (or for ever).
    k_event_wait(&main_needed, ~0u, false, sys_timepoint_timeout(next_timepoint));
    k_event_clear(&main_needed, ~0u);
    next_timepoint = sys_timepoint_calc(K_FOREVER);
    next_timeout = K_FOREVER;
}

void port_wake_main_task() { k_event_set(&main_needed, MAIN_NEEDED); }

void *port_stack_get_limit() { return reinterpret_cast<void *>(k_current_get()->stack_info.start); }

void *port_stack_get_top() {
    const k_thread_stack_info &info = k_current_get()->stack_info;
    return reinterpret_cast<void *>(info.start + info.size - info.delta);
}

void reset_cpu() { sys_reboot(SYS_REBOOT_WARM); }
void reset_port() {}
void reset_port_early() {}
bool port_boot_button_pressed() { return false; }
void port_boot_info() {}
// This port keeps no word across resets.
uint32_t port_get_saved_word() { return 0; }
void port_set_saved_word(uint32_t) {}

void port_background_task() {}
void port_start_background_tick() {}
void port_background_tick() {}
void port_finish_background_tick() {}

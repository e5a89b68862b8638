// The port operations the supervisor is written against: start-up, the time
// base in 1/1024-second ticks, the 1 ms tick, sleeping until an interrupt or a
// wake-up, the main thread's stack bounds, reset, and hooks.
#pragma once

#include <cstdint>

#include "supervisor/shared/safe_mode.h"

safe_mode_t port_init();

// Ticks of 1/1024 s since start; the 1/32768-s remainder (0-31) in subticks
// when asked.
uint64_t port_get_raw_ticks(uint8_t *subticks);
// The 1 ms periodic tick that calls supervisor_tick in interrupt context.
void port_enable_tick();
void port_disable_tick();
// Wakes the next idle after ticks (1/1024 s) at the latest; the earliest of
// several requests holds.
void port_interrupt_after_ticks(uint32_t ticks);
// Sleeps until a wake-up, an interrupt that asks for one, or the requested
// deadline.
void port_idle_until_interrupt();
void port_wake_main_task();

void *port_stack_get_limit();
void *port_stack_get_top();

[[noreturn]] void reset_cpu();
void reset_port();
void port_boot_info();
uint32_t port_get_saved_word();
void port_set_saved_word(uint32_t word);

// Nothing between runs on this port (the hardware reset before teardown).
void reset_port_early();
// The operating system's kernel log, for what Python must not see.
void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// The waiting state between runs is about to look for a key. On the board
// nothing happens; the host's board powers off here once the console's input
// has ended, so that a run with piped input ends when its code has run.
void port_waiting_for_key();

// Background hooks: nothing on this port.
void port_background_task();
void port_start_background_tick();
void port_background_tick();
void port_finish_background_tick();

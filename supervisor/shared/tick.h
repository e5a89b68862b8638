// The supervisor's time base in milliseconds, delays that keep background work
// running, and the reference-counted 1 ms tick that schedules the periodic
// background work.
#pragma once

#include <cstdint>

uint64_t supervisor_ticks_ms64();
uint32_t supervisor_ticks_ms32();

// Waits ms milliseconds, running background work and sleeping in whole ticks;
// ends early when an exception becomes pending for the interpreter.
void ol_hal_delay_ms(uint32_t ms);

void supervisor_enable_tick();
void supervisor_disable_tick();
// The port's 1 ms timer calls this in interrupt context while the tick runs.
void supervisor_tick();
// The periodic background work, run on the main thread.
void supervisor_background_tick(void *unused);
// The raw tick at which the last background tick finished.
uint64_t supervisor_last_finished_tick();

// Hooks of the parts that use the tick; each does nothing until its part
// provides it.
void filesystem_tick();
void filesystem_background();
void displayio_background();

// Stack and heap checks: no effect in this firmware.
void stack_init();
bool stack_ok();
void assert_heap_ok();

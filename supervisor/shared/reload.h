// Why a code run started, the reload request that stops the running program,
// and auto-reload: a host write stops the program at once and the code runs
// again once writes have been quiet for 750 ms.
#pragma once

#include <cstdint>

enum supervisor_run_reason_t : uint8_t {
    RUN_REASON_STARTUP = 0,
    RUN_REASON_AUTO_RELOAD = 1,
    RUN_REASON_SUPERVISOR_RELOAD = 2,
    RUN_REASON_REPL_RELOAD = 3,
};

// Reasons auto-reload is held back (a bit mask).
constexpr uint32_t AUTORELOAD_SUSPEND_REPL = 0x1;
constexpr uint32_t AUTORELOAD_SUSPEND_BLE = 0x2;
constexpr uint32_t AUTORELOAD_SUSPEND_USB = 0x4;
constexpr uint32_t AUTORELOAD_SUSPEND_WEB = 0x8;

// The quiet time after the last host write before the code runs again.
constexpr uint32_t AUTORELOAD_DELAY_MS = 750;

supervisor_run_reason_t supervisor_get_run_reason();
void supervisor_set_run_reason(supervisor_run_reason_t reason);

// Sets the run reason, makes the reload exception pending for the running
// program and wakes the main thread. From any thread.
void reload_initiate(supervisor_run_reason_t run_reason);

void autoreload_enable();
void autoreload_disable();
bool autoreload_is_enabled();
// Suspension and the trigger may come from the USB storage thread.
void autoreload_suspend(uint32_t suspend_reason);
void autoreload_resume(uint32_t suspend_reason);
void autoreload_trigger();
// True once a trigger is recorded, nothing suspends auto-reload and more than
// the quiet time has passed since the last trigger.
bool autoreload_ready();
bool autoreload_pending();
void autoreload_reset();
// Milliseconds until autoreload_ready turns true (0 when it is, or when no
// trigger is pending): the waiting state sleeps no longer than this.
uint32_t autoreload_ms_until_ready();

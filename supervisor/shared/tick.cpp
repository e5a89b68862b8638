// Milliseconds from the port's 1/1024-s ticks, delays in 1/32768-s subticks,
// and the 1 ms tick, which queues the background tick at most once however
// slowly the main thread gets to it.
#include "supervisor/shared/tick.h"

#include "py/obj.h"
#include "shared-bindings/microcontroller/interrupts.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"

namespace {
unsigned tick_enable_count;
background_callback_t tick_callback;
volatile uint64_t last_finished_tick;

uint64_t raw_subticks() {
    uint8_t subticks;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    // One tick of 1/1024 s is 32 subticks of 1/32768 s.
    return ticks * 32 + subticks;
}
}  // namespace

// Multiplying first keeps the precision: 1024 ticks give 1000 ms, and 3 ticks give 2.
uint64_t supervisor_ticks_ms64() { return port_get_raw_ticks(nullptr) * 1000 / 1024; }

// Wraps to 0 after 2^32 ms, about 49.7 days, so compare times by unsigned difference.
uint32_t supervisor_ticks_ms32() { return static_cast<uint32_t>(supervisor_ticks_ms64()); }

void ol_hal_delay_ms(uint32_t ms) {
    uint64_t start = raw_subticks();
    // The 64-bit cast matters from 131072 ms up, where the product no longer fits 32 bits. A delay
    // of 10 ms gives 327 subticks.
    uint64_t duration = static_cast<uint64_t>(ms) * 32768 / 1000;
    uint64_t end = start + duration;
    int64_t remaining = static_cast<int64_t>(duration);
    while (remaining >= 1 && !ol_hal_is_interrupted()) {
        background_callback_run_all();
        if (ol_hal_is_interrupted()) {
            break;
        }
        // Measured again because the callbacks took time. Past the end the difference wraps, and
        // the signed cast makes it negative, which ends the loop.
        remaining = static_cast<int64_t>(end - raw_subticks());
        // The wake-up is set in whole ticks, so 327 subticks sleep for 10 ticks; a rest below one
        // tick is spent looping.
        if (remaining >= 32) {
            port_interrupt_after_ticks(static_cast<uint32_t>(remaining / 32));
            port_idle_until_interrupt();
        }
        remaining = static_cast<int64_t>(end - raw_subticks());
    }
}

void supervisor_enable_tick() {
    // With interrupts off, the count and the port's tick change together, so an interrupt handler
    // cannot see one without the other.
    common_hal_mcu_disable_interrupts();
    if (tick_enable_count == 0) {
        port_enable_tick();
    }
    tick_enable_count++;
    common_hal_mcu_enable_interrupts();
}

void supervisor_disable_tick() {
    common_hal_mcu_disable_interrupts();
    // An unmatched disable leaves the count at 0 instead of wrapping it, which would keep the next
    // enable from starting the tick.
    if (tick_enable_count > 0) {
        tick_enable_count--;
    }
    if (tick_enable_count == 0) {
        port_disable_tick();
    }
    common_hal_mcu_enable_interrupts();
}

void supervisor_tick() {
    filesystem_tick();
    background_callback_add(&tick_callback, supervisor_background_tick, nullptr);
}

void supervisor_background_tick(void *) {
    port_start_background_tick();
    assert_heap_ok();
    displayio_background();
    filesystem_background();
    port_background_tick();
    assert_heap_ok();
    // Taken after the work, in raw 1/1024 s ticks and not milliseconds.
    last_finished_tick = port_get_raw_ticks(nullptr);
    port_finish_background_tick();
}

uint64_t supervisor_last_finished_tick() { return last_finished_tick; }

void stack_init() {}
bool stack_ok() { return true; }
void assert_heap_ok() {}

__attribute__((weak)) void filesystem_tick() {}
__attribute__((weak)) void filesystem_background() {}
__attribute__((weak)) void displayio_background() {}

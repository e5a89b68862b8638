// Nested interrupt masking on the kernel's locks: the outermost disable locks
// the scheduler (outside interrupt context) and the interrupts.
#include "shared-bindings/microcontroller/interrupts.h"

#include <zephyr/kernel.h>

#include "supervisor/shared/safe_mode.h"

namespace {
// Per thread: each context's interrupt state is its own, as on the board.
thread_local unsigned nesting_count;
thread_local unsigned _irq_key;
}  // namespace

void common_hal_mcu_disable_interrupts() {
    if (nesting_count == 0) {
        if (!k_is_in_isr()) {
            k_sched_lock();
        }
        _irq_key = irq_lock();
    }
    nesting_count++;
}

void common_hal_mcu_enable_interrupts() {
    if (nesting_count == 0) {
        reset_into_safe_mode(SAFE_MODE_INTERRUPT_ERROR);
    }
    nesting_count--;
    if (nesting_count == 0) {
        irq_unlock(_irq_key);
        if (!k_is_in_isr()) {
            k_sched_unlock();
        }
    }
}

// The inner working shared by the kernel's sources: one lock over every kernel
// object, one condition that every change is announced on, and the waits that
// know the two clocks. Not seen by the firmware.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include <zephyr/kernel.h>

namespace zkernel {

// Taken around every change of a kernel object; never held while a handler
// or a caller's function runs, and never while taking the interrupt lock.
void lock();
void unlock();
struct lock_guard {
    lock_guard() { lock(); }
    ~lock_guard() { unlock(); }
    lock_guard(const lock_guard &) = delete;
    lock_guard &operator=(const lock_guard &) = delete;
};
// Announces a change that a waiter may be waiting for. Kernel lock held.
void changed();

// The uptime in ticks. Kernel lock held.
int64_t now_locked();
// The absolute deadline tick of a timeout from now: -1 for ever.
int64_t deadline_of(k_timeout_t timeout);

// Waits, kernel lock held, until ready(ctx) is true (true) or the deadline
// passes (false). Interrupts held off by the caller are let in while it
// waits, as a thread's own interrupt state is on the board. ready must only
// read kernel state: it may be called from any thread.
bool wait(bool (*ready)(void *), void *ctx, int64_t deadline);

// The interrupt thread's part: the earliest active timer's expiry, -1 if none.
int64_t earliest_timer_locked();
// When the interrupt thread must next wake for the timers, -1 if never.
// Batched, a periodic timer faster than TIMER_BATCH_TICKS has its periods met
// that many ticks at a time: each one still counted and run in order, the
// first late by less than the batch (see isr_main).
constexpr int64_t TIMER_BATCH_TICKS = 20;
int64_t timer_wake_locked(bool batched);
// Takes the first due timer off the list, advancing or stopping it.
k_timer *take_due_timer_locked(int64_t now);
void forget_timers_locked();
// Tells the interrupt thread that the timer list changed (starting it first
// if this is the kernel's first timer).
void timers_changed_locked();
void start_isr_thread_locked();

// The bounds of the calling thread's stack as the C library reports them;
// for the process's initial thread without reading its memory map when the
// facts at hand give them (false: they do not).
void own_stack_bounds(uintptr_t *start, size_t *size);
bool initial_thread_stack(uintptr_t *start, size_t *size);

// The nesting of the calling thread's interrupt lock, and the lock itself.
extern thread_local unsigned int irq_depth;
extern thread_local bool in_isr;
extern pthread_mutex_t irq_mutex;

}  // namespace zkernel

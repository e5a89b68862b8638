// Kernel timers: a list of active timers ordered by nothing (there are few);
// the interrupt thread runs the earliest due one's expiry function.
#include "kernel_internal.h"

namespace zkernel {
namespace {
k_timer *active_timers;

// Walks the links rather than the timers, so the head needs no case of its own. A timer that is
// not on the list only has its fields cleared.
void unlink_locked(k_timer *timer) {
    for (k_timer **p = &active_timers; *p != nullptr; p = &(*p)->next_active) {
        if (*p == timer) {
            *p = timer->next_active;
            break;
        }
    }
    timer->active = false;
    timer->next_active = nullptr;
}
}  // namespace

int64_t earliest_timer_locked() {
    int64_t earliest = -1;
    for (k_timer *t = active_timers; t != nullptr; t = t->next_active) {
        if (earliest < 0 || t->expiry < earliest) {
            earliest = t->expiry;
        }
    }
    return earliest;
}

int64_t timer_wake_locked(bool batched) {
    int64_t wake = -1;
    for (k_timer *t = active_timers; t != nullptr; t = t->next_active) {
        int64_t at = t->expiry;
        if (batched && t->period > 0 && t->period < TIMER_BATCH_TICKS) {
            // Holds off until a batch's worth of periods is due: expiry 100 and period 5 give 115,
            // when 100, 105, 110 and 115 are met together.
            at += TIMER_BATCH_TICKS - t->period;
        }
        if (wake < 0 || at < wake) {
            wake = at;
        }
    }
    return wake;
}

// Takes one expiry per call, so it must be called until it returns nullptr. With expiry 100 and
// period 3, a now of 107 yields 100, 103 and 106 and leaves 109.
k_timer *take_due_timer_locked(int64_t now) {
    k_timer *due = nullptr;
    for (k_timer *t = active_timers; t != nullptr; t = t->next_active) {
        if (t->expiry <= now && (due == nullptr || t->expiry < due->expiry)) {
            due = t;
        }
    }
    if (due == nullptr) {
        return nullptr;
    }
    due->status++;
    if (due->period > 0) {
        // Every period is met, late ones in a burst, as the board's timer
        // announces each one it missed.
        due->expiry += due->period;
    } else {
        unlink_locked(due);
    }
    return due;
}

void forget_timers_locked() {
    while (active_timers != nullptr) {
        unlink_locked(active_timers);
    }
}

}  // namespace zkernel

using namespace zkernel;

void k_timer_init(k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn) {
    // The record may be fresh memory: nothing in it is read.
    lock_guard g;
    timer->expiry_fn = expiry_fn;
    timer->stop_fn = stop_fn;
    timer->expiry = 0;
    timer->period = 0;
    timer->status = 0;
    timer->active = false;
    // The timer must not be on the active list here: clearing this link would cut off the timers
    // behind it.
    timer->next_active = nullptr;
    timer->user_data = nullptr;
}

void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period) {
    lock_guard g;
    // A duration of for ever starts nothing and leaves a timer that already runs as it was.
    if (duration.ticks == K_FOREVER.ticks) {
        return;
    }
    // Linked in a second time, the timer would turn the list into a loop.
    if (timer->active) {
        unlink_locked(timer);
    }
    int64_t first = deadline_of(duration);
    timer->expiry = first;
    // A period of 0 or less makes a one-shot, which take_due_timer_locked unlinks at its first
    // expiry.
    timer->period = period.ticks > 0 ? period.ticks : 0;
    timer->status = 0;
    timer->active = true;
    timer->next_active = active_timers;
    active_timers = timer;
    timers_changed_locked();
}

void k_timer_stop(k_timer *timer) {
    lock();
    bool was_active = timer->active;
    if (was_active) {
        unlink_locked(timer);
        timers_changed_locked();
    }
    unlock();
    // Called after unlock(), and only if this call is what stopped the timer.
    if (was_active && timer->stop_fn != nullptr) {
        timer->stop_fn(timer);
    }
}

uint32_t k_timer_status_get(k_timer *timer) {
    lock_guard g;
    uint32_t status = timer->status;
    timer->status = 0;
    return status;
}

namespace {
bool timer_expired_or_stopped(void *ctx) {
    k_timer *t = static_cast<k_timer *>(ctx);
    // Without the active test, waiting on a stopped timer would never end; k_timer_status_sync
    // then returns 0.
    return t->status != 0 || !t->active;
}
}  // namespace

uint32_t k_timer_status_sync(k_timer *timer) {
    lock_guard g;
    wait(timer_expired_or_stopped, timer, -1);
    uint32_t status = timer->status;
    timer->status = 0;
    return status;
}

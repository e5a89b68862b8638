// Kernel services of the simulated board: the calling contexts (main thread,
// interrupt context), the interrupt and scheduler locks, kernel timers, event
// objects, mutexes, message queues, poll signals and the uptime clock. Written
// for this host from what the firmware calls; the inner working is our own.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <zephyr/sys/printk.h>

// Kernel ticks per second on this board.
#define CONFIG_SYS_CLOCK_TICKS_PER_SEC 10000

// A relative wait in kernel ticks: 0 is no wait, -1 is for ever, and values
// below -1 are absolute deadlines (-2 - tick).
struct k_timeout_t {
    int64_t ticks;
};
#define K_NO_WAIT (k_timeout_t{0})
#define K_FOREVER (k_timeout_t{-1})
#define K_TICKS(t) (k_timeout_t{static_cast<int64_t>(t)})
#define K_USEC(us) (k_timeout_t{(static_cast<int64_t>(us) + 99) / 100})
#define K_MSEC(ms) (k_timeout_t{static_cast<int64_t>(ms) * 10})
#define K_SECONDS(s) (k_timeout_t{static_cast<int64_t>(s) * 10000})
#define K_TIMEOUT_ABS_TICKS(t) (k_timeout_t{-2 - static_cast<int64_t>(t)})
#define K_TIMEOUT_EQ(a, b) ((a).ticks == (b).ticks)

// An absolute point on the uptime clock; UINT64_MAX is never.
struct k_timepoint_t {
    uint64_t tick;
};
k_timepoint_t sys_timepoint_calc(k_timeout_t timeout);
// The wait left until the timepoint: K_NO_WAIT once it has passed.
k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint);
// Negative, zero or positive as a is before, at or after b.
inline int sys_timepoint_cmp(k_timepoint_t a, k_timepoint_t b) {
    return a.tick == b.tick ? 0 : (a.tick < b.tick ? -1 : 1);
}
inline bool sys_timepoint_expired(k_timepoint_t timepoint) {
    return K_TIMEOUT_EQ(sys_timepoint_timeout(timepoint), K_NO_WAIT);
}

int64_t k_uptime_ticks();
int64_t k_uptime_get();  // milliseconds
inline uint32_t k_uptime_get_32() { return static_cast<uint32_t>(k_uptime_get()); }

// Threads. Only what the firmware asks of its own thread: who it is, its
// priority and the bounds of its stack.
struct k_thread_stack_info {
    uintptr_t start;  // lowest address
    size_t size;
    size_t delta;  // reserved at the top (thread-local data)
};
struct k_thread {
    k_thread_stack_info stack_info;
    int prio;
    const char *name;
};
using k_tid_t = k_thread *;
k_tid_t k_current_get();
void k_thread_priority_set(k_tid_t thread, int prio);
int k_thread_priority_get(k_tid_t thread);
int32_t k_sleep(k_timeout_t timeout);
inline int32_t k_msleep(int32_t ms) { return k_sleep(K_MSEC(ms)); }
void k_busy_wait(uint32_t usec);
void k_yield();

// Interrupt context and masking. irq_lock holds off every interrupt handler
// until the matching irq_unlock; it nests, and the key restores the state.
unsigned int irq_lock();
void irq_unlock(unsigned int key);
bool k_is_in_isr();
void k_sched_lock();
void k_sched_unlock();

// Kernel timers: the expiry function runs in interrupt context.
struct k_timer;
using k_timer_expiry_t = void (*)(k_timer *timer);
using k_timer_stop_t = void (*)(k_timer *timer);
struct k_timer {
    k_timer_expiry_t expiry_fn;
    k_timer_stop_t stop_fn;
    int64_t expiry;  // uptime tick of the next expiry while active
    int64_t period;  // 0: one shot
    uint32_t status;  // expiries since the status was last read
    bool active;
    k_timer *next_active;
    void *user_data;
};
void k_timer_init(k_timer *timer, k_timer_expiry_t expiry_fn, k_timer_stop_t stop_fn);
void k_timer_start(k_timer *timer, k_timeout_t duration, k_timeout_t period);
void k_timer_stop(k_timer *timer);
uint32_t k_timer_status_get(k_timer *timer);
uint32_t k_timer_status_sync(k_timer *timer);
inline void k_timer_user_data_set(k_timer *timer, void *data) { timer->user_data = data; }
inline void *k_timer_user_data_get(const k_timer *timer) { return timer->user_data; }

// Event objects: a 32-bit set of events that threads wait on.
struct k_event {
    uint32_t events;
};
void k_event_init(k_event *event);
// k_event_set replaces the whole set; k_event_post adds to it.
uint32_t k_event_set(k_event *event, uint32_t events);
uint32_t k_event_post(k_event *event, uint32_t events);
uint32_t k_event_clear(k_event *event, uint32_t events);
// Waits for any (or all) of the events; with reset the set is cleared first.
// Returns the matching events, 0 when the wait timed out.
uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
uint32_t k_event_wait_all(k_event *event, uint32_t events, bool reset, k_timeout_t timeout);
inline uint32_t k_event_test(k_event *event, uint32_t events) { return k_event_wait(event, events, false, K_NO_WAIT); }

// Mutexes: the holding thread may lock again; each lock needs an unlock.
struct k_mutex {
    k_thread *owner;
    uint32_t lock_count;
};
int k_mutex_init(k_mutex *mutex);
// 0, or -EBUSY (no wait and held by another thread), -EAGAIN (timed out).
int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout);
// 0, -EPERM (not the holder), -EINVAL (not locked).
int k_mutex_unlock(k_mutex *mutex);

// Message queues of fixed-size messages over a caller's buffer.
struct k_msgq {
    char *buffer;
    size_t msg_size;
    uint32_t max_msgs;
    uint32_t read_index;
    uint32_t used_msgs;
};
void k_msgq_init(k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs);
// 0, or -ENOMSG (full, no wait), -EAGAIN (timed out).
int k_msgq_put(k_msgq *msgq, const void *data, k_timeout_t timeout);
// 0, or -ENOMSG (empty, no wait), -EAGAIN (timed out).
int k_msgq_get(k_msgq *msgq, void *data, k_timeout_t timeout);
void k_msgq_purge(k_msgq *msgq);
uint32_t k_msgq_num_used_get(k_msgq *msgq);
uint32_t k_msgq_num_free_get(k_msgq *msgq);

// Poll signals: a flag and a result, raised by whoever completes the work.
struct k_poll_signal {
    unsigned int signaled;
    int result;
};
void k_poll_signal_init(k_poll_signal *sig);
void k_poll_signal_reset(k_poll_signal *sig);
void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result);
int k_poll_signal_raise(k_poll_signal *sig, int result);

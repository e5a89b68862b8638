// The kernel's heart on this host: the lock over every kernel object, the
// uptime clock (real or virtual), waiting with deadlines, the calling contexts
// (kernel threads, the interrupt thread) and the interrupt lock.
//
// Every kernel object is changed under one lock and every change is announced
// on one condition; waiters re-test what they wait for. With the virtual clock
// time stands still until every kernel thread waits and none of them can go
// on; then it jumps to the earliest deadline any of them waits for.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cstdlib>

#include "kernel_internal.h"
#include "sim/kernel_sim.h"

namespace zkernel {

thread_local unsigned int irq_depth;
thread_local bool in_isr;
pthread_mutex_t irq_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

pthread_mutex_t kernel_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t kernel_changed;
pthread_once_t cond_once = PTHREAD_ONCE_INIT;

// A thread blocked in wait(): what it waits for, so that the virtual clock can
// tell whether anyone could still go on.
struct waiter_t {
    bool (*ready)(void *);
    void *ctx;
    int64_t deadline;
    waiter_t *next;
};

struct thread_slot_t {
    k_thread own;  // the identity of a thread the kernel did not make
    k_thread *thread = nullptr;
    bool registered = false;
    unsigned clock_reads = 0;  // since this thread last waited
};
thread_local thread_slot_t self;

struct isr_item_t {
    void (*fn)(void *);
    void *arg;
};
constexpr unsigned ISR_QUEUE_SIZE = 512;

struct kernel_state_t {
    bool running;
    bool virtual_clock;
    bool stopping;
    int64_t virtual_now;
    int64_t boot_ns;
    int registered;
    int blocked;
    waiter_t *waiters;
    isr_item_t isr_queue[ISR_QUEUE_SIZE];
    unsigned isr_head, isr_count;
    bool isr_busy;
    bool timers_changed;
    pthread_t isr_thread;
    bool isr_thread_started;   // by the first timer or interrupt of this start
    bool isr_thread_unjoined;  // a stopped kernel's thread, joined at the next start
    k_thread isr_thread_record;
    k_thread main_thread_record;
};
kernel_state_t ks;

// A running thread that reads the virtual clock over and over is spinning on
// it (a short delay, a loop on the time): after this many reads without a
// wait each read moves the clock one tick, so spinning ends.
constexpr unsigned SPIN_READS = 16;

int64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void init_cond() {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&kernel_changed, &attr);
    pthread_condattr_destroy(&attr);
}

// Lets interrupts in while the calling thread waits; restore takes them back.
unsigned release_irq() {
    unsigned depth = irq_depth;
    if (depth != 0) {
        irq_depth = 0;
        pthread_mutex_unlock(&irq_mutex);
    }
    return depth;
}

// With the virtual clock: if every kernel thread waits and none can go on,
// moves time to the earliest deadline. Returns whether it moved.
bool advance_if_idle() {
    if (!ks.virtual_clock || ks.registered == 0 || ks.blocked < ks.registered) {
        return false;
    }
    int64_t earliest = -1;
    for (waiter_t *w = ks.waiters; w != nullptr; w = w->next) {
        if (w->ready(w->ctx)) {
            return false;
        }
        if (w->deadline >= 0 && (earliest < 0 || w->deadline < earliest)) {
            earliest = w->deadline;
        }
    }
    if (earliest <= ks.virtual_now) {
        return false;
    }
    ks.virtual_now = earliest;
    pthread_cond_broadcast(&kernel_changed);
    return true;
}

void timed_wait(int64_t deadline) {
    pthread_once(&cond_once, init_cond);
    if (ks.virtual_clock || deadline < 0) {
        pthread_cond_wait(&kernel_changed, &kernel_mutex);
        return;
    }
    int64_t ns = ks.boot_ns + deadline * 100000;
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pthread_cond_timedwait(&kernel_changed, &kernel_mutex, &ts);
}

bool never_ready(void *) { return false; }

// The interrupt thread: runs due timer expiries and posted interrupts one at
// a time, holding the interrupt lock, in interrupt context.
//
// On the real clock it wakes for the 1 ms tick every other millisecond and
// then runs both periods in order, as the board runs a tick that an interrupt
// lock held back: every period is met and counted, none more than a
// millisecond late, and the clock that code reads moves as ever. A host
// thread's wake-up costs about 2 % of a core at 1 kHz, half that at 500 Hz.
// The virtual clock meets every expiry at its tick.
int64_t isr_timer_wake() { return timer_wake_locked(!ks.virtual_clock); }

bool isr_has_work(void *) {
    if (ks.stopping || ks.isr_count != 0 || ks.timers_changed) {
        return true;
    }
    int64_t wake = isr_timer_wake();
    return wake >= 0 && wake <= now_locked();
}

// The timers have something due (for the burst after a batched wake).
bool isr_timer_due() {
    int64_t due = earliest_timer_locked();
    return due >= 0 && due <= now_locked();
}

void *isr_main(void *) {
    lock();
    // Counted among the kernel threads by start_isr_thread_locked already.
    ks.isr_thread_record.name = "interrupts";
    self.thread = &ks.isr_thread_record;
    self.registered = true;
    self.clock_reads = 0;
    changed();
    for (;;) {
        ks.timers_changed = false;
        if (!isr_timer_due()) {
            wait(isr_has_work, nullptr, isr_timer_wake());
        }
        if (ks.stopping) {
            break;
        }
        ks.isr_busy = true;
        unlock();
        // The interrupt lock first, then the kernel's: a thread holding
        // interrupts off keeps this interrupt pending until it lets go.
        irq_lock();
        lock();
        k_timer *timer = take_due_timer_locked(now_locked());
        isr_item_t item{nullptr, nullptr};
        if (timer == nullptr && ks.isr_count != 0) {
            item = ks.isr_queue[ks.isr_head];
            ks.isr_head = (ks.isr_head + 1) % ISR_QUEUE_SIZE;
            ks.isr_count--;
        }
        unlock();
        in_isr = true;
        if (timer != nullptr && timer->expiry_fn != nullptr) {
            timer->expiry_fn(timer);
        } else if (item.fn != nullptr) {
            item.fn(item.arg);
        }
        in_isr = false;
        irq_unlock(0);
        lock();
        ks.isr_busy = false;
        changed();
    }
    unlock();
    sim_thread_unregister();
    return nullptr;
}

bool isr_idle(void *) { return !ks.isr_busy; }

bool isr_settled(void *) {
    return ks.isr_count == 0 && !ks.isr_busy && !ks.timers_changed &&
           !(earliest_timer_locked() >= 0 && earliest_timer_locked() <= now_locked());
}

}  // namespace

void lock() { pthread_mutex_lock(&kernel_mutex); }
void unlock() { pthread_mutex_unlock(&kernel_mutex); }
void changed() { pthread_cond_broadcast(&kernel_changed); }

int64_t now_locked() {
    if (ks.virtual_clock) {
        return ks.virtual_now;
    }
    // Before the kernel is started (a tool running one program) the clock
    // runs from its first reading.
    if (ks.boot_ns == 0) {
        ks.boot_ns = monotonic_ns();
    }
    return (monotonic_ns() - ks.boot_ns) / 100000;
}

int64_t deadline_of(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER.ticks) {
        return -1;
    }
    if (timeout.ticks < -1) {
        return -2 - timeout.ticks;
    }
    return now_locked() + timeout.ticks;
}

bool wait(bool (*ready)(void *), void *ctx, int64_t deadline) {
    if (ready(ctx)) {
        return true;
    }
    if (deadline >= 0 && now_locked() >= deadline) {
        return false;
    }
    unsigned depth = release_irq();
    waiter_t me{ready, ctx, deadline, ks.waiters};
    ks.waiters = &me;
    bool counted = self.registered;
    ks.blocked += counted;
    self.clock_reads = 0;
    bool result;
    for (;;) {
        if (ready(ctx)) {
            result = true;
        } else if (deadline >= 0 && now_locked() >= deadline) {
            result = false;
        } else {
            if (!advance_if_idle()) {
                timed_wait(deadline);
            }
            continue;
        }
        if (depth == 0) {
            break;
        }
        // Interrupts back on before going on; if a handler holds them, let
        // it finish first and look again.
        if (pthread_mutex_trylock(&irq_mutex) == 0) {
            irq_depth = depth;
            break;
        }
        unlock();
        pthread_mutex_lock(&irq_mutex);
        lock();
        bool still = result ? ready(ctx) : true;
        if (still) {
            irq_depth = depth;
            break;
        }
        pthread_mutex_unlock(&irq_mutex);
    }
    waiter_t **p = &ks.waiters;
    while (*p != &me) {
        p = &(*p)->next;
    }
    *p = me.next;
    ks.blocked -= counted;
    return result;
}

// Timers report a change of the list so that the interrupt thread looks at
// its deadline again.
void timers_changed_locked() {
    start_isr_thread_locked();
    ks.timers_changed = true;
    changed();
}

// The interrupt thread starts with the kernel's first timer or posted
// interrupt: until then it would have nothing to run, and a short program
// that needs neither (most runs of one file) neither waits for a new thread
// to be scheduled nor, at its exit, for it to end. It counts among the kernel
// threads from here, before it runs, so the virtual clock never moves
// without it.
void start_isr_thread_locked() {
    if (ks.isr_thread_started || !ks.running || ks.stopping) {
        return;
    }
    if (pthread_create(&ks.isr_thread, nullptr, isr_main, nullptr) != 0) {
        std::abort();
    }
    ks.isr_thread_started = true;
    ks.isr_thread_unjoined = true;
    ks.registered++;
}

}  // namespace zkernel

using namespace zkernel;

void sim_kernel_start(const sim_kernel_options_t &options, uintptr_t stack_start, size_t stack_size, size_t stack_delta) {
    pthread_once(&cond_once, init_cond);
    lock();
    if (ks.running) {
        unlock();
        std::abort();
    }
    bool unjoined = ks.isr_thread_unjoined;
    unlock();
    if (unjoined) {
        pthread_join(ks.isr_thread, nullptr);
        ks.isr_thread_unjoined = false;
    }
    lock();
    ks.running = true;
    ks.virtual_clock = options.virtual_clock;
    ks.stopping = false;
    ks.virtual_now = 0;
    ks.boot_ns = monotonic_ns();
    ks.isr_head = ks.isr_count = 0;
    ks.isr_busy = false;
    ks.timers_changed = false;
    ks.isr_thread_started = false;
    unlock();

    if (stack_start == 0) {
        own_stack_bounds(&stack_start, &stack_size);
    }
    k_thread *main = &ks.main_thread_record;
    main->stack_info.start = stack_start;
    main->stack_info.size = stack_size;
    main->stack_info.delta = stack_delta;
    sim_thread_register(main, "main");
}

void sim_kernel_stop() {
    lock();
    if (!ks.running) {
        unlock();
        return;
    }
    ks.stopping = true;
    changed();
    // A handler under way finishes first; the interrupt thread starts none
    // after it has seen the stop. It ends on its own when it next runs and is
    // joined by the next start, so a stop does not wait for it to be
    // scheduled either.
    if (ks.isr_thread_started) {
        wait(isr_idle, nullptr, -1);
    }
    unlock();
    sim_thread_unregister();
    lock();
    forget_timers_locked();
    ks.isr_count = 0;
    ks.running = false;
    // Without a kernel the clock is real time again, from its next reading.
    ks.virtual_clock = false;
    ks.boot_ns = 0;
    unlock();
}

bool sim_kernel_running() {
    lock_guard g;
    return ks.running;
}

bool sim_clock_is_virtual() {
    lock_guard g;
    return ks.virtual_clock;
}

void sim_clock_advance(int64_t ticks) {
    if (ticks <= 0) {
        return;
    }
    lock_guard g;
    if (!ks.virtual_clock) {
        std::abort();
    }
    // Waiting for the target lets the clock step through every deadline on
    // the way, each met by its thread in turn.
    wait(never_ready, nullptr, now_locked() + ticks);
}

void sim_clock_jump(int64_t ticks) {
    lock_guard g;
    if (!ks.virtual_clock || ticks <= 0) {
        return;
    }
    // As a busy wait moves it: the threads meet what fell due when they look.
    ks.virtual_now += ticks;
    changed();
}

void sim_kernel_settle() {
    lock_guard g;
    if (ks.running) {
        wait(isr_settled, nullptr, -1);
    }
}

void sim_thread_register(k_thread *thread, const char *name) {
    lock_guard g;
    thread->name = name;
    self.thread = thread;
    self.clock_reads = 0;
    if (!self.registered) {
        self.registered = true;
        ks.registered++;
    }
    changed();
}

void sim_thread_unregister() {
    lock_guard g;
    if (self.registered) {
        self.registered = false;
        ks.registered--;
    }
    self.thread = nullptr;
    changed();
}

bool sim_isr_post(void (*fn)(void *), void *arg) {
    lock_guard g;
    if (ks.isr_count == ISR_QUEUE_SIZE) {
        return false;
    }
    start_isr_thread_locked();
    ks.isr_queue[(ks.isr_head + ks.isr_count) % ISR_QUEUE_SIZE] = {fn, arg};
    ks.isr_count++;
    changed();
    return true;
}


int64_t k_uptime_ticks() {
    lock_guard g;
    if (ks.virtual_clock && self.registered && ++self.clock_reads > SPIN_READS) {
        ks.virtual_now++;
        changed();
    }
    return now_locked();
}

int64_t k_uptime_get() { return k_uptime_ticks() / 10; }

k_timepoint_t sys_timepoint_calc(k_timeout_t timeout) {
    if (timeout.ticks == K_FOREVER.ticks) {
        return {UINT64_MAX};
    }
    if (timeout.ticks == K_NO_WAIT.ticks) {
        return {0};
    }
    if (timeout.ticks < -1) {
        return {static_cast<uint64_t>(-2 - timeout.ticks)};
    }
    return {static_cast<uint64_t>(k_uptime_ticks() + timeout.ticks)};
}

k_timeout_t sys_timepoint_timeout(k_timepoint_t timepoint) {
    if (timepoint.tick == UINT64_MAX) {
        return K_FOREVER;
    }
    if (timepoint.tick == 0) {
        return K_NO_WAIT;
    }
    int64_t now = k_uptime_ticks();
    int64_t left = static_cast<int64_t>(timepoint.tick) - now;
    return left > 0 ? K_TICKS(left) : K_NO_WAIT;
}

k_tid_t k_current_get() { return self.thread != nullptr ? self.thread : &self.own; }

void k_thread_priority_set(k_tid_t thread, int prio) { thread->prio = prio; }
int k_thread_priority_get(k_tid_t thread) { return thread->prio; }

int32_t k_sleep(k_timeout_t timeout) {
    lock_guard g;
    wait(never_ready, nullptr, deadline_of(timeout));
    return 0;
}

void k_busy_wait(uint32_t usec) {
    lock();
    if (ks.virtual_clock) {
        ks.virtual_now += (usec + 99) / 100;
        changed();
        unlock();
        return;
    }
    int64_t end = now_locked() + (usec + 99) / 100;
    unlock();
    while (k_uptime_ticks() < end) {
    }
}

void k_yield() { sched_yield(); }

unsigned int irq_lock() {
    if (irq_depth == 0) {
        pthread_mutex_lock(&irq_mutex);
    }
    return irq_depth++;
}

void irq_unlock(unsigned int key) {
    if (key >= irq_depth) {
        return;
    }
    irq_depth = key;
    if (key == 0) {
        pthread_mutex_unlock(&irq_mutex);
    }
}

bool k_is_in_isr() { return in_isr; }

// Threads run side by side on this host, so the scheduler lock can only be
// counted: what it must exclude here, interrupt handlers, irq_lock excludes.
namespace {
thread_local unsigned sched_depth;
}
void k_sched_lock() { sched_depth++; }
void k_sched_unlock() {
    if (sched_depth != 0) {
        sched_depth--;
    }
}

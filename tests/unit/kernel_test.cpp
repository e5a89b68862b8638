// The kernel stand-in's contracts: interrupt context, the interrupt lock,
// events, mutexes, message queues, poll signals and the two clocks.
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "ports/zephyr-vl/zephyr/kernel_internal.h"
#include "tests/unit/kernel_support.h"

namespace {

struct isr_probe_t {
    k_timer timer;
    k_event done;
    std::atomic<bool> in_isr{false};
    std::atomic<k_tid_t> thread{nullptr};
    std::vector<int64_t> seen_at;
};

void probe_expiry(k_timer *timer) {
    auto *p = static_cast<isr_probe_t *>(k_timer_user_data_get(timer));
    p->in_isr = k_is_in_isr();
    p->thread = k_current_get();
    p->seen_at.push_back(k_uptime_ticks());
    k_event_post(&p->done, 1);
}

}  // namespace

// A timer's expiry runs on the interrupt thread in interrupt context; the
// main thread is never in interrupt context.
TEST_F(RealTimeKernelTest, TimerExpiryRunsInInterruptContext) {
    isr_probe_t p;
    k_event_init(&p.done);
    k_timer_init(&p.timer, probe_expiry, nullptr);
    k_timer_user_data_set(&p.timer, &p);
    k_timer_start(&p.timer, K_TICKS(10), K_NO_WAIT);
    ASSERT_EQ(k_event_wait(&p.done, 1, false, K_SECONDS(5)), 1u);
    EXPECT_TRUE(p.in_isr);
    EXPECT_NE(p.thread.load(), k_current_get());
    EXPECT_FALSE(k_is_in_isr());
    EXPECT_GE(k_uptime_ticks(), 10);
}

// With the virtual clock, a periodic timer meets every period in order, at
// exactly its tick, however far a test moves the clock at once.
TEST_F(KernelTest, VirtualClockMeetsEveryPeriodInOrder) {
    isr_probe_t p;
    k_event_init(&p.done);
    k_timer_init(&p.timer, probe_expiry, nullptr);
    k_timer_user_data_set(&p.timer, &p);
    k_timer_start(&p.timer, K_TICKS(10), K_TICKS(10));
    sim_clock_advance(1000);
    k_timer_stop(&p.timer);
    sim_kernel_settle();
    ASSERT_EQ(p.seen_at.size(), 100u);
    for (size_t i = 0; i < p.seen_at.size(); i++) {
        EXPECT_EQ(p.seen_at[i], static_cast<int64_t>(10 * (i + 1)));
    }
    EXPECT_EQ(k_timer_status_get(&p.timer), 100u);
}

// On the real clock a fast periodic timer may be met a few periods at a
// time, but never early, never twice and never skipped: each expiry at or
// after its own tick, in order, every one counted.
namespace {
struct period_probe_t {
    k_timer timer;
    std::atomic<int> runs{0};
    int64_t seen_at[64];
    int64_t due_at[64];  // the tick of the period each expiry meets
};
void period_expiry(k_timer *timer) {
    auto *p = static_cast<period_probe_t *>(k_timer_user_data_get(timer));
    int n = p->runs.load();
    if (n < 64) {
        p->seen_at[n] = k_uptime_ticks();
        p->due_at[n] = timer->expiry - timer->period;
    }
    p->runs = n + 1;
}
}  // namespace

TEST_F(RealTimeKernelTest, AFastPeriodicTimerMeetsEveryPeriodInOrder) {
    period_probe_t p;
    k_timer_init(&p.timer, period_expiry, nullptr);
    k_timer_user_data_set(&p.timer, &p);
    int64_t start = k_uptime_ticks();
    k_timer_start(&p.timer, K_TICKS(10), K_TICKS(10));
    for (int i = 0; i < 500 && p.runs < 30; i++) {
        k_sleep(K_TICKS(10));
    }
    k_timer_stop(&p.timer);
    // A handler that is running holds the interrupt lock until it returns.
    irq_unlock(irq_lock());
    int runs = p.runs;
    ASSERT_GE(runs, 30);
    ASSERT_LE(runs, 64);
    EXPECT_EQ(k_timer_status_get(&p.timer), static_cast<uint32_t>(runs));
    EXPECT_GE(p.due_at[0], start + 10);
    for (int i = 0; i < runs; i++) {
        EXPECT_EQ(p.due_at[i], p.due_at[0] + 10 * i) << "period " << i << " skipped or met twice";
        EXPECT_GE(p.seen_at[i], p.due_at[i]) << "period " << i << " met early";
        if (i > 0) {
            EXPECT_GE(p.seen_at[i], p.seen_at[i - 1]);
        }
    }
}

namespace {
std::atomic<int> isr_runs;
void count_isr(void *) { isr_runs++; }
}  // namespace

// An interrupt stays pending while the main thread holds interrupts off, at
// any nesting depth, and runs once the outermost unlock lets it in.
TEST_F(RealTimeKernelTest, InterruptLockHoldsInterruptsOff) {
    isr_runs = 0;
    unsigned outer = irq_lock();
    unsigned inner = irq_lock();
    ASSERT_TRUE(sim_isr_post(count_isr, nullptr));
    k_busy_wait(20000);
    EXPECT_EQ(isr_runs, 0);
    irq_unlock(inner);
    k_busy_wait(20000);
    EXPECT_EQ(isr_runs, 0) << "an inner unlock must not let interrupts in";
    irq_unlock(outer);
    sim_kernel_settle();
    EXPECT_EQ(isr_runs, 1);
}

namespace {
int shared_count;  // deliberately plain: only the interrupt lock guards it
void bump_shared(void *) { shared_count++; }
}  // namespace

// The main thread's read-modify-writes under the interrupt lock never
// interleave with a handler's.
TEST_F(RealTimeKernelTest, InterruptLockMakesSharedUpdatesExact) {
    shared_count = 0;
    int posted = 0;
    for (int round = 0; round < RACE_ROUNDS; round++) {
        for (int i = 0; i < 5; i++) {
            posted += sim_isr_post(bump_shared, nullptr);
        }
        unsigned key = irq_lock();
        int v = shared_count;
        sched_yield();
        shared_count = v + 1;
        irq_unlock(key);
    }
    sim_kernel_settle();
    unsigned key = irq_lock();
    EXPECT_EQ(shared_count, posted + RACE_ROUNDS);
    irq_unlock(key);
}

// A thread blocked in a wait lets interrupts in even if it held them off,
// and holds them off again once it goes on.
TEST_F(KernelTest, WaitingLetsInterruptsIn) {
    isr_runs = 0;
    unsigned key = irq_lock();
    ASSERT_TRUE(sim_isr_post(count_isr, nullptr));
    k_sleep(K_TICKS(5));
    EXPECT_EQ(isr_runs, 1);
    ASSERT_TRUE(sim_isr_post(count_isr, nullptr));
    k_busy_wait(1000);
    EXPECT_EQ(isr_runs, 1);
    irq_unlock(key);
    sim_kernel_settle();
    EXPECT_EQ(isr_runs, 2);
}

namespace {
struct poster_t {
    k_timer timer;
    k_event *event;
    uint32_t bits;
};
void post_bits(k_timer *timer) {
    auto *p = reinterpret_cast<poster_t *>(timer);
    k_event_post(p->event, p->bits);
}
}  // namespace

// Waiting for events: any of the wanted bits ends the wait and is returned,
// reset drops earlier events, and a timeout returns 0 at exactly its tick.
TEST_F(KernelTest, EventWaitAndTimeout) {
    k_event ev;
    k_event_init(&ev);
    EXPECT_EQ(k_event_wait(&ev, 0x3, false, K_TICKS(50)), 0u);
    EXPECT_EQ(k_uptime_ticks(), 50);

    k_event_post(&ev, 0x4);
    EXPECT_EQ(k_event_wait(&ev, 0x6, false, K_NO_WAIT), 0x4u);
    EXPECT_EQ(k_event_wait(&ev, 0x6, true, K_NO_WAIT), 0u) << "reset clears before waiting";
    k_event_set(&ev, 0x5);
    EXPECT_EQ(k_event_clear(&ev, 0x1), 0x5u);
    EXPECT_EQ(k_event_test(&ev, 0xff), 0x4u);
    k_event_set(&ev, 0x1);
    EXPECT_EQ(k_event_test(&ev, 0xff), 0x1u) << "set replaces the whole set";

    poster_t p{{}, &ev, 0x2};
    k_timer_init(&p.timer, post_bits, nullptr);
    k_timer_start(&p.timer, K_TICKS(20), K_NO_WAIT);
    int64_t start = k_uptime_ticks();
    EXPECT_EQ(k_event_wait(&ev, 0x2, true, K_FOREVER), 0x2u);
    EXPECT_EQ(k_uptime_ticks() - start, 20);
    k_event_post(&ev, 0x1);
    EXPECT_EQ(k_event_wait_all(&ev, 0x3, false, K_TICKS(5)), 0x3u);
}

namespace {
struct mutex_try_t {
    k_mutex *mutex;
    k_timeout_t timeout;
    int result;
    int unlock_result;
};
void *try_mutex(void *arg) {
    auto *t = static_cast<mutex_try_t *>(arg);
    t->unlock_result = k_mutex_unlock(t->mutex);
    t->result = k_mutex_lock(t->mutex, t->timeout);
    if (t->result == 0) {
        k_mutex_unlock(t->mutex);
    }
    return nullptr;
}
int lock_from_other_thread(k_mutex *m, k_timeout_t timeout, int *unlock_result = nullptr) {
    mutex_try_t t{m, timeout, 1, 1};
    pthread_t th;
    pthread_create(&th, nullptr, try_mutex, &t);
    pthread_join(th, nullptr);
    if (unlock_result != nullptr) {
        *unlock_result = t.unlock_result;
    }
    return t.result;
}
}  // namespace

// The holder may lock again and must unlock as often; another thread is
// refused without waiting, may not unlock it, and gets it once it is free.
TEST_F(RealTimeKernelTest, MutexRelockAndRefusal) {
    k_mutex m;
    k_mutex_init(&m);
    EXPECT_EQ(k_mutex_unlock(&m), -EINVAL);
    ASSERT_EQ(k_mutex_lock(&m, K_NO_WAIT), 0);
    ASSERT_EQ(k_mutex_lock(&m, K_FOREVER), 0);
    int unlock_result;
    EXPECT_EQ(lock_from_other_thread(&m, K_NO_WAIT, &unlock_result), -EBUSY);
    EXPECT_EQ(unlock_result, -EPERM);
    EXPECT_EQ(lock_from_other_thread(&m, K_MSEC(5)), -EAGAIN);
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    EXPECT_EQ(lock_from_other_thread(&m, K_NO_WAIT), -EBUSY) << "one level is still held";
    EXPECT_EQ(k_mutex_unlock(&m), 0);
    EXPECT_EQ(lock_from_other_thread(&m, K_NO_WAIT), 0);
}

namespace {
struct contender_t {
    k_mutex *mutex;
    int *count;
};
void *contend(void *arg) {
    auto *c = static_cast<contender_t *>(arg);
    for (int i = 0; i < RACE_ROUNDS; i++) {
        k_mutex_lock(c->mutex, K_FOREVER);
        k_mutex_lock(c->mutex, K_FOREVER);
        int v = *c->count;
        sched_yield();
        *c->count = v + 1;
        k_mutex_unlock(c->mutex);
        k_mutex_unlock(c->mutex);
    }
    return nullptr;
}
}  // namespace

TEST_F(RealTimeKernelTest, MutexExcludesContendingThreads) {
    k_mutex m;
    k_mutex_init(&m);
    int count = 0;
    contender_t c{&m, &count};
    pthread_t threads[3];
    for (auto &t : threads) {
        pthread_create(&t, nullptr, contend, &c);
    }
    for (auto &t : threads) {
        pthread_join(t, nullptr);
    }
    EXPECT_EQ(count, 3 * RACE_ROUNDS);
}

namespace {
struct queue_fill_t {
    k_msgq *q;
    int results[4];
};
void fill_from_isr(void *arg) {
    auto *f = static_cast<queue_fill_t *>(arg);
    for (int i = 0; i < 4; i++) {
        char byte = static_cast<char>('a' + i);
        f->results[i] = k_msgq_put(f->q, &byte, K_FOREVER);
    }
}
}  // namespace

// A handler putting into a full queue is refused at once and the queued bytes
// stay; a reader waits at most its timeout; purge empties the queue.
TEST_F(KernelTest, MessageQueueFromInterruptContext) {
    char buffer[3];
    k_msgq q;
    k_msgq_init(&q, buffer, 1, sizeof buffer);
    queue_fill_t f{&q, {}};
    ASSERT_TRUE(sim_isr_post(fill_from_isr, &f));
    sim_kernel_settle();
    EXPECT_EQ(f.results[0], 0);
    EXPECT_EQ(f.results[2], 0);
    EXPECT_EQ(f.results[3], -ENOMSG) << "the full queue drops the fourth byte";
    EXPECT_EQ(k_msgq_num_used_get(&q), 3u);
    char got = 0;
    ASSERT_EQ(k_msgq_get(&q, &got, K_NO_WAIT), 0);
    EXPECT_EQ(got, 'a');
    k_msgq_purge(&q);
    EXPECT_EQ(k_msgq_num_free_get(&q), 3u);
    EXPECT_EQ(k_msgq_get(&q, &got, K_NO_WAIT), -ENOMSG);
    int64_t start = k_uptime_ticks();
    EXPECT_EQ(k_msgq_get(&q, &got, K_TICKS(30)), -EAGAIN);
    EXPECT_EQ(k_uptime_ticks() - start, 30);
    // Wrapping around the ring keeps the order.
    for (char c : {'x', 'y', 'z'}) {
        ASSERT_EQ(k_msgq_put(&q, &c, K_NO_WAIT), 0);
    }
    std::string order;
    while (k_msgq_get(&q, &got, K_NO_WAIT) == 0) {
        order += got;
    }
    EXPECT_EQ(order, "xyz");
}

namespace {
void raise_signal(void *arg) { k_poll_signal_raise(static_cast<k_poll_signal *>(arg), -5); }
}  // namespace

TEST_F(KernelTest, PollSignalRaisedInInterruptContext) {
    k_poll_signal sig;
    k_poll_signal_init(&sig);
    unsigned signaled = 1;
    int result = 1;
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 0u);
    sim_isr_post(raise_signal, &sig);
    sim_kernel_settle();
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 1u);
    EXPECT_EQ(result, -5);
    k_poll_signal_reset(&sig);
    k_poll_signal_check(&sig, &signaled, &result);
    EXPECT_EQ(signaled, 0u);
}

// Timepoints: absolute deadlines that compare and turn back into waits.
TEST_F(KernelTest, TimepointsAndTheSpinningClock) {
    k_timepoint_t never = sys_timepoint_calc(K_FOREVER);
    k_timepoint_t soon = sys_timepoint_calc(K_TICKS(100));
    EXPECT_LT(sys_timepoint_cmp(soon, never), 0);
    EXPECT_TRUE(K_TIMEOUT_EQ(sys_timepoint_timeout(never), K_FOREVER));
    EXPECT_EQ(sys_timepoint_timeout(soon).ticks, 100);
    k_sleep(K_TICKS(60));
    EXPECT_EQ(sys_timepoint_timeout(soon).ticks, 40);
    k_sleep(sys_timepoint_timeout(soon));
    EXPECT_TRUE(sys_timepoint_expired(soon));
    // A thread that spins on the virtual clock sees it move.
    int64_t start = k_uptime_ticks();
    while (k_uptime_ticks() < start + 10) {
    }
}

// The main thread knows its stack: the bounds hold this frame.
TEST_F(KernelTest, MainThreadStackBounds) {
    k_thread_stack_info info = k_current_get()->stack_info;
    uintptr_t here = reinterpret_cast<uintptr_t>(&info);
    EXPECT_GT(here, info.start);
    EXPECT_LT(here, info.start + info.size - info.delta);
    k_thread_priority_set(k_current_get(), 14);
    EXPECT_EQ(k_thread_priority_get(k_current_get()), 14);
}

// The initial thread's stack found without reading the memory map is the one
// the C library reports from it; any other thread's comes from the library.
TEST(ThreadStackTest, InitialThreadBoundsAreTheLibrarys) {
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &limit), 0);
    if (limit.rlim_cur == RLIM_INFINITY) {
        GTEST_SKIP() << "no stack size limit: the library's answer is the only one";
    }
    ASSERT_EQ(gettid(), getpid()) << "the tests run on the initial thread";
    uintptr_t start = 0;
    size_t size = 0;
    ASSERT_TRUE(zkernel::initial_thread_stack(&start, &size));
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    void *addr = nullptr;
    size_t bytes = 0;
    pthread_attr_getstack(&attr, &addr, &bytes);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(start, reinterpret_cast<uintptr_t>(addr));
    EXPECT_EQ(size, bytes);

    struct bounds_t {
        bool initial;
        uintptr_t start, here;
        size_t size;
    } other{};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void *arg) -> void * {
                      auto *b = static_cast<bounds_t *>(arg);
                      uintptr_t s;
                      size_t n;
                      b->initial = zkernel::initial_thread_stack(&s, &n);
                      zkernel::own_stack_bounds(&b->start, &b->size);
                      b->here = reinterpret_cast<uintptr_t>(&s);
                      return nullptr;
                  },
                  &other),
              0);
    pthread_join(thread, nullptr);
    EXPECT_FALSE(other.initial);
    EXPECT_GT(other.here, other.start);
    EXPECT_LT(other.here, other.start + other.size);
}

// A tool that runs one program without starting the kernel still has a clock
// and timed waits.
TEST(KernelClockTest, UptimeRunsWithoutAStartedKernel) {
    ASSERT_FALSE(sim_kernel_running());
    int64_t start = k_uptime_ticks();
    k_event ev;
    k_event_init(&ev);
    EXPECT_EQ(k_event_wait(&ev, 1, false, K_TICKS(20)), 0u);
    EXPECT_GE(k_uptime_ticks() - start, 20);
}

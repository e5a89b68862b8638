// The port layer on the kernel: the 1/1024-s time base, the earliest idle
// deadline, waking the main thread, the 1 ms tick in interrupt context, the
// stack bounds and the words this port does not keep.
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "supervisor/shared/tick.h"
#include "tests/unit/kernel_support.h"

namespace {

class PortTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_EQ(port_init(), SAFE_MODE_NONE);
    }
    void TearDown() override {
        port_disable_tick();
        background_callback_run_all();
        KernelTest::TearDown();
    }
};

TEST_F(PortTest, RawTicksAndSubticks) {
    uint8_t sub = 99;
    EXPECT_EQ(port_get_raw_ticks(&sub), 0u);
    EXPECT_EQ(sub, 0);
    sim_clock_advance(10000);
    EXPECT_EQ(port_get_raw_ticks(nullptr), 1024u) << "1024 ticks per second";
    // One kernel tick is 3.2768 subticks: the subtick runs 0-31 and wraps
    // into the next tick.
    uint64_t last = port_get_raw_ticks(&sub) * 32 + sub;
    for (int i = 0; i < 20; i++) {
        sim_clock_advance(1);
        uint64_t now = port_get_raw_ticks(&sub) * 32 + sub;
        EXPECT_LT(sub, 32);
        EXPECT_TRUE(now - last == 3 || now - last == 4) << now - last;
        last = now;
    }
    EXPECT_EQ(supervisor_ticks_ms64(), 1001u) << "1026 raw ticks at 1002 ms, truncated";
}

// The earliest request holds, in either order; after the idle the deadline is
// forgotten.
TEST_F(PortTest, IdleEndsAtTheEarliestDeadline) {
    for (auto [first, second] : {std::pair<uint32_t, uint32_t>{100, 50}, {50, 100}}) {
        SCOPED_TRACE(first);
        int64_t start = k_uptime_ticks();
        port_interrupt_after_ticks(first);
        port_interrupt_after_ticks(second);
        port_idle_until_interrupt();
        EXPECT_EQ(k_uptime_ticks() - start, 488) << "50 ticks of 1/1024 s, in 100-us kernel ticks";
    }
}

k_timer waker;
void wake_main(k_timer *) { port_wake_main_task(); }

TEST_F(PortTest, AWakeUpEndsTheIdleAndIsNotLost) {
    k_timer_init(&waker, wake_main, nullptr);
    k_timer_start(&waker, K_TICKS(70), K_NO_WAIT);
    int64_t start = k_uptime_ticks();
    port_idle_until_interrupt();
    EXPECT_EQ(k_uptime_ticks() - start, 70) << "no deadline: only the wake-up ends it";
    // A wake-up that comes before the idle begins is not lost.
    port_wake_main_task();
    start = k_uptime_ticks();
    port_interrupt_after_ticks(1000);
    port_idle_until_interrupt();
    EXPECT_EQ(k_uptime_ticks(), start);
}

TEST_F(PortTest, TheTickQueuesTheBackgroundTickAtMostOnce) {
    supervisor_enable_tick();
    supervisor_enable_tick();
    sim_clock_advance(55);
    supervisor_disable_tick();
    sim_clock_advance(20);
    EXPECT_TRUE(background_callback_pending) << "the tick still runs for its other user";
    background_callback_run_all();
    EXPECT_FALSE(background_callback_pending) << "five ticks queued one background tick";
    EXPECT_EQ(supervisor_last_finished_tick(), port_get_raw_ticks(nullptr)) << "the background tick ran now";
    supervisor_disable_tick();
    supervisor_disable_tick();  // one too many does nothing
    sim_clock_advance(50);
    EXPECT_FALSE(background_callback_pending) << "the stopped tick queues nothing";
}

TEST_F(PortTest, StackBoundsAndWordsNotKept) {
    char here;
    EXPECT_LT(port_stack_get_limit(), static_cast<void *>(&here));
    EXPECT_GT(port_stack_get_top(), static_cast<void *>(&here));
    EXPECT_EQ(k_thread_priority_get(k_current_get()), 14);
    port_set_saved_word(0x1234);
    EXPECT_EQ(port_get_saved_word(), 0u);
}

}  // namespace

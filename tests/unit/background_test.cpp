// Background work and status: the callback queue's rules, delays, the status
// line's bytes and switches, and the status LED on its pin.
#include <pthread.h>

#include <atomic>
#include <string>
#include <vector>

#include "ports/zephyr-vl/zephyr/sim/gpio_sim.h"
#include "py/gc.h"
#include "py/version.h"
#include "shared-module/supervisor/StatusBar.h"
#include "supervisor/port.h"
#include "supervisor/shared/background_callback.h"
#include "ports/zephyr-vl/host/console_host.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_bar.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"
#include "tests/unit/kernel_support.h"
#include "tests/unit/test_support.h"

// The console as the status line sees it: what reached the console channel
// and the display terminal, through the real console multiplexer.
namespace {
// Collects console output and display output separately, so a test can tell which of the two a
// title reached.
struct console_t {
    bool display_running = false;  // only the status-line tests run one
    std::string to_console;
    std::string to_display;
};
console_t console;

// The text comes with an explicit length, so it is appended by count and needs no terminating NUL.
void tap(const char *text, unsigned length) { console.to_console.append(text, length); }

// Puts the console back as it was: attached, and writing to the terminal.
void reset_console(bool attached = true) {
    // The fresh object empties both captures but also turns the display off, so the display has to
    // be switched on after this assignment, not before.
    console = console_t();
    console.display_running = true;
    console_host_set_attached(attached);
}
}  // namespace

// This function and the next stand outside the unnamed namespace because they need external
// linkage for the console code to reach them. They play the display terminal: while it is not
// running, a write takes nothing and returns 0; otherwise it takes the whole text.
bool supervisor_terminal_started() { return console.display_running; }
uint32_t supervisor_terminal_write(const char *text, uint32_t length) {
    if (!console.display_running) {
        return 0;
    }
    console.to_display.append(text, length);
    return length;
}

namespace {

// The log of callbacks in the order they ran. Tests compare it whole, so an extra, missing or
// reordered run shows up.
std::vector<std::string> ran;
// Copies the text into a std::string, so the log stays valid after the data itself is gone.
void record(void *data) { ran.push_back(static_cast<const char *>(data)); }

// The queue works on these records themselves, so they have static storage and outlive a test that
// leaves one queued.
background_callback_t a_cb, b_cb, self_cb, nested_cb;

// add_core takes only the record, so its function must have been set by an earlier
// background_callback_add. The callback queues itself on each run; the cycle ends when a test sets
// self_cb.fun to null.
void requeue_self(void *) {
    ran.push_back("self");
    background_callback_add_core(&self_cb);
}
void run_nested(void *) {
    ran.push_back("nested");
    // Queued in the middle of a pass. Neither the nested run nor the delay below may run it, so it
    // is still pending when this callback returns.
    background_callback_add(&a_cb, record, const_cast<char *>("a"));
    background_callback_run_all();  // must not run a
    ol_hal_delay_ms(2);             // nor through a delay
}

class BackgroundTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        port_init();
        ran.clear();
        // Clearing the records is right only while none of them is queued; TearDown drains the
        // queue to ensure that for the next test.
        a_cb = b_cb = self_cb = nested_cb = {};
    }
    void TearDown() override {
        // Whatever a test left queued runs as nothing, and the queue is empty.
        a_cb.fun = b_cb.fun = self_cb.fun = nested_cb.fun = nullptr;
        // Must come after the functions are cleared: with its function still set, self_cb would
        // queue itself again during this pass and stay behind for the next test.
        background_callback_run_all();
        KernelTest::TearDown();
    }
};

TEST_F(BackgroundTest, QueueRules) {
    background_callback_add(&a_cb, record, const_cast<char *>("a"));
    background_callback_add(&b_cb, record, const_cast<char *>("b"));
    // The record is still queued here, so this call adds no second entry and a keeps its place
    // ahead of b.
    background_callback_add(&a_cb, record, const_cast<char *>("a"));
    EXPECT_TRUE(background_callback_pending);
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"})) << "queued twice, run once, in order";
    EXPECT_FALSE(background_callback_pending);

    ran.clear();
    background_callback_add(&self_cb, requeue_self, nullptr);
    background_callback_run_all();
    EXPECT_EQ(ran.size(), 1u) << "a self-queued record waits for the next pass";
    background_callback_run_all();
    EXPECT_EQ(ran.size(), 2u);
    // The second pass left the record queued once more. With a null function the next pass takes
    // it off without a call, and nothing stays pending.
    self_cb.fun = nullptr;
    background_callback_run_all();
    EXPECT_FALSE(background_callback_pending);

    ran.clear();
    background_callback_add(&nested_cb, run_nested, nullptr);
    background_callback_run_all();
    EXPECT_EQ(ran, std::vector<std::string>{"nested"}) << "a nested run does nothing";
    EXPECT_TRUE(background_callback_pending);
    // The outer pass has ended, so this one is no longer nested and runs the a that was left
    // pending.
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<std::string>{"nested", "a"}));
}

void queue_a_from_isr(void *) { background_callback_add(&a_cb, record, const_cast<char *>("isr")); }

// Interrupt handlers queue work and wake the sleeping main thread at once.
TEST_F(BackgroundTest, AnInterruptQueuesAndWakes) {
    for (int round = 0; round < RACE_ROUNDS; round++) {
        sim_isr_post(queue_a_from_isr, nullptr);
        // The flag is tested before each sleep: the handler may already have run, and a wake-up
        // need not mean that work was queued.
        while (!background_callback_pending) {
            port_idle_until_interrupt();
        }
        // Emptying the queue before the next interrupt is posted gives exactly one run per round;
        // two adds of a still queued record would merge into one.
        background_callback_run_all();
    }
    EXPECT_EQ(ran.size(), static_cast<size_t>(RACE_ROUNDS));
    EXPECT_EQ(k_uptime_ticks(), 0) << "no wait ever reached a deadline";
}

// Atomic because the main thread increments it in the callback while the producer thread polls it.
std::atomic<int> produced_runs;
background_callback_t produced_cb;
void count_produced(void *) { produced_runs++; }
void *produce(void *) {
    for (int i = 0; i < RACE_ROUNDS * 5; i++) {
        background_callback_add(&produced_cb, count_produced, nullptr);
        // Waits for run i + 1 before adding again. For i = 0 it spins until the count is 1.
        // Without this wait two adds could merge into one run, the total would fall short, and the
        // main loop would never finish.
        while (produced_runs <= i) {
            sched_yield();
        }
    }
    return nullptr;
}

class RealTimeBackgroundTest : public BackgroundTest {
   protected:
    // Set in the constructor because googletest builds the fixture before it calls SetUp, so the
    // choice is already made when SetUp runs.
    RealTimeBackgroundTest() { virtual_clock_ = false; }
};

// Work queued by another thread while the main thread runs the queue and
// idles is never lost and always wakes the idle: no idle sleeps to its
// deadline.
TEST_F(RealTimeBackgroundTest, WorkFromAnotherThreadWakesTheIdle) {
    produced_runs = 0;
    produced_cb = {};
    pthread_t producer;
    pthread_create(&producer, nullptr, produce, nullptr);
    int slept_to_deadline = 0;
    while (produced_runs < RACE_ROUNDS * 5) {
        background_callback_run_all();
        // Checks again just before sleeping. After the last run the producer queues nothing more,
        // so an idle entered then would last to its deadline and be counted as a lost wake-up.
        if (background_callback_pending || produced_runs == RACE_ROUNDS * 5) {
            continue;
        }
        int64_t before = k_uptime_ticks();
        // Raw ticks run at 1024 per second, so this deadline is five seconds away, far longer than
        // a wake-up should take.
        port_interrupt_after_ticks(5 * 1024);
        port_idle_until_interrupt();
        // Uptime ticks run at 10000 per second, so five seconds are 50000. The comparison adds 1
        // for a sleep of at least 49990, which leaves 1 ms of slack for an idle that ends slightly
        // early at its deadline.
        slept_to_deadline += k_uptime_ticks() - before >= 5 * 10000 - 10;
    }
    // Joined before the final checks, so no other thread still uses the static record or the
    // counter when the test ends.
    pthread_join(producer, nullptr);
    EXPECT_EQ(slept_to_deadline, 0);
    EXPECT_EQ(produced_runs, RACE_ROUNDS * 5);
}

TEST_F(BackgroundTest, DelaysSleepInWholeTicksAndRunBackgroundWork) {
    int64_t start = k_uptime_ticks();
    ol_hal_delay_ms(0);
    EXPECT_EQ(k_uptime_ticks(), start);
    background_callback_add(&a_cb, record, const_cast<char *>("a"));
    ol_hal_delay_ms(100);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    int64_t took = k_uptime_ticks() - start;
    // At ten uptime ticks per millisecond, 100 ms are 1000 ticks: the delay may not end early and
    // may run over by three ticks at most.
    EXPECT_GE(took, 1000);
    EXPECT_LE(took, 1003);
    // A millisecond sleeps one whole raw tick, then spins out the rest of
    // it on background work, and ends.
    start = k_uptime_ticks();
    ol_hal_delay_ms(1);
    // One raw tick is 1000/1024 ms, about 9.8 uptime ticks, so 9 whole ticks is the least that
    // this sleep can show.
    EXPECT_GE(k_uptime_ticks() - start, 9);
    EXPECT_LE(k_uptime_ticks() - start, 20) << "spinning moves the virtual clock only slowly";
}

// Built on the interpreter fixture for its collected heap. It does not prepare the log or the
// static records, so each test clears those it uses.
class BackgroundHeapTest : public InterpreterTest {};

// After a run, records on the collected heap, or carrying its data, are gone;
// static records with static data stay queued.
TEST_F(BackgroundHeapTest, ResetDropsWhatTheRunOwned) {
    ran.clear();
    auto *heap_record = static_cast<background_callback_t *>(gc_alloc(sizeof(background_callback_t), 0));
    *heap_record = {};
    char *heap_data = static_cast<char *>(gc_alloc(8, 0));
    std::strcpy(heap_data, "heap");
    a_cb = b_cb = self_cb = {};
    // The four entries cover static record with static data, heap record with static data, static
    // record with heap data, and again an all-static one. The survivors sit at both ends, so the
    // queue must stay linked after the two between them are removed.
    background_callback_add(&a_cb, record, const_cast<char *>("static"));
    background_callback_add(heap_record, record, const_cast<char *>("record"));
    background_callback_add(&b_cb, record, heap_data);
    background_callback_add(&self_cb, record, const_cast<char *>("static too"));
    background_callback_reset();
    background_callback_run_all();
    EXPECT_EQ(ran, (std::vector<std::string>{"static", "static too"}));
    // b_cb was dropped because of its data, though the record itself is static. If it were still
    // marked as queued, this add would be ignored like the repeated one in QueueRules.
    background_callback_add(&b_cb, record, const_cast<char *>("again"));
    background_callback_run_all();
    EXPECT_EQ(ran.back(), "again") << "a dropped record can be queued again";
}

// Queued data is a root of the collector.
TEST_F(BackgroundHeapTest, QueuedDataSurvivesACollection) {
    ran.clear();
    a_cb = {};
    char *data = static_cast<char *>(gc_alloc(16, 0));
    std::strcpy(data, "kept");
    background_callback_add(&a_cb, record, data);
    // Drops the local pointer before the collection, so that the block depends on the pointer held
    // in the queued record. That record is static and does not lie on the machine stack.
    data = nullptr;
    gc_collect();
    background_callback_run_all();
    EXPECT_EQ(ran, std::vector<std::string>{"kept"});
}

class StatusBarTest : public BackgroundTest {
   protected:
    void SetUp() override {
        BackgroundTest::SetUp();
        reset_console();
        console_host_set_tap(tap);
        // The switches are written directly because the setters can send a title to the console.
        // The object is global, so each test has to start from these values.
        shared_module_supervisor_status_bar_obj.console = true;
        shared_module_supervisor_status_bar_obj.display = true;
        shared_module_supervisor_status_bar_obj.updated = false;
        supervisor_status_bar_init();
    }
    void TearDown() override {
        // The tap is removed before the base TearDown runs the queue, so a title written by
        // leftover work is not captured.
        console_host_set_tap(nullptr);
        console_host_set_attached(true);
        // The terminal functions above serve the whole test program, so the display is turned off
        // again for the tests that follow.
        console.display_running = false;
        BackgroundTest::TearDown();
    }
};

// A terminal title sequence, from ESC ]0; to ESC \. The literal is split before Done because a hex
// escape takes as many hex digits as follow, and the D would be read as part of \x8d.
const std::string DONE_TITLE = "\x1b]0;\xf0\x9f\x90\x8d" "Done | " VELMORA_VERSION_STRING "\x1b\\";
// The same sequence with an empty title, which removes the one shown.
const std::string CLEAR_TITLE = "\x1b]0;\x1b\\";

TEST_F(StatusBarTest, TheTitleAndWhereItGoes) {
    supervisor_status_bar_update();
    EXPECT_EQ(console.to_console, DONE_TITLE);
    EXPECT_EQ(console.to_display, DONE_TITLE);
    EXPECT_TRUE(shared_module_supervisor_status_bar_obj.updated);

    reset_console(false);
    // Turned off after reset_console, which switches the display on; now neither output can take
    // the title.
    console.display_running = false;
    supervisor_status_bar_update();
    EXPECT_EQ(console.to_console, "") << "no console connected";
    EXPECT_EQ(console.to_display, "");
    // The call returns the setting that was in force before it, so false shows that the update did
    // not leave console writes disabled.
    EXPECT_FALSE(serial_console_write_disable(false)) << "the switch is restored";
    reset_console();

    reset_console();
    // Changing the display switch writes the title again, now to the console alone.
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(console.to_console, DONE_TITLE);
    EXPECT_EQ(console.to_display, "");

    reset_console();
    // Both calls repeat the present values: the display was switched off just above and the
    // console is still on.
    shared_module_supervisor_status_bar_set_display(&shared_module_supervisor_status_bar_obj, false);
    shared_module_supervisor_status_bar_set_console(&shared_module_supervisor_status_bar_obj, true);
    EXPECT_EQ(console.to_console, "") << "setting a switch to its value does nothing";
    shared_module_supervisor_status_bar_set_console(&shared_module_supervisor_status_bar_obj, false);
    EXPECT_EQ(console.to_console, CLEAR_TITLE) << "the old title is taken away, then nothing is written";
}

TEST_F(StatusBarTest, UpdatesWhileSuspendedHappenOnceOnResume) {
    // While suspended, neither the updates nor the clear may write, not even through the
    // background pass that follows.
    supervisor_status_bar_suspend();
    supervisor_status_bar_update();
    supervisor_status_bar_update();
    supervisor_status_bar_clear();
    background_callback_run_all();
    EXPECT_EQ(console.to_console, "");
    supervisor_status_bar_resume();
    background_callback_run_all();
    EXPECT_EQ(console.to_console, DONE_TITLE);
    // The capture accumulates, so a second title from this pass would double the text and fail the
    // comparison.
    background_callback_run_all();
    EXPECT_EQ(console.to_console, DONE_TITLE);
    supervisor_status_bar_request_update(false);
    background_callback_run_all();
    EXPECT_EQ(console.to_console, DONE_TITLE) << "an update not forced when nothing is dirty writes nothing";
}

class StatusLedTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        sim_gpio_reset();
        // Brightness and colour are kept outside the fixture, so both are set before the LED is
        // claimed; status_led_init then applies black, as the pin history in the test shows.
        set_status_brightness(255);
        new_status_color(STATUS_BLACK);
    }
    void TearDown() override {
        // The test below has already released the LED itself, so status_led_deinit is called twice
        // there and has to accept that.
        status_led_deinit();
        KernelTest::TearDown();
    }
};

TEST_F(StatusLedTest, ColoursOnGpio25) {
    status_led_init();
    std::vector<sim_gpio_change_t> h = sim_gpio_history(25);
    // ASSERT ends the test here on a wrong size, so the two index accesses below stay within the
    // vector.
    ASSERT_EQ(h.size(), 2u) << "claimed high, then the stored colour (off) applied";
    EXPECT_EQ(h[0].level, 1);
    EXPECT_EQ(h[1].level, 0);
    new_status_color(STATUS_GREEN);
    EXPECT_EQ(sim_gpio_level(25), 1);
    new_status_color(STATUS_BLACK);
    EXPECT_EQ(sim_gpio_level(25), 0);
    // At brightness 0 every channel scales to 0, so even white must leave the pin low.
    set_status_brightness(0);
    EXPECT_EQ(get_status_brightness(), 0);
    for (uint32_t c : {STATUS_GREEN, STATUS_RED, STATUS_WHITE, 0xffffffu}) {
        new_status_color(c);
        EXPECT_EQ(sim_gpio_level(25), 0) << std::hex << c;
    }
    set_status_brightness(8);
    // The pin knows only on and off: one channel that is still nonzero after scaling is enough to
    // light it. The two values here sit on either side of that threshold, 256 / 255 and 248 / 255.
    new_status_color(0x000020);
    EXPECT_EQ(sim_gpio_level(25), 1) << "0x20 * 8 / 255 = 1";
    new_status_color(0x00001f);
    EXPECT_EQ(sim_gpio_level(25), 0) << "0x1f * 8 / 255 = 0";
    // Each channel is scaled separately with integer division: 0x80 * 128 / 255 = 16384 / 255 =
    // 64, which is 0x40.
    EXPECT_EQ(color_brightness(0x808080, 128), 0x404040u);
    status_led_deinit();
    EXPECT_EQ(sim_gpio_flags(25), 0u) << "released";
}

}  // namespace

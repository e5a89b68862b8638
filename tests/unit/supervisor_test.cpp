// The supervisor's own rules: auto-reload's quiet time, suspension and the
// 32-bit tick wrap, and the safe-mode explanations.
#include <string>

#include "ports/zephyr-vl/host/console_host.h"
#include "py/objexcept.h"
#include "py/qstr.h"
#include "py/state.h"
#include "supervisor/port.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/safe_mode.h"
#include "supervisor/shared/tick.h"
#include "tests/unit/kernel_support.h"

namespace {

// The simulated clock counts tenths of a millisecond, so 750 ms are 7500 steps. The product is
// formed in 64 bits, as advance_to_ms32 can ask for almost 2^32 ms.
void advance_ms(uint64_t ms) { sim_clock_advance(static_cast<int64_t>(ms) * 10); }

// Moves the clock on until the 32-bit tick reads target (within a tick).
void advance_to_ms32(uint32_t target) {
    uint32_t now = supervisor_ticks_ms32();
    // The clock can only go forward, and unsigned subtraction gives that distance even when target
    // is below now: from 0x120 to 0 it is 0xFFFFFEE0 ms, on through the wrap.
    advance_ms(static_cast<uint32_t>(target - now));
}

bool reload_pending_for_program() {
    return OL_STATE_THREAD(ol_pending_exception) == ol_reload_exception();
}

// The reload state is global and outlives a test, so SetUp brings it to a known start and TearDown
// clears both the trigger and the pending exception.
class AutoReloadTest : public KernelTest {
   protected:
    void SetUp() override {
        KernelTest::SetUp();
        port_init();
        autoreload_enable();
        // All bits set lifts every suspend reason at once, whichever an earlier test left behind.
        autoreload_resume(~0u);
        OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
        // A different reason is set first, so that RUN_REASON_AUTO_RELOAD seen later must come
        // from the trigger.
        supervisor_set_run_reason(RUN_REASON_STARTUP);
    }
    void TearDown() override {
        autoreload_reset();
        OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
        KernelTest::TearDown();
    }
};

TEST_F(AutoReloadTest, TheFirstWriteStopsTheProgramTheLastSetsTheDeadline) {
    advance_ms(5000);
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending());
    EXPECT_TRUE(reload_pending_for_program());
    EXPECT_EQ(supervisor_get_run_reason(), RUN_REASON_AUTO_RELOAD);
    // Emptied by hand, as if the program had taken the exception; otherwise the second trigger
    // couldn't be seen to leave the slot alone.
    OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;

    advance_ms(500);
    autoreload_trigger();
    EXPECT_FALSE(reload_pending_for_program()) << "a later write only pushes the deadline back";
    // This is 1249 ms after the first write but 749 after the second. A deadline still counted
    // from the first would have passed; the range of 1 to 3 ms below leaves room for the tick's
    // rounding.
    advance_ms(749);
    EXPECT_FALSE(autoreload_ready());
    EXPECT_GE(autoreload_ms_until_ready(), 1u);
    EXPECT_LE(autoreload_ms_until_ready(), 3u);
    advance_ms(3);
    EXPECT_TRUE(autoreload_ready()) << "750 ms after the last write";
    EXPECT_EQ(autoreload_ms_until_ready(), 0u);
    autoreload_reset();
    EXPECT_FALSE(autoreload_pending());
}

TEST_F(AutoReloadTest, SuspensionAndTheSwitch) {
    autoreload_suspend(AUTORELOAD_SUSPEND_REPL);
    // A trigger during suspension is dropped, not kept for later, so the resume that follows finds
    // nothing to do.
    autoreload_trigger();
    autoreload_resume(AUTORELOAD_SUSPEND_REPL);
    EXPECT_FALSE(autoreload_pending()) << "a write during the prompt reloads nothing, then or later";

    autoreload_disable();
    autoreload_trigger();
    EXPECT_FALSE(autoreload_pending()) << "auto-reload off";
    autoreload_enable();

    advance_ms(10);
    autoreload_trigger();
    // Here the order is reversed: the trigger is already recorded, so suspending just holds back
    // readiness. The quiet time goes on running, and after 2000 ms the resume makes the reload
    // ready at once.
    autoreload_suspend(AUTORELOAD_SUSPEND_USB);  // the host writes again
    advance_ms(2000);
    EXPECT_FALSE(autoreload_ready()) << "not while the host is writing";
    autoreload_resume(AUTORELOAD_SUSPEND_USB);
    EXPECT_TRUE(autoreload_ready());
    autoreload_enable();
    EXPECT_FALSE(autoreload_pending()) << "enabling forgets a trigger";
}

TEST_F(AutoReloadTest, AcrossTheWrapOfTheTick) {
    // This is 0x200 = 512 ms before the wrap. After 600 ms the tick reads about 88, and 800 ms in
    // total pass the 750 ms limit, so elapsed time must be taken modulo 2^32.
    advance_to_ms32(0xFFFFFE00u);
    autoreload_trigger();
    advance_ms(600);
    ASSERT_LT(supervisor_ticks_ms32(), 0x200u) << "the tick wrapped";
    EXPECT_FALSE(autoreload_ready());
    advance_ms(200);
    EXPECT_TRUE(autoreload_ready());
    autoreload_reset();

    advance_to_ms32(0);
    ASSERT_EQ(supervisor_ticks_ms32(), 0u);
    // Zero is a valid trigger time, so it can't double as the mark for "no trigger".
    autoreload_trigger();
    EXPECT_TRUE(autoreload_pending()) << "a trigger at tick 0 is still recorded";
}

std::string message_of(int reason) {
    qstr_init();  // the messages refer to interned strings, as the board's start-up sets them
    // With plain line ends off, the console's "\r\n" reaches the captured text, which the expected
    // strings contain. The setting is global, so it is turned back on before returning.
    console_host_set_plain_line_ends(false);
    testing::internal::CaptureStdout();
    // The reason comes in as an int so that numbers without an enumerator, such as 19 and 200, can
    // be tried too.
    print_safe_mode_message(static_cast<safe_mode_t>(reason));
    std::string text = testing::internal::GetCapturedStdout();
    console_host_set_plain_line_ends(true);
    return text;
}

TEST(SafeModeMessages, EachReasonIsExplained) {
    const std::string head = "\r\nYou are in safe mode because:\r\n";
    const std::string tail = "\r\nPress reset to exit safe mode.\r\n";
    const std::string crash = "Velmora core code crashed hard. Whoops!\r\n";
    const std::string issue = "\r\nPlease file an issue with your program at https://velmora.example/issues.";
    EXPECT_EQ(message_of(SAFE_MODE_NONE), "");
    // Reasons the user can act on print their sentence alone; the others are wrapped in the crash
    // line and the request to file an issue. A reason without a text of its own, named or not,
    // falls back to "Unknown reason."
    struct {
        int reason;
        std::string text;
    } cases[] = {
        {SAFE_MODE_BROWNOUT, "Power dipped. Make sure you are providing enough power."},
        {SAFE_MODE_NO_VELMORA, "VELMORA drive could not be found or created."},
        {SAFE_MODE_PROGRAMMATIC, "The `microcontroller` module was used to boot into safe mode."},
        {SAFE_MODE_STACK_OVERFLOW, "Stack overflow. Increase stack size."},
        {SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO, "Boot device must be first (interface #0)."},
        {SAFE_MODE_USB_TOO_MANY_ENDPOINTS, "USB devices need more endpoints than are available."},
        {SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES, "USB devices specify too many interface names."},
        {SAFE_MODE_USER, "You pressed the reset button during boot."},
        {SAFE_MODE_WATCHDOG, "Internal watchdog timer expired."},
        {SAFE_MODE_FLASH_WRITE_FAIL, crash + "Failed to write internal flash." + issue},
        {SAFE_MODE_GC_ALLOC_OUTSIDE_VM, crash + "Heap allocation when VM not running." + issue},
        {SAFE_MODE_HARD_FAULT, crash + "Hard fault: memory access or instruction error." + issue},
        {SAFE_MODE_INTERRUPT_ERROR, crash + "Interrupt error." + issue},
        {SAFE_MODE_MANUAL, crash + "Unknown reason." + issue},
        {SAFE_MODE_NLR_JUMP_FAIL, crash + "NLR jump failed. Likely memory corruption." + issue},
        {SAFE_MODE_NO_HEAP, crash + "Unable to allocate to the heap." + issue},
        {SAFE_MODE_SAFEMODE_PY_ERROR, crash + "Unknown reason." + issue},
        {SAFE_MODE_SDK_FATAL_ERROR, crash + "Third-party firmware fatal error." + issue},
        {19, crash + "Unknown reason." + issue},
        {200, crash + "Unknown reason." + issue},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(message_of(c.reason), head + c.text + tail) << "reason " << c.reason;
    }
}

}  // namespace

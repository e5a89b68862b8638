// Safe mode: the request kept in the saved word across a reset, the start-up
// window, entering safe mode (or halting when already in one) and the texts
// that explain each reason.
#include "supervisor/shared/safe_mode.h"

#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/port.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/tick.h"

namespace {
// The mode of the current boot. It lives in ordinary memory and does not carry over a reset; only
// the saved word does. reset_into_safe_mode writes a reason there, and wait_for_safe_mode_reset
// picks it up early in the next start.
safe_mode_t _safe_mode = SAFE_MODE_NONE;

constexpr char SUPERVISOR_ISSUE_TRACKER[] = "https://velmora.example/issues";
// The saved word holds this pattern in its top and bottom bytes and the reason in bits 8 to 15.
// The mask selects just the two pattern bytes, so a word with other contents is not mistaken for a
// request.
constexpr uint32_t SAFE_MODE_DATA_GUARD = 0xAD0000AF;
constexpr uint32_t SAFE_MODE_DATA_GUARD_MASK = 0xFF0000FF;

// The text is used as the format string, so a percent sign in it would start a conversion.
void print_message(ol_rom_error_text_t msg) { ol_cprintf(&ol_plat_print, msg); }
}  // namespace

safe_mode_t get_safe_mode() { return _safe_mode; }

void set_safe_mode(safe_mode_t reason) { _safe_mode = reason; }

// A reason of 5 is stored as 0xAD0005AF. Nothing happens until a reset, and a later call replaces
// the earlier request.
void safe_mode_on_next_reset(safe_mode_t reason) {
    port_set_saved_word(SAFE_MODE_DATA_GUARD | (static_cast<uint32_t>(reason) << 8));
}

// Decides the mode of this boot: a stored request wins, some reset causes skip the window, and
// otherwise the user gets a short time to press the button or reset. Only the stored request and
// the normal case set _safe_mode here; a button press is just returned.
safe_mode_t wait_for_safe_mode_reset() {
    uint32_t word = port_get_saved_word();
    safe_mode_t pending = static_cast<safe_mode_t>((word >> 8) & 0xFF);
    if ((word & SAFE_MODE_DATA_GUARD_MASK) == SAFE_MODE_DATA_GUARD && pending != SAFE_MODE_NONE) {
        // Clears the reason byte and so uses the request up: 0xAD0005AF becomes 0xAD0000AF.
        // Otherwise each later reset would find it again.
        port_set_saved_word(word & ~0xFF00u);
        set_safe_mode(pending);
        return pending;
    }
    set_safe_mode(SAFE_MODE_NONE);
    // After these causes the start continues without the delay, and the saved word is left as it
    // was.
    mcu_reset_reason_t cause = common_hal_mcu_processor_get_reset_reason();
    if (cause == MCU_RESET_REASON_BROWNOUT || cause == MCU_RESET_REASON_WATCHDOG ||
        cause == MCU_RESET_REASON_RESCUE_DEBUG) {
        return SAFE_MODE_NONE;
    }
    // A reset during the window finds this request.
    safe_mode_on_next_reset(SAFE_MODE_USER);
    status_led_init();
    float delay = 1.0f;
    if (settings_get_float("VELMORA_SAFE_MODE_DELAY", &delay) != SETTINGS_OK) {
        delay = 1.0f;
    }
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // falls back to one second. The upper bound keeps the product with 1000 well inside 64 bits.
    if (!(delay >= 0.0f && delay <= 4294967296.0f)) {
        delay = 1.0f;
    }
    // A delay of 0 gives an empty window: the loop below ends on its first check, before the
    // button is read.
    uint64_t window_ms = static_cast<uint64_t>(static_cast<double>(delay) * 1000.0);
    uint64_t start = supervisor_ticks_ms64();
    bool pressed = false;
    bool lit = false;
    for (;;) {
        uint64_t elapsed = supervisor_ticks_ms64() - start;
        if (elapsed >= window_ms) {
            break;
        }
        if (port_boot_button_pressed()) {
            pressed = true;
            break;
        }
        // Yellow for the first 125 ms of every 250 ms; sleep until the next change.
        bool on = elapsed % 250 < 125;
        if (on != lit) {
            new_status_color(on ? STATUS_YELLOW : STATUS_BLACK);
            lit = on;
        }
        // The next multiple of 125 ms, capped at the end of the window. At 130 ms it is 130 - 5 +
        // 125 = 250, so the sleep is 120 ms, or 123 ticks after rounding up.
        uint64_t next = elapsed - elapsed % 125 + 125;
        if (next > window_ms) {
            next = window_ms;
        }
        uint64_t ms = next - elapsed;
        port_interrupt_after_ticks(static_cast<uint32_t>((ms * 1024 + 999) / 1000));
        port_idle_until_interrupt();
    }
    new_status_color(STATUS_BLACK);
    status_led_deinit();
    if (pressed) {
        return SAFE_MODE_USER;
    }
    // The window passed without a press: putting the old word back withdraws the request, so a
    // reset from now on starts normally.
    port_set_saved_word(word);
    return SAFE_MODE_NONE;
}

void reset_into_safe_mode(safe_mode_t reason) {
    // Relies on the order of the reasons: those up to brownout do not count as faults here, so
    // they neither block a reset nor cause a halt.
    if (_safe_mode > SAFE_MODE_BROWNOUT && reason > SAFE_MODE_BROWNOUT) {
        // A second fault: resetting again could loop forever.
        printk("Already in safe mode\n");
        printk("Reason: %d\n", static_cast<int>(reason));
        printk("Current safe mode: %d\n", static_cast<int>(_safe_mode));
        for (;;) {
            port_idle_until_interrupt();
        }
    }
    // The reason has to be stored before the reset, as the saved word is the only thing that
    // carries it to the next start.
    safe_mode_on_next_reset(reason);
    reset_cpu();
}

// Reached when an exception is raised with no nlr frame left to catch it. There is no place to
// return to, so the only way on is a reset or a halt.
void nlr_jump_fail(ol_obj_t) { reset_into_safe_mode(SAFE_MODE_NLR_JUMP_FAIL); }

// Prints the reason in two steps: reasons with a text of their own are explained directly, and the
// rest are reported as a crash with a request to file an issue.
void print_safe_mode_message(safe_mode_t reason) {
    if (reason == SAFE_MODE_NONE) {
        return;
    }
    print_message(OL_ERROR_TEXT("\r\nYou are in safe mode because:\r\n"));
    ol_rom_error_text_t own = nullptr;
    switch (reason) {
        case SAFE_MODE_BROWNOUT: own = OL_ERROR_TEXT("Power dipped. Make sure you are providing enough power."); break;
        case SAFE_MODE_NO_VELMORA: own = OL_ERROR_TEXT("VELMORA drive could not be found or created."); break;
        case SAFE_MODE_PROGRAMMATIC:
            own = OL_ERROR_TEXT("The `microcontroller` module was used to boot into safe mode.");
            break;
        case SAFE_MODE_STACK_OVERFLOW: own = OL_ERROR_TEXT("Stack overflow. Increase stack size."); break;
        case SAFE_MODE_USB_BOOT_DEVICE_NOT_INTERFACE_ZERO:
            own = OL_ERROR_TEXT("Boot device must be first (interface #0).");
            break;
        case SAFE_MODE_USB_TOO_MANY_ENDPOINTS:
            own = OL_ERROR_TEXT("USB devices need more endpoints than are available.");
            break;
        case SAFE_MODE_USB_TOO_MANY_INTERFACE_NAMES:
            own = OL_ERROR_TEXT("USB devices specify too many interface names.");
            break;
        case SAFE_MODE_USER: own = OL_ERROR_TEXT("You pressed the reset button during boot."); break;
        case SAFE_MODE_WATCHDOG: own = OL_ERROR_TEXT("Internal watchdog timer expired."); break;
        // Leaves own null, which selects the crash report. A new reason that is not a crash
        // therefore needs a case in this switch.
        default: break;
    }
    if (own != nullptr) {
        print_message(own);
    } else {
        // The crash group.
        print_message(OL_ERROR_TEXT("Velmora core code crashed hard. Whoops!\r\n"));
        ol_rom_error_text_t why;
        switch (reason) {
            case SAFE_MODE_FLASH_WRITE_FAIL: why = OL_ERROR_TEXT("Failed to write internal flash."); break;
            case SAFE_MODE_GC_ALLOC_OUTSIDE_VM: why = OL_ERROR_TEXT("Heap allocation when VM not running."); break;
            case SAFE_MODE_HARD_FAULT: why = OL_ERROR_TEXT("Hard fault: memory access or instruction error."); break;
            case SAFE_MODE_INTERRUPT_ERROR: why = OL_ERROR_TEXT("Interrupt error."); break;
            case SAFE_MODE_NLR_JUMP_FAIL: why = OL_ERROR_TEXT("NLR jump failed. Likely memory corruption."); break;
            case SAFE_MODE_NO_HEAP: why = OL_ERROR_TEXT("Unable to allocate to the heap."); break;
            case SAFE_MODE_SDK_FATAL_ERROR: why = OL_ERROR_TEXT("Third-party firmware fatal error."); break;
            // Covers reasons that neither switch lists, so why is set on every path.
            default: why = OL_ERROR_TEXT("Unknown reason."); break;
        }
        print_message(why);
        ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("\r\nPlease file an issue with your program at %s."),
                   SUPERVISOR_ISSUE_TRACKER);
    }
    print_message(OL_ERROR_TEXT("\r\nPress reset to exit safe mode.\r\n"));
}

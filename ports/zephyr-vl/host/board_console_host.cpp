// The host's board at the waiting state: once the console's input has ended
// (a pipe or file drained, a terminal closed) and the code has run, the board
// powers off with status 0, so piped input gives a one-shot run. The console
// is the host channel until USB starts, then the USB console channel.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "ports/zephyr-vl/host/console_host.h"
#include "ports/zephyr-vl/supervisor/usb.h"
#include "ports/zephyr-vl/zephyr/sim/usb_host_sim.h"
#include "supervisor/port.h"

namespace {
std::atomic<bool> usb_end_held{false};

void wake_on_end() { port_wake_main_task(); }

std::atomic<bool> usb_end_seen{false};

// True once the USB console's input has ended and all of it has been read,
// and the waiting state has looked once since (so its prompt is shown first,
// and the end is no key meanwhile).
bool usb_check_end() {
    bool ended = sim_cdc_host_console_input_ended() && usb_console_in_waiting() == 0;
    if (ended && !usb_end_seen.exchange(true)) {
        usb_end_held.store(true);
        return false;
    }
    usb_end_held.store(!ended);
    return ended;
}
}  // namespace

void console_host_usb_attach() { sim_cdc_host_on_console_input_end(wake_on_end); }

bool console_host_usb_end_as_key(uint32_t queued) {
    return queued == 0 && !usb_end_held.load() && sim_cdc_host_console_input_ended();
}

void console_host_usb_byte_read() { usb_end_held.store(false); }

void port_waiting_for_key() {
    if (!(usb_started() ? usb_check_end() : console_host_check_end())) {
        return;
    }
    kill(getpid(), SIGTERM);  // the board runner powers off
    for (;;) {
        pause();
    }
}

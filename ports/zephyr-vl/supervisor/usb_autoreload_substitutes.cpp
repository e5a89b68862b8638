// Stand-ins for the supervisor's auto-reload calls while a build has no
// supervisor lifecycle: they only count what the disk glue asked for.
#include <atomic>

#include "ports/zephyr-vl/supervisor/usb.h"

namespace {
std::atomic<unsigned> suspends, resumes, triggers;
std::atomic<uint32_t> suspended;
}  // namespace

__attribute__((weak)) void autoreload_suspend(uint32_t reason) {
    suspends++;
    suspended |= reason;
}
__attribute__((weak)) void autoreload_resume(uint32_t reason) {
    resumes++;
    suspended &= ~reason;
}
__attribute__((weak)) void autoreload_trigger() { triggers++; }

usb_autoreload_calls_t usb_autoreload_substitute_calls() {
    return {suspends.load(), resumes.load(), triggers.load(), suspended.load()};
}

// Event objects: a set of 32 events; waiters wait for any or all of theirs.
#include "kernel_internal.h"

using namespace zkernel;

namespace {
// One waiter's request, passed through wait's untyped ctx to event_ready. It lives on the waiter's
// stack, which lasts until wait returns.
struct event_wait_t {
    k_event *event;
    uint32_t wanted;
    bool all;
};
bool event_ready(void *ctx) {
    event_wait_t *w = static_cast<event_wait_t *>(ctx);
    uint32_t have = w->event->events & w->wanted;
    // With wanted 0x6 and events 0x2, any is met and all is not. A wanted of 0 meets all at once
    // and can never meet any.
    return w->all ? have == w->wanted : have != 0;
}

uint32_t wait_for(k_event *event, uint32_t events, bool reset, k_timeout_t timeout, bool all) {
    lock_guard g;
    if (reset) {
        // Clears the whole set, not just the wanted bits, so only events set from now on can end
        // the wait.
        event->events = 0;
    }
    event_wait_t w{event, events, all};
    if (!wait(event_ready, &w, deadline_of(timeout))) {
        return 0;
    }
    // The matched bits stay set; taking them is left to k_event_clear.
    return event->events & events;
}
}  // namespace

void k_event_init(k_event *event) {
    lock_guard g;
    event->events = 0;
}

uint32_t k_event_set(k_event *event, uint32_t events) {
    lock_guard g;
    uint32_t previous = event->events;
    event->events = events;
    changed();
    return previous;
}

uint32_t k_event_post(k_event *event, uint32_t events) {
    lock_guard g;
    uint32_t previous = event->events;
    event->events |= events;
    changed();
    return previous;
}

uint32_t k_event_clear(k_event *event, uint32_t events) {
    lock_guard g;
    uint32_t previous = event->events;
    // No changed() is needed: clearing bits cannot make event_ready true for a waiter.
    event->events &= ~events;
    return previous;
}

uint32_t k_event_wait(k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return wait_for(event, events, reset, timeout, false);
}

uint32_t k_event_wait_all(k_event *event, uint32_t events, bool reset, k_timeout_t timeout) {
    return wait_for(event, events, reset, timeout, true);
}

// Background work: records queued from any context (interrupts, other
// threads) and run on the main thread at safe points.
#pragma once

using background_callback_fun = void (*)(void *data);

// One per kind of work, owned by whoever queues it; queued at most once.
struct background_callback_t {
    background_callback_fun fun;
    void *data;
    background_callback_t *next;
    background_callback_t *prev;
};

// Queues an initialised record; queueing a queued record does nothing.
void background_callback_add_core(background_callback_t *cb);
// Sets fun and data, then queues.
void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data);
// Runs everything queued when the call began (main thread only); a call made
// while a run is in progress does nothing.
void background_callback_run_all();
// After a run: drops queued records that lie in, or carry data in, the
// collected heap about to be destroyed.
void background_callback_reset();
// Marks the data of every queued record.
void background_callback_gc_collect();
// Set while anything is queued; the interpreter tests it at polling points.
extern volatile bool background_callback_pending;

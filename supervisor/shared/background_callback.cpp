// The background-callback queue: an intrusive list changed with interrupts
// off. A run takes the whole list, so whatever is queued meanwhile, even a
// record by its own function, waits for the next run.
#include "supervisor/shared/background_callback.h"

#include "py/gc.h"
#include "shared-bindings/microcontroller/interrupts.h"
#include "supervisor/port.h"

namespace {
background_callback_t *volatile callback_head;
background_callback_t *callback_tail;
unsigned background_prevention_count;
}  // namespace

void background_callback_add_core(background_callback_t *cb) {
    common_hal_mcu_disable_interrupts();
    if (cb->prev != nullptr || callback_head == cb) {
        common_hal_mcu_enable_interrupts();
        return;
    }
    cb->next = nullptr;
    cb->prev = callback_tail;
    if (callback_tail != nullptr) {
        callback_tail->next = cb;
    } else {
        callback_head = cb;
    }
    callback_tail = cb;
    background_callback_pending = true;
    common_hal_mcu_enable_interrupts();
    port_wake_main_task();
}

void background_callback_add(background_callback_t *cb, background_callback_fun fun, void *data) {
    cb->fun = fun;
    cb->data = data;
    background_callback_add_core(cb);
}

void background_callback_run_all() {
    port_background_task();
    // The flag goes down before the queue is looked at: a record queued in
    // between raises it again. The fence keeps the store ahead of the load on
    // a host whose other threads run on other cores.
    background_callback_pending = false;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (callback_head == nullptr) {
        return;
    }
    common_hal_mcu_disable_interrupts();
    if (background_prevention_count != 0) {
        // A run further up the stack has taken the queue; leave the flag up
        // for when it returns.
        background_callback_pending = callback_head != nullptr;
        common_hal_mcu_enable_interrupts();
        return;
    }
    background_prevention_count = 1;
    background_callback_t *cb = callback_head;
    callback_head = nullptr;
    callback_tail = nullptr;
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        cb->next = nullptr;
        cb->prev = nullptr;
        background_callback_fun fun = cb->fun;
        void *data = cb->data;
        common_hal_mcu_enable_interrupts();
        if (fun != nullptr) {
            fun(data);
        }
        common_hal_mcu_disable_interrupts();
        cb = next;
    }
    background_prevention_count--;
    common_hal_mcu_enable_interrupts();
}

void background_callback_reset() {
    common_hal_mcu_disable_interrupts();
    background_callback_t *cb = callback_head;
    background_callback_t *kept_head = nullptr;
    background_callback_t *kept_tail = nullptr;
    while (cb != nullptr) {
        background_callback_t *next = cb->next;
        cb->next = nullptr;
        cb->prev = nullptr;
        if (!gc_ptr_on_heap(cb) && !gc_ptr_on_heap(cb->data)) {
            cb->prev = kept_tail;
            if (kept_tail != nullptr) {
                kept_tail->next = cb;
            } else {
                kept_head = cb;
            }
            kept_tail = cb;
        }
        cb = next;
    }
    callback_head = kept_head;
    callback_tail = kept_tail;
    background_callback_pending = kept_head != nullptr;
    background_prevention_count = 0;
    common_hal_mcu_enable_interrupts();
}

void background_callback_gc_collect() {
    // The queue cannot change under the collector: it runs on the main
    // thread and interrupts only append, so walk it with them held off.
    common_hal_mcu_disable_interrupts();
    for (background_callback_t *cb = callback_head; cb != nullptr; cb = cb->next) {
        gc_collect_ptr(cb->data);
        gc_collect_ptr(cb);
    }
    common_hal_mcu_enable_interrupts();
}

void gc_collect_background_roots() { background_callback_gc_collect(); }

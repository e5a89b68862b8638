// Poll signals: the completion flag and result of asynchronous work.
#include "kernel_internal.h"

using namespace zkernel;

void k_poll_signal_init(k_poll_signal *sig) {
    lock_guard g;
    sig->signaled = 0;
    sig->result = 0;
}

void k_poll_signal_reset(k_poll_signal *sig) {
    lock_guard g;
    // Only the flag is cleared; the result of the last raise stays readable.
    sig->signaled = 0;
}

void k_poll_signal_check(k_poll_signal *sig, unsigned int *signaled, int *result) {
    lock_guard g;
    *signaled = sig->signaled;
    *result = sig->result;
}

int k_poll_signal_raise(k_poll_signal *sig, int result) {
    lock_guard g;
    // Flag and result change under one lock, so k_poll_signal_check cannot see the flag beside an
    // older result.
    sig->result = result;
    sig->signaled = 1;
    changed();
    return 0;
}

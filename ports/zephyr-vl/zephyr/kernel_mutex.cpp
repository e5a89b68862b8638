// Mutexes the holder may lock again: an owner and a count.
#include "kernel_internal.h"

using namespace zkernel;

namespace {
bool mutex_free(void *ctx) { return static_cast<k_mutex *>(ctx)->owner == nullptr; }
}  // namespace

int k_mutex_init(k_mutex *mutex) {
    lock_guard g;
    mutex->owner = nullptr;
    mutex->lock_count = 0;
    return 0;
}

int k_mutex_lock(k_mutex *mutex, k_timeout_t timeout) {
    k_thread *me = k_current_get();
    lock_guard g;
    // The holder only adds to the count, since waiting here would be waiting for itself. Each
    // successful lock needs its own unlock.
    if (mutex->owner == me) {
        mutex->lock_count++;
        return 0;
    }
    if (!wait(mutex_free, mutex, deadline_of(timeout))) {
        return K_TIMEOUT_EQ(timeout, K_NO_WAIT) ? -EBUSY : -EAGAIN;
    }
    mutex->owner = me;
    mutex->lock_count = 1;
    return 0;
}

int k_mutex_unlock(k_mutex *mutex) {
    k_thread *me = k_current_get();
    lock_guard g;
    if (mutex->owner == nullptr) {
        return -EINVAL;
    }
    if (mutex->owner != me) {
        return -EPERM;
    }
    // Waiters test owner alone, so only the last unlock announces a change: after three locks, the
    // first two unlocks just lower the count.
    if (--mutex->lock_count == 0) {
        mutex->owner = nullptr;
        changed();
    }
    return 0;
}

// Message queues: a ring of fixed-size messages over the caller's buffer.
#include <cstring>

#include "kernel_internal.h"

using namespace zkernel;

namespace {
// The two readiness tests for wait: k_msgq_put waits for room and k_msgq_get for a message, and
// each ends with changed() so that the other side tests again.
bool has_room(void *ctx) {
    k_msgq *q = static_cast<k_msgq *>(ctx);
    return q->used_msgs < q->max_msgs;
}
bool has_message(void *ctx) { return static_cast<k_msgq *>(ctx)->used_msgs != 0; }
}  // namespace

void k_msgq_init(k_msgq *msgq, char *buffer, size_t msg_size, uint32_t max_msgs) {
    lock_guard g;
    // The buffer stays the caller's and must hold msg_size * max_msgs bytes for as long as the
    // queue is used.
    msgq->buffer = buffer;
    msgq->msg_size = msg_size;
    msgq->max_msgs = max_msgs;
    msgq->read_index = 0;
    msgq->used_msgs = 0;
}

int k_msgq_put(k_msgq *msgq, const void *data, k_timeout_t timeout) {
    lock_guard g;
    // Interrupt handlers never wait.
    if (k_is_in_isr()) {
        timeout = K_NO_WAIT;
    }
    if (!wait(has_room, msgq, deadline_of(timeout))) {
        // With no wait asked for, or none allowed in an interrupt, a full queue gives -ENOMSG; a
        // wait that ran out gives -EAGAIN.
        return K_TIMEOUT_EQ(timeout, K_NO_WAIT) ? -ENOMSG : -EAGAIN;
    }
    // The write position is derived, not stored: with max_msgs 4, read_index 3 and used_msgs 2,
    // the slot is 5 % 4 = 1.
    uint32_t slot = (msgq->read_index + msgq->used_msgs) % msgq->max_msgs;
    std::memcpy(msgq->buffer + slot * msgq->msg_size, data, msgq->msg_size);
    msgq->used_msgs++;
    changed();
    return 0;
}

int k_msgq_get(k_msgq *msgq, void *data, k_timeout_t timeout) {
    lock_guard g;
    if (k_is_in_isr()) {
        timeout = K_NO_WAIT;
    }
    if (!wait(has_message, msgq, deadline_of(timeout))) {
        return K_TIMEOUT_EQ(timeout, K_NO_WAIT) ? -ENOMSG : -EAGAIN;
    }
    std::memcpy(data, msgq->buffer + msgq->read_index * msgq->msg_size, msgq->msg_size);
    msgq->read_index = (msgq->read_index + 1) % msgq->max_msgs;
    msgq->used_msgs--;
    changed();
    return 0;
}

void k_msgq_purge(k_msgq *msgq) {
    lock_guard g;
    msgq->read_index = 0;
    msgq->used_msgs = 0;
    // Threads waiting in k_msgq_put now have room.
    changed();
}

uint32_t k_msgq_num_used_get(k_msgq *msgq) {
    lock_guard g;
    return msgq->used_msgs;
}

uint32_t k_msgq_num_free_get(k_msgq *msgq) {
    lock_guard g;
    return msgq->max_msgs - msgq->used_msgs;
}

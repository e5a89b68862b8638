// deque: a fixed ring of maxlen + 1 slots; one slot always stays free, so the
// ring is empty exactly when i_get = i_put.
#pragma once

#include "py/obj.h"

struct ol_obj_deque_t {
    ol_obj_base_t base;
    size_t alloc;
    size_t i_get;
    size_t i_put;
    ol_obj_t *items;
    uint32_t flags;
};

// Bit 0 of flags: raise IndexError "full" instead of discarding.
constexpr uint32_t OL_DEQUE_FLAG_CHECK_OVERFLOW = 1;

extern const ol_obj_type_t ol_type_deque;

ol_obj_t ol_obj_deque_append(ol_obj_t self_in, ol_obj_t arg);
ol_obj_t ol_obj_deque_appendleft(ol_obj_t self_in, ol_obj_t arg);
ol_obj_t ol_obj_deque_extend(ol_obj_t self_in, ol_obj_t iterable);

// The deque type: appends at both ends that discard from the other end when
// the ring is full (or raise, by flag), pops at both ends, indexing and
// iteration.
#include "py/objdeque.h"

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objpolyiter.h"
#include "py/runtime.h"

// Keeps the items in a ring of alloc slots, where i_get is the leftmost item and i_put the free
// slot after the rightmost. One slot always stays unused, so i_get == i_put can only mean empty,
// and alloc is the maximum length plus one. The append and pop functions move these two positions,
// wrapping at the ends, and indexing, length and iteration are worked out from them. Slots given
// up are set to null so that the ring no longer refers to the old items.
static ol_obj_deque_t *as_deque(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_deque_t>(o); }

static size_t ring_next(const ol_obj_deque_t *self, size_t i) { return i + 1 == self->alloc ? 0 : i + 1; }
static size_t ring_prev(const ol_obj_deque_t *self, size_t i) { return i == 0 ? self->alloc - 1 : i - 1; }

// When i_put has wrapped below i_get, alloc is added back: with 4 slots, i_get 3 and i_put 1, the
// length is 1 + 4 - 3 = 2.
static size_t deque_len(const ol_obj_deque_t *self) {
    return self->i_put >= self->i_get ? self->i_put - self->i_get : self->i_put + self->alloc - self->i_get;
}

ol_obj_t ol_obj_deque_append(ol_obj_t self_in, ol_obj_t arg) {
    ol_obj_deque_t *self = as_deque(self_in);
    size_t new_put = ring_next(self, self->i_put);
    // The overflow test comes before anything is written, so a deque that raises keeps its
    // contents.
    if ((self->flags & OL_DEQUE_FLAG_CHECK_OVERFLOW) && new_put == self->i_get) {
        ol_raise_IndexError(OL_ERROR_TEXT("full"));
    }
    // The free slot is filled first, and the leftmost item is dropped only if i_put then meets
    // i_get. With a maximum length of 0 the ring has one slot, which is cleared again at once, so
    // the deque stays empty.
    self->items[self->i_put] = arg;
    self->i_put = new_put;
    if (self->i_put == self->i_get) {
        // The ring overflowed: the leftmost item goes.
        self->items[self->i_get] = OL_OBJ_NULL;
        self->i_get = ring_next(self, self->i_get);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(deque_append_obj, ol_obj_deque_append);

ol_obj_t ol_obj_deque_appendleft(ol_obj_t self_in, ol_obj_t arg) {
    ol_obj_deque_t *self = as_deque(self_in);
    size_t new_get = ring_prev(self, self->i_get);
    if ((self->flags & OL_DEQUE_FLAG_CHECK_OVERFLOW) && new_get == self->i_put) {
        ol_raise_IndexError(OL_ERROR_TEXT("full"));
    }
    self->i_get = new_get;
    self->items[new_get] = arg;
    // Meeting i_put means the new item took the one free slot. Stepping i_put back makes the slot
    // of the rightmost item the free one again.
    if (self->i_put == new_get) {
        // The rightmost item goes.
        self->i_put = ring_prev(self, self->i_put);
        self->items[self->i_put] = OL_OBJ_NULL;
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(deque_appendleft_obj, ol_obj_deque_appendleft);

// Appends one item at a time, so a full deque drops from the left as it goes, or raises part way
// with the earlier items already added.
ol_obj_t ol_obj_deque_extend(ol_obj_t self_in, ol_obj_t iterable) {
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(iterable, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        ol_obj_deque_append(self_in, item);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(deque_extend_obj, ol_obj_deque_extend);

static ol_obj_t deque_pop(ol_obj_t self_in) {
    ol_obj_deque_t *self = as_deque(self_in);
    if (self->i_get == self->i_put) {
        ol_raise_IndexError(OL_ERROR_TEXT("empty"));
    }
    // i_put points one past the last item, so it steps back before the read; deque_popleft reads
    // first and then steps forward.
    self->i_put = ring_prev(self, self->i_put);
    ol_obj_t item = self->items[self->i_put];
    self->items[self->i_put] = OL_OBJ_NULL;
    return item;
}
OL_DEFINE_CONST_FUN_OBJ_1(deque_pop_obj, deque_pop);

static ol_obj_t deque_popleft(ol_obj_t self_in) {
    ol_obj_deque_t *self = as_deque(self_in);
    if (self->i_get == self->i_put) {
        ol_raise_IndexError(OL_ERROR_TEXT("empty"));
    }
    ol_obj_t item = self->items[self->i_get];
    self->items[self->i_get] = OL_OBJ_NULL;
    self->i_get = ring_next(self, self->i_get);
    return item;
}
OL_DEFINE_CONST_FUN_OBJ_1(deque_popleft_obj, deque_popleft);

static ol_obj_t deque_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 2, 3, false);
    ol_int_t maxlen = ol_obj_get_int(args[1]);
    // Checked before the deque is allocated. A maximum length of 0 is allowed.
    if (maxlen < 0) {
        ol_raise_ValueError(nullptr);
    }
    ol_obj_deque_t *o = static_cast<ol_obj_deque_t *>(ol_obj_malloc_helper(sizeof(ol_obj_deque_t), type));
    ol_obj_t self = ol_obj_from_ptr(o);
    o->items = m_new<ol_obj_t>(static_cast<size_t>(maxlen) + 1);
    o->alloc = static_cast<size_t>(maxlen) + 1;
    o->i_get = o->i_put = 0;
    // The flags are set before the initial items are added, so the overflow check covers them too.
    // Without it, a maximum length of 2 filled from 1, 2, 3 uses 3 slots: the third append brings
    // i_put round to 0, the 1 is dropped, and 2 and 3 remain.
    o->flags = n_args == 3 ? static_cast<uint32_t>(ol_obj_get_int(args[2])) : 0;
    ol_obj_deque_extend(self, args[0]);
    return self;
}

static ol_obj_t deque_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_deque_t *self = as_deque(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->i_get != self->i_put);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(deque_len(self)));
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t deque_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    if (value == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    ol_obj_deque_t *self = as_deque(self_in);
    size_t i = ol_get_index(&ol_type_deque, deque_len(self), index, false);
    // Item i lies i slots after i_get, wrapping at the end: with 4 slots and i_get 3, item 1 is in
    // slot 0.
    size_t slot = (self->i_get + i) % self->alloc;
    if (value == OL_OBJ_SENTINEL) {
        return self->items[slot];
    }
    self->items[slot] = value;
    return ol_const_none;
}

// The iterator holds the deque in buf[1] and the next slot, not the item number, in buf[2]. It
// compares with the current i_put at each step, so items appended on the right during the
// iteration are visited too as long as the ring does not overflow.
static ol_obj_t deque_it_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *it = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    ol_obj_deque_t *deque = as_deque(it->buf[1]);
    size_t pos = static_cast<size_t>(ol_obj_small_int_value(it->buf[2]));
    // A deque emptied or shrunk under the iterator still ends it.
    if (pos == deque->i_put || pos >= deque->alloc) {
        return OL_OBJ_STOP_ITERATION;
    }
    it->buf[2] = ol_obj_new_small_int(static_cast<ol_int_t>(ring_next(deque, pos)));
    return deque->items[pos];
}

// Iteration starts at the slot of the leftmost item; for an empty deque that is also i_put, so the
// first step ends it.
static ol_obj_t deque_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return ol_polymorph_iter_init(iter_buf, deque_it_iternext, self_in,
                                  ol_obj_new_small_int(static_cast<ol_int_t>(as_deque(self_in)->i_get)));
}

constexpr ol_rom_map_elem_t deque_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_append), OL_ROM_PTR(&deque_append_obj)},
    {OL_ROM_QSTR(OL_QSTR_appendleft), OL_ROM_PTR(&deque_appendleft_obj)},
    {OL_ROM_QSTR(OL_QSTR_extend), OL_ROM_PTR(&deque_extend_obj)},
    {OL_ROM_QSTR(OL_QSTR_pop), OL_ROM_PTR(&deque_pop_obj)},
    {OL_ROM_QSTR(OL_QSTR_popleft), OL_ROM_PTR(&deque_popleft_obj)},
};
OL_DEFINE_CONST_DICT(deque_locals_dict, deque_locals_table);

// No print slot: a deque prints as <deque>.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_deque, OL_QSTR_deque, OL_TYPE_FLAG_NONE,
                         make_new, deque_make_new,
                         unary_op, deque_unary_op,
                         subscr, deque_subscr,
                         getiter, deque_getiter,
                         locals_dict, &deque_locals_dict);

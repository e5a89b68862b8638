// The iteration protocol (getiter, iternext, the __getitem__ iterator),
// resumption of generators and other iterators for yield from, and sequence
// unpacking. Native iterators never raise StopIteration: they return
// OL_OBJ_STOP_ITERATION and leave a return value in stop_iteration_arg.
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objgenerator.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

// ---------------------------------------------------------------------------
// The iterator over objects that only have __getitem__: {type, method, self,
// index}, so that it fits the caller's iterator storage.

static ol_obj_t getitem_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *self = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        // These three words are already in the layout ol_call_method_n_kw expects: the function,
        // self or null, then one argument, the index.
        ol_obj_t args[3] = {self->buf[0], self->buf[1], self->buf[2]};
        ol_obj_t value = ol_call_method_n_kw(1, 0, args);
        // The index moves on only after a successful call. If index 3 raises, buf[2] stays at 3
        // and a further request asks for 3 again.
        self->buf[2] = ol_obj_new_small_int(ol_obj_small_int_value(self->buf[2]) + 1);
        nlr_pop();
        return value;
    }
    const ol_obj_type_t *t = ol_obj_get_type(nlr.ret_val);
    // Both ends of the sequence protocol are matched by exact type, so a subclass of IndexError is
    // passed on as an error.
    if (t == &ol_type_StopIteration || t == &ol_type_IndexError) {
        return OL_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

// The ITER_NEXT flag makes ol_getiter return such an object unchanged and lets native_iternext
// find getitem_iternext in its iter slot.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_getitem_iter, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, getitem_iternext);

// ---------------------------------------------------------------------------

// The iter slot, whose meaning the iteration flags give.
static ol_type_slot_t iter_slot(const ol_obj_type_t *type) { return type->slots[type->slot_index.iter - 1]; }

// Tries, in order, the object as its own iterator, the type's iter slot, and __getitem__. The
// result may live inside iter_buf, so the caller's buffer must outlast the iterator; pass null
// when the iterator has to survive the caller's frame.
ol_obj_t ol_getiter(ol_obj_t obj, ol_obj_iter_buf_t *iter_buf) {
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    if (type->flags & OL_TYPE_FLAG_ITER_NEXT) {
        return obj;
    }
    if (OL_TYPE_HAS_SLOT(type, iter)) {
        // FIXME: the iterator of run-time classes allocates for itself and
        // could be spared this buffer.
        if (iter_buf == nullptr) {
            iter_buf = m_new<ol_obj_iter_buf_t>(1);
        }
        ol_getiter_fun_t getiter = (type->flags & OL_TYPE_FLAG_ITER_CUSTOM)
                                       ? iter_slot(type).iter_custom->getiter
                                       : iter_slot(type).getiter;
        ol_obj_t iter = getiter(obj, iter_buf);
        // A null result means that the slot has no iterator to offer after all, and the
        // __getitem__ fallback still gets its chance.
        if (iter != OL_OBJ_NULL) {
            return iter;
        }
    }
    ol_obj_t dest[2];
    ol_load_method_maybe(obj, OL_QSTR___getitem__, dest);
    if (dest[0] != OL_OBJ_NULL) {
        if (iter_buf == nullptr) {
            iter_buf = m_new<ol_obj_iter_buf_t>(1);
        }
        iter_buf->base.type = &ol_type_getitem_iter;
        iter_buf->buf[0] = dest[0];
        iter_buf->buf[1] = dest[1];
        iter_buf->buf[2] = ol_obj_new_small_int(0);
        return ol_obj_from_ptr(iter_buf);
    }
    ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' object isn't iterable"), ol_obj_get_type_qstr(obj));
}

// The next-function of a native iterator, or null for other objects.
static ol_iternext_fun_t native_iternext(const ol_obj_type_t *type) {
    // The stream flag value doubles as the mask of the iteration bits, so a single switch tells
    // the kinds apart.
    switch (type->flags & OL_TYPE_FLAG_ITER_STREAM) {
        case OL_TYPE_FLAG_ITER_NEXT: return iter_slot(type).iternext;
        case OL_TYPE_FLAG_ITER_CUSTOM: return iter_slot(type).iter_custom->iternext;
        case OL_TYPE_FLAG_ITER_STREAM: return ol_stream_unbuffered_iter;
        default: return nullptr;
    }
}

static void load_next_method(ol_obj_t iter, ol_obj_t *dest) {
    ol_load_method_maybe(iter, OL_QSTR___next__, dest);
    if (dest[0] == OL_OBJ_NULL) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' object isn't an iterator"), ol_obj_get_type_qstr(iter));
    }
}

// Unlike ol_iternext, sets no handler: a StopIteration from a Python __next__ leaves as an
// exception, while native iterators still return the stop marker.
ol_obj_t ol_iternext_allow_raise(ol_obj_t iter) {
    // A next-function can come back here through nested iterators, each level using more C stack,
    // so the depth is checked before going further.
    ol_cstack_check_here();
    ol_iternext_fun_t next = native_iternext(ol_obj_get_type(iter));
    if (next != nullptr) {
        OL_STATE_THREAD(stop_iteration_arg) = OL_OBJ_NULL;
        return next(iter);
    }
    ol_obj_t dest[2];
    load_next_method(iter, dest);
    return ol_call_method_n_kw(0, 0, dest);
}

ol_obj_t ol_iternext(ol_obj_t iter) {
    ol_cstack_check_here();
    ol_iternext_fun_t next = native_iternext(ol_obj_get_type(iter));
    if (next != nullptr) {
        // Cleared first, or a return value left by an earlier iterator would be taken for this
        // one's.
        OL_STATE_THREAD(stop_iteration_arg) = OL_OBJ_NULL;
        return next(iter);
    }
    ol_obj_t dest[2];
    load_next_method(iter, dest);
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_obj_t value = ol_call_method_n_kw(0, 0, dest);
        nlr_pop();
        return value;
    }
    // Turns the exception into the native form of the end, so callers test for one marker
    // whichever kind of iterator they hold. Subclasses of StopIteration count too.
    if (ol_obj_is_subclass_fast(ol_obj_get_type(nlr.ret_val), &ol_type_StopIteration)) {
        OL_STATE_THREAD(stop_iteration_arg) = ol_obj_exception_get_value(nlr.ret_val);
        return OL_OBJ_STOP_ITERATION;
    }
    nlr_jump(nlr.ret_val);
}

// ---------------------------------------------------------------------------
// Resumption for yield from.

ol_vm_return_kind_t ol_resume(ol_obj_t self_in, ol_obj_t send_value, ol_obj_t throw_value, ol_obj_t *ret_val) {
    OL_ASSERT((send_value != OL_OBJ_NULL) != (throw_value != OL_OBJ_NULL));
    const ol_obj_type_t *type = ol_obj_get_type(self_in);
    // Generators and coroutines take values and exceptions directly, so they bypass the method
    // lookups below.
    if (type == &ol_type_gen_instance || type == &ol_type_coro_instance) {
        return ol_obj_gen_resume(self_in, send_value, throw_value, ret_val);
    }
    ol_iternext_fun_t next = native_iternext(type);
    // A native next-function cannot receive a value, so this way serves only a sent None. Other
    // values and exceptions need the send, throw or close methods.
    if (next != nullptr && send_value == ol_const_none) {
        OL_STATE_THREAD(stop_iteration_arg) = OL_OBJ_NULL;
        ol_obj_t value = next(self_in);
        if (value != OL_OBJ_STOP_ITERATION) {
            *ret_val = value;
            return OL_VM_RETURN_YIELD;
        }
        // An iterator that ended without a return value leaves null here, and the yield from
        // expression then gets None.
        ol_obj_t arg = OL_STATE_THREAD(stop_iteration_arg);
        *ret_val = arg != OL_OBJ_NULL ? arg : ol_const_none;
        return OL_VM_RETURN_NORMAL;
    }
    ol_obj_t dest[3];
    if (send_value == ol_const_none) {
        ol_load_method_maybe(self_in, OL_QSTR___next__, dest);
        // No handler surrounds this call: a StopIteration from __next__ goes to the caller of
        // ol_resume as a raised exception and is not turned into a normal return.
        if (dest[0] != OL_OBJ_NULL) {
            *ret_val = ol_call_method_n_kw(0, 0, dest);
            return OL_VM_RETURN_YIELD;
        }
    }
    if (send_value != OL_OBJ_NULL) {
        // Raises AttributeError if there is no send method. The value goes into dest[2], directly
        // behind the method and self, where the call expects its first argument.
        ol_load_method(self_in, OL_QSTR_send, dest);
        dest[2] = send_value;
        *ret_val = ol_call_method_n_kw(1, 0, dest);
        return OL_VM_RETURN_YIELD;
    }
    // GeneratorExit asks the iterator to finish, so close is called without the exception and its
    // result is reported as a normal return.
    if (ol_obj_exception_match(throw_value, &ol_type_GeneratorExit)) {
        ol_load_method_maybe(self_in, OL_QSTR_close, dest);
        if (dest[0] != OL_OBJ_NULL) {
            *ret_val = ol_call_method_n_kw(0, 0, dest);
            return OL_VM_RETURN_NORMAL;
        }
    } else {
        ol_load_method_maybe(self_in, OL_QSTR_throw, dest);
        if (dest[0] != OL_OBJ_NULL) {
            dest[2] = throw_value;
            *ret_val = ol_call_method_n_kw(1, 0, dest);
            return OL_VM_RETURN_YIELD;
        }
    }
    // The iterator has no method to take the exception, so it is handed back through ret_val
    // instead of being raised. A StopIteration is replaced first, because the caller could mistake
    // it for an ordinary end.
    if (ol_obj_exception_match(throw_value, &ol_type_StopIteration)) {
        throw_value = ol_obj_new_exception_msg(&ol_type_RuntimeError,
                                               OL_ERROR_TEXT("generator raised StopIteration"));
    }
    *ret_val = throw_value;
    return OL_VM_RETURN_EXCEPTION;
}

// ---------------------------------------------------------------------------
// Unpacking.

[[noreturn]] static void raise_need_more(size_t n) {
    ol_raise_ValueError_varg(OL_ERROR_TEXT("need more than %d values to unpack"), static_cast<int>(n));
}

[[noreturn]] static void raise_too_many(size_t n) {
    ol_raise_ValueError_varg(OL_ERROR_TEXT("too many values to unpack (expected %d)"), static_cast<int>(n));
}

void ol_unpack_sequence(ol_obj_t seq, size_t num, ol_obj_t *items) {
    size_t len;
    ol_obj_t *seq_items;
    if (ol_obj_tuple_or_list_items(seq, &len, &seq_items)) {
        // Both length checks precede the first write, so a mismatch leaves items untouched.
        // Unpacking (a, b) into three names reports "need more than 2 values".
        if (len < num) {
            raise_need_more(len);
        }
        if (len > num) {
            raise_too_many(num);
        }
        // Reverses the order for the value stack: (a, b, c) gives items[0] = c, items[1] = b and
        // items[2] = a.
        for (size_t i = 0; i < num; i++) {
            items[i] = seq_items[num - 1 - i];
        }
        return;
    }
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num; i++) {
        ol_obj_t item = ol_iternext(iter);
        if (item == OL_OBJ_STOP_ITERATION) {
            // i is the number of values received so far; their slots have already been written
            // when this raises.
            raise_need_more(i);
        }
        items[num - 1 - i] = item;
    }
    // One extra request detects a surplus, so an endless iterator fails here instead of being
    // drained.
    if (ol_iternext(iter) != OL_OBJ_STOP_ITERATION) {
        raise_too_many(num);
    }
}

void ol_unpack_ex(ol_obj_t seq, size_t num, ol_obj_t *items) {
    // For a, *b, c, d the packed num is 0x201, one name on the left and two on the right. The
    // result fills four slots: d, c, the list, then a.
    size_t num_left = num & 0xff;
    size_t num_right = (num >> 8) & 0xff;
    size_t len;
    ol_obj_t *seq_items;
    if (ol_obj_tuple_or_list_items(seq, &len, &seq_items)) {
        if (len < num_left + num_right) {
            raise_need_more(len);
        }
        // The list is made before anything is written: items may overlap the
        // caller's slot holding seq, and seq_items is only an interior pointer.
        ol_obj_t middle = ol_obj_new_list(len - num_left - num_right, seq_items + num_left);
        // With that num and the values 0 to 5, the list holds 1, 2, 3, this loop writes 5 and 4 to
        // items[0] and items[1], and the next writes 0 to items[3].
        for (size_t i = 0; i < num_right; i++) {
            items[i] = seq_items[len - 1 - i];
        }
        for (size_t i = 0; i < num_left; i++) {
            items[num_right + 1 + i] = seq_items[num_left - 1 - i];
        }
        items[num_right] = middle;
        return;
    }
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(seq, &iter_buf);
    for (size_t i = 0; i < num_left; i++) {
        ol_obj_t item = ol_iternext(iter);
        if (item == OL_OBJ_STOP_ITERATION) {
            raise_need_more(i);
        }
        // The left names take the highest slots downwards: one left and two right names put the
        // first value into items[3].
        items[num_right + num_left - i] = item;
    }
    ol_obj_t rest = ol_obj_new_list(0, nullptr);
    // The list goes into its final slot while still empty; all later changes are made in place.
    items[num_right] = rest;
    ol_obj_t item;
    // How many values belong to the right-hand names is known only at the end, so everything left
    // is collected first. The iterator must therefore be finite.
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        ol_obj_list_append(rest, item);
    }
    ol_obj_list_t *list = ol_obj_to_ptr<ol_obj_list_t>(rest);
    if (list->len < num_right) {
        raise_need_more(num_left);
    }
    // The right-hand names take the tail of the list: from [2, 3, 4, 5] with two of them, items[0]
    // = 5 and items[1] = 4, and shortening leaves [2, 3].
    for (size_t i = 0; i < num_right; i++) {
        items[i] = list->items[list->len - 1 - i];
    }
    list->len -= num_right;
    // The slots behind the new length are cleared so that the list's spare room keeps no
    // references to the values moved out.
    for (size_t i = 0; i < num_right; i++) {
        list->items[list->len + i] = OL_OBJ_NULL;
    }
}

// The range type: length, attributes, subscription by index and by slice,
// printing and allocation-free iteration.
#include "py/objrange.h"

#include "py/argcheck.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/print.h"
#include "py/runtime.h"

// Describes an arithmetic progression by three numbers and works out its length and items on
// demand, so a range takes the same memory whatever its length. range_len serves truth testing,
// len() and subscription, and a slice of a range is again a range. A loop copies the numbers into
// an iterator written over the caller's buffer, which is why that iterator must not outgrow the
// buffer.
static_assert(sizeof(ol_obj_range_it_t) <= sizeof(ol_obj_iter_buf_t));

static ol_obj_t range_it_iternext(ol_obj_t self_in) {
    ol_obj_range_it_t *self = ol_obj_to_ptr<ol_obj_range_it_t>(self_in);
    // The stop value is excluded, and the sign of step decides from which side cur approaches it.
    if ((self->step > 0 && self->cur < self->stop) || (self->step < 0 && self->cur > self->stop)) {
        ol_obj_t value = ol_obj_new_int(self->cur);
        // A step past the 32-bit range ends the iteration instead of wrapping.
        int64_t next = static_cast<int64_t>(self->cur) + self->step;
        // For example, with cur 2147483646 and step 5 the sum 2147483651 does not fit, so cur
        // becomes stop and the next call ends the iteration.
        self->cur = next == static_cast<ol_int_t>(next) ? static_cast<ol_int_t>(next) : self->stop;
        return value;
    }
    return OL_OBJ_STOP_ITERATION;
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_range_it, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, range_it_iternext);

// Stores the numbers unchecked; a zero step has to be kept out by the caller.
static ol_obj_t new_range(ol_int_t start, ol_int_t stop, ol_int_t step) {
    ol_obj_range_t *o = static_cast<ol_obj_range_t *>(ol_obj_malloc_helper(sizeof(ol_obj_range_t), &ol_type_range));
    o->start = start;
    o->stop = stop;
    o->step = step;
    return ol_obj_from_ptr(o);
}

static ol_int_t range_len(const ol_obj_range_t *self) {
    // In 64 bits: the differences of two 32-bit bounds do not fit 32.
    int64_t len;
    if (self->step > 0) {
        // Adding step - 1 makes the division round up, so a last partial step counts: range(0, 10,
        // 3) gives (10 + 2) / 3 = 4, for 0, 3, 6 and 9.
        len = (static_cast<int64_t>(self->stop) - self->start + self->step - 1) / self->step;
    } else if (self->step == -1) {
        // The general formula gives the same count for -1; this branch only spares the division.
        len = static_cast<int64_t>(self->start) - self->stop;
    } else {
        // The mirror image for negative steps: range(10, 0, -3) gives (-10 - 3 + 1) / -3 = 4, for
        // 10, 7, 4 and 1.
        len = (static_cast<int64_t>(self->stop) - self->start + self->step + 1) / self->step;
    }
    // Bounds that run against the step can give a negative count, as range(5, 0) gives -5; such a
    // range is empty.
    return len < 0 ? 0 : static_cast<ol_int_t>(len);
}

static ol_obj_t range_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 1, 3, false);
    ol_int_t start = 0;
    ol_int_t stop;
    ol_int_t step = 1;
    if (n_args == 1) {
        stop = ol_obj_get_int(args[0]);
    } else {
        start = ol_obj_get_int(args[0]);
        stop = ol_obj_get_int(args[1]);
        if (n_args == 3) {
            step = ol_obj_get_int(args[2]);
            // range_len divides by step, so zero must be refused before the object exists.
            if (step == 0) {
                ol_raise_ValueError_varg(OL_ERROR_TEXT("%q step cannot be zero"), static_cast<qstr>(OL_QSTR_range));
            }
        }
    }
    return new_range(start, stop, step);
}

static void range_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_range_t *self = ol_obj_to_ptr<const ol_obj_range_t>(self_in);
    ol_printf(print, "range(%d, %d", static_cast<int>(self->start), static_cast<int>(self->stop));
    // The start is printed even when it was not given, the step only when it differs from 1:
    // range(5) prints as range(0, 5).
    if (self->step != 1) {
        ol_printf(print, ", %d", static_cast<int>(self->step));
    }
    ol_print_str(print, ")");
}

static ol_obj_t range_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_range_t *self = ol_obj_to_ptr<const ol_obj_range_t>(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(range_len(self) > 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(range_len(self));
        default: return OL_OBJ_NULL;
    }
}

static void range_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    // Stores and deletions return with dest unchanged, so the attributes stay read-only.
    if (dest[0] != OL_OBJ_NULL) {
        return;
    }
    const ol_obj_range_t *self = ol_obj_to_ptr<const ol_obj_range_t>(self_in);
    switch (attr) {
        case OL_QSTR_start: dest[0] = ol_obj_new_small_int(self->start); break;
        case OL_QSTR_stop: dest[0] = ol_obj_new_small_int(self->stop); break;
        case OL_QSTR_step: dest[0] = ol_obj_new_small_int(self->step); break;
        default: break;
    }
}

static ol_obj_t range_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    // The sentinel marks a load; assigning or deleting an item is not supported.
    if (value != OL_OBJ_SENTINEL) {
        return OL_OBJ_NULL;
    }
    const ol_obj_range_t *self = ol_obj_to_ptr<const ol_obj_range_t>(self_in);
    ol_int_t len = range_len(self);
    if (ol_obj_is_type(index, &ol_type_slice)) {
        ol_bound_slice_t s;
        // The slice bounds are positions and are mapped to values. For range(0, 10, 2)[1:4] the
        // length is 5 and the result is range(2, 8, 2); [::-1] gives positions 4 to -1 and so
        // range(8, -2, -2).
        ol_obj_slice_indices(index, len, &s);
        return new_range(self->start + self->step * s.start, self->start + self->step * s.stop,
                         self->step * s.step);
    }
    size_t i = ol_get_index(&ol_type_range, static_cast<size_t>(len), index, false);
    // In range(3, 20, 4), index 2 gives 3 + 2 * 4 = 11.
    return ol_obj_new_int(self->start + static_cast<ol_int_t>(i) * self->step);
}

// The numbers are copied, so the iterator does not refer to the range and several loops over one
// range do not disturb each other.
static ol_obj_t range_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    const ol_obj_range_t *self = ol_obj_to_ptr<const ol_obj_range_t>(self_in);
    ol_obj_range_it_t *it = reinterpret_cast<ol_obj_range_it_t *>(iter_buf);
    it->base.type = &ol_type_range_it;
    it->cur = self->start;
    it->stop = self->stop;
    it->step = self->step;
    return ol_obj_from_ptr(it);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_range, OL_QSTR_range, OL_TYPE_FLAG_NONE,
                         make_new, range_make_new,
                         print, range_print,
                         unary_op, range_unary_op,
                         attr, range_attr,
                         subscr, range_subscr,
                         getiter, range_getiter);

// The slice type: construction, printing, the start/stop/step attributes and
// indices(), and the resolution of a slice against a length.
#include "py/objslice.h"

#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"

// Keeps slice bounds as the objects the caller gave and turns them into integers only once a
// length is known. ol_obj_slice_indices takes the step first, because its sign picks both the
// defaults for missing bounds and the range that resolve_bound clamps the given ones to. The
// indices() method wraps that result in a tuple, while construction, printing and attribute loads
// pass the stored objects on unconverted.
ol_obj_t ol_obj_new_slice(ol_obj_t start, ol_obj_t stop, ol_obj_t step) {
    ol_obj_slice_t *o = static_cast<ol_obj_slice_t *>(ol_obj_malloc_helper(sizeof(ol_obj_slice_t), &ol_type_slice));
    o->start = start;
    o->stop = stop;
    o->step = step;
    return ol_obj_from_ptr(o);
}

// A bound given as an integer, moved into range the way the step direction
// needs: [0, length] going forwards, [-1, length - 1] going backwards.
static ol_int_t resolve_bound(ol_obj_t bound, ol_int_t length, bool backwards) {
    ol_int_t i = ol_obj_get_int(bound);
    // A negative bound counts from the end: with length 5, -2 becomes 3, while -7 becomes -2 and
    // is left for the clamping below.
    if (i < 0) {
        i += length;
    }
    if (backwards) {
        // Here -1 is a finished result meaning one before the first item; adding the length to it
        // again would turn it into the last item.
        if (i < 0) {
            return -1;
        }
        return i >= length ? length - 1 : i;
    }
    if (i < 0) {
        return 0;
    }
    return i > length ? length : i;
}

void ol_obj_slice_indices(ol_obj_t self_in, ol_int_t length, ol_bound_slice_t *result) {
    const ol_obj_slice_t *self = ol_obj_to_ptr<const ol_obj_slice_t>(self_in);
    ol_int_t step = 1;
    if (self->step != ol_const_none) {
        step = ol_obj_get_int(self->step);
        // Zero must be refused before the sign is taken, since it has no direction.
        if (step == 0) {
            ol_raise_ValueError_varg(OL_ERROR_TEXT("%q step cannot be zero"), static_cast<qstr>(OL_QSTR_slice));
        }
    }
    bool backwards = step < 0;
    if (self->start == ol_const_none) {
        result->start = backwards ? length - 1 : 0;
    } else {
        result->start = resolve_bound(self->start, length, backwards);
    }
    if (self->stop == ol_const_none) {
        // With length 5 and step -1, missing bounds give start 4 and stop -1, so the walk covers
        // items 4 down to 0.
        result->stop = backwards ? -1 : length;
    } else {
        result->stop = resolve_bound(self->stop, length, backwards);
    }
    result->step = step;
}

static ol_obj_t slice_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    if (type != &ol_type_slice) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("Cannot subclass slice"));
    }
    ol_arg_check_num(n_args, n_kw, 1, 3, false);
    // A lone argument is the stop, not the start: slice(3) stores None, 3, None.
    if (n_args == 1) {
        return ol_obj_new_slice(ol_const_none, args[0], ol_const_none);
    }
    return ol_obj_new_slice(args[0], args[1], n_args == 3 ? args[2] : ol_const_none);
}

static void slice_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_slice_t *self = ol_obj_to_ptr<const ol_obj_slice_t>(self_in);
    ol_print_str(print, "slice(");
    ol_obj_print_helper(print, self->start, PRINT_REPR);
    ol_print_str(print, ", ");
    ol_obj_print_helper(print, self->stop, PRINT_REPR);
    ol_print_str(print, ", ");
    ol_obj_print_helper(print, self->step, PRINT_REPR);
    ol_print_str(print, ")");
}

// Answers nothing, so a slice is unhashable and always true.
static ol_obj_t slice_unary_op(ol_unary_op_t, ol_obj_t) { return OL_OBJ_NULL; }

static ol_obj_t slice_indices(ol_obj_t self_in, ol_obj_t length) {
    ol_bound_slice_t bound;
    ol_obj_slice_indices(self_in, ol_obj_get_int(length), &bound);
    ol_obj_t items[3] = {ol_obj_new_small_int(bound.start), ol_obj_new_small_int(bound.stop),
                         ol_obj_new_small_int(bound.step)};
    return ol_obj_new_tuple(3, items);
}
OL_DEFINE_CONST_FUN_OBJ_2(slice_indices_obj, slice_indices);

static void slice_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] != OL_OBJ_NULL) {
        // Stores and deletes are not supported.
        return;
    }
    const ol_obj_slice_t *self = ol_obj_to_ptr<const ol_obj_slice_t>(self_in);
    switch (attr) {
        case OL_QSTR_start: dest[0] = self->start; break;
        case OL_QSTR_stop: dest[0] = self->stop; break;
        case OL_QSTR_step: dest[0] = self->step; break;
        case OL_QSTR_indices:
            // The function and the slice go out as a pair, so the call receives the slice as its
            // first argument; the plain attributes fill dest[0] alone.
            dest[0] = ol_obj_from_ptr(&slice_indices_obj);
            dest[1] = self_in;
            break;
        // An unknown name leaves dest[0] at OL_OBJ_NULL, which tells the caller that nothing was
        // found.
        default: break;
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_slice, OL_QSTR_slice, OL_TYPE_FLAG_NONE,
                         make_new, slice_make_new,
                         print, slice_print,
                         unary_op, slice_unary_op,
                         attr, slice_attr);

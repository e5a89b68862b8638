// The sequence helpers shared by tuples, lists, strings, bytes and arrays.
#include "py/sequence.h"

#include <cstring>

#include "py/objlist.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Works on raw runs of items, given as a pointer and a length, so containers with different
// layouts can share it. Slicing goes in two steps: ol_seq_get_fast_slice_indexes adjusts the
// bounds, and ol_seq_slice_len and ol_seq_extract_slice rely on that adjustment. Both comparisons
// swap their operands to turn less-than into greater-than, let the first difference decide, and
// leave an equal prefix to cmp_tail. Nothing is kept between calls.
size_t ol_seq_multiply_len(size_t item_sz, size_t len) {
    // Widened before multiplying, so a product past 32 bits is seen, not wrapped: 4 * 600000000 =
    // 2400000000 raises.
    int64_t product = static_cast<int64_t>(item_sz) * static_cast<int64_t>(len);
    if (product > INT32_MAX) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("small int overflow"));
    }
    return static_cast<size_t>(product);
}

// dest needs room for item_sz * len * times bytes and must not overlap items, because memcpy
// copies each block. Zero times writes nothing.
void ol_seq_multiply(const void *items, size_t item_sz, size_t len, size_t times, void *dest) {
    size_t block = item_sz * len;
    byte *out = static_cast<byte *>(dest);
    for (size_t i = 0; i < times; i++) {
        std::memcpy(out, items, block);
        out += block;
    }
}

bool ol_seq_get_fast_slice_indexes(size_t len, ol_obj_t slice, ol_bound_slice_t *bound) {
    ol_obj_slice_indices(slice, static_cast<ol_int_t>(len), bound);
    if (bound->step < 0) {
        // Make stop exclusive from below, and an empty range stay empty.
        bound->stop++;
        // A raw range of 4 down to -1 now has stop 0 and spans 4 - 0 + 1 = 5 items. An empty one,
        // start 1 and stop 3, reaches stop 4 and is pulled back to 2, which spans 0.
        if (bound->stop > bound->start) {
            bound->stop = bound->start + 1;
        }
    } else if (bound->stop < bound->start) {
        bound->stop = bound->start;
    }
    return bound->step == 1;
}

ol_int_t ol_seq_slice_len(const ol_bound_slice_t *bound) {
    ol_int_t span = bound->step > 0 ? bound->stop - bound->start : bound->start - bound->stop + 1;
    if (span <= 0) {
        return 0;
    }
    ol_int_t step = bound->step > 0 ? bound->step : -bound->step;
    // Rounds up, since a last partial step still selects an item: span 5 with step 2 gives (5 + 1)
    // / 2 = 3.
    return (span + step - 1) / step;
}

ol_obj_t ol_seq_extract_slice(const ol_obj_t *items, const ol_bound_slice_t *bound) {
    ol_int_t n = ol_seq_slice_len(bound);
    // The one allocation comes before items is read; the caller holds the
    // container that items points into.
    ol_obj_t res = ol_obj_new_list(static_cast<size_t>(n), nullptr);
    ol_obj_t *out = ol_obj_to_ptr<ol_obj_list_t>(res)->items;
    // Counting k rather than testing i against stop serves both directions: start 4, stop 0, step
    // -2 copies items 4, 2 and 0.
    for (ol_int_t k = 0, i = bound->start; k < n; k++, i += bound->step) {
        out[k] = items[i];
    }
    return res;
}

// The comparison after the common prefix compared equal: the longer run is
// the greater.
static bool cmp_tail(ol_binary_op_t op, size_t len1, size_t len2) {
    if (len1 != len2) {
        return len1 > len2;
    }
    // Equal runs satisfy == and >= but not >. The callers have already swapped away < and <=.
    return op != OL_BINARY_OP_MORE;
}

bool ol_seq_cmp_bytes(ol_binary_op_t op, const byte *data1, size_t len1, const byte *data2, size_t len2) {
    if (op == OL_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    // a < b is the same as b > a. "ab" < "abc" becomes "abc" > "ab": the two common bytes match
    // and cmp_tail answers 3 > 2.
    if (op == OL_BINARY_OP_LESS || op == OL_BINARY_OP_LESS_EQUAL) {
        const byte *d = data1;
        data1 = data2;
        data2 = d;
        size_t l = len1;
        len1 = len2;
        len2 = l;
        op = op == OL_BINARY_OP_LESS ? OL_BINARY_OP_MORE : OL_BINARY_OP_MORE_EQUAL;
    }
    size_t min_len = len1 < len2 ? len1 : len2;
    int res = min_len > 0 ? std::memcmp(data1, data2, min_len) : 0;
    if (op == OL_BINARY_OP_EQUAL) {
        return res == 0;
    }
    if (res != 0) {
        return res > 0;
    }
    return cmp_tail(op, len1, len2);
}

bool ol_seq_cmp_objs(ol_binary_op_t op, const ol_obj_t *items1, size_t len1, const ol_obj_t *items2, size_t len2) {
    // Nested sequences compare by recursion: deep ones end in the recursion
    // error instead of overflowing the machine stack.
    ol_stack_check();
    if (op == OL_BINARY_OP_EQUAL && len1 != len2) {
        return false;
    }
    if (op == OL_BINARY_OP_LESS || op == OL_BINARY_OP_LESS_EQUAL) {
        const ol_obj_t *t = items1;
        items1 = items2;
        items2 = t;
        size_t l = len1;
        len1 = len2;
        len2 = l;
        op = op == OL_BINARY_OP_LESS ? OL_BINARY_OP_MORE : OL_BINARY_OP_MORE_EQUAL;
    }
    size_t min_len = len1 < len2 ? len1 : len2;
    for (size_t i = 0; i < min_len; i++) {
        if (!ol_obj_equal(items1[i], items2[i])) {
            if (op == OL_BINARY_OP_EQUAL) {
                return false;
            }
            // Only the first unequal pair is ordered, and a result other than the True object
            // counts as false.
            return ol_binary_op(op, items1[i], items2[i]) == ol_const_true;
        }
    }
    return cmp_tail(op, len1, len2);
}

ol_obj_t ol_seq_index_obj(const ol_obj_t *items, size_t len, size_t n_args, const ol_obj_t *args) {
    const ol_obj_type_t *type = ol_obj_get_type(args[0]);
    ol_obj_t value = args[1];
    size_t start = 0;
    size_t stop = len;
    if (n_args >= 3) {
        start = ol_get_index(type, len, args[2], true);
        if (n_args >= 4) {
            stop = ol_get_index(type, len, args[3], true);
        }
    }
    // An empty window, with start at or past stop, goes straight to the ValueError.
    for (size_t i = start; i < stop; i++) {
        if (ol_obj_equal(items[i], value)) {
            return ol_obj_new_small_int(static_cast<ol_int_t>(i));
        }
    }
    ol_raise_ValueError(OL_ERROR_TEXT("object not in sequence"));
}

ol_obj_t ol_seq_count_obj(const ol_obj_t *items, size_t len, ol_obj_t value) {
    ol_int_t n = 0;
    for (size_t i = 0; i < len; i++) {
        if (ol_obj_equal(items[i], value)) {
            n++;
        }
    }
    return ol_obj_new_small_int(n);
}

// Subscription and operators of array, bytearray and memoryview: element and
// slice loads and stores (a slice store may resize an array, even from its own
// block), comparisons over the raw bytes, concatenation, repetition and `in`.
// Indices and slice bounds are resolved before any element is touched, and
// checked again against the length afterwards, since converting them may run
// Python code that changes the array.
#include <cstring>

#include "py/objarray_impl.h"
#include "py/objint.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/objstr_impl.h"
#include "py/runtime.h"
#include "py/sequence.h"

// Gives the array types their operators over one shared object layout: items is the start of the
// block and len counts items, while free is the spare room in an array or bytearray but the
// position of the first item in a view. array_subscr hands slices to the load and store helpers
// and resolves single indices itself; array_binary_op selects comparison, concatenation,
// repetition or search. New results are built with array_new, while stores and in-place operators
// change the object they are given. A null result tells the caller that the operation is not
// supported.
ol_obj_t array_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    ol_obj_array_t *self = as_array(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->len != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->len));
        default: return OL_OBJ_NULL;
    }
}

// ---------------------------------------------------------------------------
// Subscription.

static size_t array_index(ol_obj_array_t *self, ol_obj_t index) {
    // An index that is not a small integer is converted here, which may run Python code. self->len
    // is read only afterwards, for the ol_get_index call, so the range check uses the length the
    // array has by then. An object that cannot be converted is passed on unchanged.
    if (!ol_obj_is_small_int(index)) {
        ol_int_t i;
        if (ol_obj_get_int_maybe(index, &i)) {
            index = ol_obj_new_int(i);
        }
    }
    return ol_get_index(self->base.type, self->len, index, false);
}

// Gives item positions with start <= stop <= len, using the length as it stands on return. The
// helper is handed the length before it resolves the bounds, so both are cut back afterwards:
// bounds 2 and 8 become 2 and 5 if the array shrank from 10 items to 5, and 1 and 1 if it shrank
// to 1.
static void array_slice_bounds(ol_obj_array_t *self, ol_obj_t index, size_t *start, size_t *stop) {
    ol_bound_slice_t bound;
    if (!ol_seq_get_fast_slice_indexes(self->len, index, &bound)) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
    }
    *stop = static_cast<size_t>(bound.stop) < self->len ? static_cast<size_t>(bound.stop) : self->len;
    *start = static_cast<size_t>(bound.start) < *stop ? static_cast<size_t>(bound.start) : *stop;
}

static ol_obj_t array_load_slice(ol_obj_array_t *self, ol_obj_t index) {
    size_t start, stop;
    array_slice_bounds(self, index, &start, &stop);
    size_t n = stop - start;
    if (array_is_view(self)) {
        // A view of the same memory: nothing is copied.
        size_t offset = self->free + start;
        // Offsets add up through nested views: taking [3:] of a view that starts at item 2 gives
        // offset 5. The sum is checked before it goes into the free field, which must not exceed
        // this limit.
        if (offset > OL_OBJ_ARRAY_FREE_MAX) {
            ol_raise_OverflowError_varg(OL_ERROR_TEXT("memoryview offset too large"));
        }
        // The new view keeps the start of the whole block in items, not the address of its first
        // item. array_store_slice depends on this to recognise a view of the array it is changing.
        ol_obj_array_t *view = as_array(ol_obj_new_memoryview(static_cast<char>(self->typecode), n, self->items));
        view->free = offset;
        return ol_obj_from_ptr(view);
    }
    size_t size = array_item_size(self);
    ol_obj_array_t *o = array_new(array_code(self), n);
    // An empty slice skips the copy, because memcpy must not be given a null pointer even for zero
    // bytes.
    if (n != 0) {
        std::memcpy(o->items, static_cast<const byte *>(self->items) + start * size, n * size);
    }
    return ol_obj_from_ptr(o);
}

[[noreturn]] static void raise_incompatible() {
    ol_raise_ValueError(OL_ERROR_TEXT("lhs and rhs should be compatible"));
}

// Replaces the items from start to stop with those of value. A view accepts only the same number
// of items, while an array grows or shrinks and its tail is moved to fit. The source must match in
// item size but not in type code, so bytes can be stored only where items are one byte wide.
static ol_obj_t array_store_slice(ol_obj_array_t *self, ol_obj_t index, ol_obj_t value) {
    bool is_view = array_is_view(self);
    if (is_view && !array_view_writable(self)) {
        return OL_OBJ_NULL;
    }
    size_t start, stop;
    array_slice_bounds(self, index, &start, &stop);
    size_t size = array_item_size(self);
    const byte *src;
    size_t src_len;
    bool aliased = false;
    if (ol_obj_is_array_family(value)) {
        ol_obj_array_t *s = as_array(value);
        if (array_item_size(s) != size) {
            raise_incompatible();
        }
        src = array_first(s);
        src_len = s->len;
        // Equal block starts mean shared memory, whether value is this very array or a view of it.
        // Two objects without a block both have null items and do not count as shared.
        aliased = s->items != nullptr && s->items == self->items;
    } else if (ol_obj_is_type(value, &ol_type_bytes)) {
        if (size != 1) {
            raise_incompatible();
        }
        src = ol_obj_str_get_data_no_check(value, &src_len);
    } else {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("array/bytes required on right side"));
    }
    size_t old_n = stop - start;
    if (is_view) {
        if (src_len != old_n) {
            raise_incompatible();
        }
        // The source may overlap the target when both lie in one block, hence memmove.
        if (src_len != 0) {
            std::memmove(array_first(self) + start * size, src, src_len * size);
        }
        return ol_const_none;
    }
    // Size in bytes of what follows the slice, taken while len is still the old length.
    size_t tail = (self->len - stop) * size;
    // Growing, by example: in 6 items, replacing 1:3 with 4 items gives adj 2; the 3 tail items
    // move from position 3 to 5, the new ones fill 1 to 4, and len becomes 8.
    if (src_len > old_n) {
        size_t adj = src_len - old_n;
        byte *copy = nullptr;
        if (aliased) {
            // The source is (a view of) this array's own block, which is about
            // to move and be rearranged: take its bytes first.
            copy = static_cast<byte *>(m_malloc_without_collect(src_len * size));
            std::memcpy(copy, src, src_len * size);
            src = copy;
        }
        array_reserve(self, adj);
        // items is read only after array_reserve, which may move the block. The tail then moves up
        // before the new items are written, as they would otherwise overwrite its beginning.
        byte *items = static_cast<byte *>(self->items);
        std::memmove(items + (start + src_len) * size, items + stop * size, tail);
        std::memcpy(items + start * size, src, src_len * size);
        array_take_free(self, adj);
        self->len += adj;
        if (copy != nullptr) {
            m_free(copy);
        }
    } else {
        size_t adj = old_n - src_len;
        byte *items = static_cast<byte *>(self->items);
        // The new items go in before the tail moves down, because a source in this same block may
        // lie where the tail is about to land. They end at or before stop, so they cannot touch
        // the tail. Replacing 1:3 of 6 items with one item moves the tail from 3 to 2, leaves len
        // at 5 and adds 1 to free.
        if (src_len != 0) {
            std::memmove(items + start * size, src, src_len * size);
        }
        if (tail != 0) {
            std::memmove(items + (start + src_len) * size, items + stop * size, tail);
        }
        self->len -= adj;
        array_set_free(self, self->free + adj);
    }
    // Keeps value in use up to here: src is only a pointer into its storage, and a collection
    // during array_reserve must not free that storage before it has been copied.
    asm volatile("" : : "g"(value) : "memory");
    return ol_const_none;
}

// The value argument selects the operation: OL_OBJ_SENTINEL asks for a load, null for a deletion,
// and anything else is the object to store.
ol_obj_t array_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    ol_obj_array_t *self = as_array(self_in);
    if (value == OL_OBJ_NULL) {
        // Deletion is not supported, by index or by slice.
        return OL_OBJ_NULL;
    }
    if (ol_obj_is_type(index, &ol_type_slice)) {
        return value == OL_OBJ_SENTINEL ? array_load_slice(self, index) : array_store_slice(self, index, value);
    }
    char code = array_code(self);
    if (value == OL_OBJ_SENTINEL) {
        // The index is resolved in its own statement, before self->items is read, since converting
        // it may run code that moves the block.
        size_t i = array_index(self, index);
        return ol_binary_get_val_array(code, self->items, array_offset(self) + i);
    }
    if (array_is_view(self) && !array_view_writable(self)) {
        return OL_OBJ_NULL;
    }
    // The value is converted before the index is resolved and the element
    // written, so that what the conversion does cannot leave the write stale.
    byte elem[8];
    // The item is encoded at position 0 of the local buffer, so a conversion that raises leaves
    // the array untouched. The buffer limits items to 8 bytes.
    ol_binary_set_val_array(code, elem, 0, value);
    size_t i = array_index(self, index);
    size_t size = array_item_size(self);
    std::memcpy(array_first(self) + i * size, elem, size);
    return ol_const_none;
}

// ---------------------------------------------------------------------------
// Binary operations.

// Comparisons: code 1 counts as 'b' and upper case as lower case, and either
// side's being unsigned makes the comparison unsigned. Only equal codes that
// are not floats compare, and ordering needs an unsigned comparison.
static ol_obj_t array_compare(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in) {
    ol_buffer_info_t lhs, rhs;
    // A right side that offers no buffer compares as False, for the ordering operators as well as
    // for equality.
    if (!ol_get_buffer(rhs_in, &rhs, OL_BUFFER_READ)) {
        return ol_const_false;
    }
    array_get_buffer(lhs_in, &lhs, OL_BUFFER_READ);
    bool is_unsigned = false;
    auto normalise = [&is_unsigned](int code) {
        if (code == OL_BYTEARRAY_TYPECODE) {
            is_unsigned = true;
            return 'b';
        }
        if (code >= 'A' && code <= 'Z') {
            is_unsigned = true;
            // Adding 32 turns an ASCII capital into its small letter: 'H' (72) becomes 'h' (104).
            return static_cast<char>(code + 32);
        }
        return static_cast<char>(code);
    };
    char lcode = normalise(lhs.typecode);
    char rcode = normalise(rhs.typecode);
    // 'h' against 'H' passes for every comparison, whereas 'b' against 'b' passes only for
    // equality. Floats are refused because their bytes do not decide equality: 0.0 and -0.0 are
    // equal but differ in a bit, and a NaN has the same bytes as itself without being equal.
    if (lcode != rcode || lcode == 'f' || lcode == 'd' || (op != OL_BINARY_OP_EQUAL && !is_unsigned)) {
        ol_raise_NotImplementedError(nullptr);
    }
    return ol_obj_new_bool(ol_seq_cmp_bytes(op, static_cast<const byte *>(lhs.buf), lhs.len,
                                            static_cast<const byte *>(rhs.buf), rhs.len));
}

static ol_obj_t array_concat(ol_obj_array_t *self, ol_obj_t rhs_in) {
    ol_buffer_info_t rhs;
    ol_get_buffer_raise(rhs_in, &rhs, OL_BUFFER_READ);
    size_t size = array_item_size(self);
    // Only whole items are taken: 5 bytes added to an array of 2-byte items give 2 items, and the
    // last byte is dropped.
    size_t rhs_n = rhs.len / size;
    size_t len = self->len;
    // Tested by subtraction, because the sum len + rhs_n could wrap round and look small.
    if (rhs_n > SIZE_MAX - len) {
        m_malloc_fail(SIZE_MAX);
    }
    ol_obj_array_t *o = array_new(array_code(self), len + rhs_n);
    // Neither operand's memory moves or changes during the allocation.
    byte *out = static_cast<byte *>(o->items);
    if (len != 0) {
        std::memcpy(out, self->items, len * size);
    }
    if (rhs_n != 0) {
        std::memcpy(out + len * size, rhs.buf, rhs_n * size);
    }
    asm volatile("" : : "g"(rhs_in) : "memory");
    return ol_obj_from_ptr(o);
}

// The repetition count: an integer (negative counts as 0), or null when rhs is
// not an integer.
static bool repeat_count(ol_obj_t rhs, size_t *n) {
    if (!ol_obj_is_int(rhs)) {
        return false;
    }
    ol_int_t v = ol_obj_get_int(rhs);
    *n = v < 0 ? 0 : static_cast<size_t>(v);
    return true;
}

// Always builds a new array, from a view too, whose items are reached through array_first. A count
// of 0 gives an empty one.
static ol_obj_t array_repeat(ol_obj_array_t *self, size_t n) {
    size_t len = ol_seq_multiply_len(self->len, n);
    ol_obj_array_t *o = array_new(array_code(self), len);
    size_t bytes = self->len * array_item_size(self);
    byte *out = static_cast<byte *>(o->items);
    // The test on bytes ends the loop at once for an empty source, however large n is.
    for (size_t i = 0; i < n && bytes != 0; i++) {
        std::memcpy(out + i * bytes, array_first(self), bytes);
    }
    return ol_obj_from_ptr(o);
}

// Sizes the block for exactly len * n items, leaves the first copy in place and fills the rest
// from it: 2 items times 3 puts further copies at positions 2 and 4. No room is left over, so free
// ends at 0. The caller must not pass a view, whose free is an offset.
static void array_repeat_in_place(ol_obj_array_t *self, size_t n) {
    if (n == 0) {
        self->len = 0;
        array_set_capacity(self, 0);
        return;
    }
    size_t len = ol_seq_multiply_len(self->len, n);
    size_t bytes = self->len * array_item_size(self);
    array_set_capacity(self, len);
    // Read after the capacity change, which may have moved the block.
    byte *items = static_cast<byte *>(self->items);
    for (size_t i = 1; i < n && bytes != 0; i++) {
        std::memcpy(items + i * bytes, items, bytes);
    }
    self->len = len;
    self->free = 0;
}

ol_obj_t array_binary_op(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in) {
    ol_obj_array_t *self = as_array(lhs_in);
    bool is_view = array_is_view(self);
    size_t n;
    switch (op) {
        case OL_BINARY_OP_LESS:
        case OL_BINARY_OP_MORE:
        case OL_BINARY_OP_EQUAL:
        case OL_BINARY_OP_LESS_EQUAL:
        case OL_BINARY_OP_MORE_EQUAL: return array_compare(op, lhs_in, rhs_in);
        case OL_BINARY_OP_ADD: return is_view ? OL_OBJ_NULL : array_concat(self, rhs_in);
        case OL_BINARY_OP_INPLACE_ADD:
            if (is_view) {
                return OL_OBJ_NULL;
            }
            array_extend_impl(lhs_in, rhs_in);
            return lhs_in;
        case OL_BINARY_OP_MULTIPLY:
        case OL_BINARY_OP_REVERSE_MULTIPLY:
            return repeat_count(rhs_in, &n) ? array_repeat(self, n) : OL_OBJ_NULL;
        case OL_BINARY_OP_INPLACE_MULTIPLY:
            // A view never resizes the memory it views: `*=` falls back to `*`.
            if (is_view || !repeat_count(rhs_in, &n)) {
                return OL_OBJ_NULL;
            }
            array_repeat_in_place(self, n);
            return lhs_in;
        case OL_BINARY_OP_CONTAINS: {
            ol_buffer_info_t rhs;
            if (ol_get_buffer(rhs_in, &rhs, OL_BUFFER_READ)) {
                // Only a bytearray is searched for a run of bytes; an array or a view answers
                // False to any operand with a buffer.
                if (self->base.type != &ol_type_bytearray) {
                    return ol_const_false;
                }
                // The empty run is contained even in an empty bytearray, so this test must come
                // before the one on self->len.
                if (rhs.len == 0) {
                    return ol_const_true;
                }
                const byte *found = self->len == 0 ? nullptr
                                    : find_subbytes(static_cast<const byte *>(self->items), self->len,
                                                    static_cast<const byte *>(rhs.buf), rhs.len, 1);
                return ol_obj_new_bool(found != nullptr);
            }
            if (ol_obj_is_int(rhs_in) || ol_obj_is_float(rhs_in)) {
                ol_raise_NotImplementedError(nullptr);
            }
            return ol_const_false;
        }
        default: return OL_OBJ_NULL;
    }
}

// A stand-in for the bytearray view that Python block devices receive, used
// until the byte-array type provides ol_obj_new_bytearray_by_ref (its strong
// definition replaces this weak one). It offers what a block device needs:
// the buffer protocol, len, byte indexing and slice reads and writes of step 1.
// FIXME: goes away once bytearray exists.
#include <cstring>

#include "extmod/vfs_blockdev.h"
#include "py/objslice.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/sequence.h"

namespace {

// Presents a stretch of raw memory to Python as a mutable byte sequence, without copying it.
// ol_obj_new_bytearray_by_ref stores just a pointer and a length, and the type's slots work
// straight on that memory, so a store through the view changes the caller's buffer. Nothing here
// frees the memory, so it has to outlive every use of the view.
struct block_view_t {
    ol_obj_base_t base;
    size_t len;
    byte *items;
};

block_view_t *as_view(ol_obj_t o) { return ol_obj_to_ptr<block_view_t>(o); }

// The request flags are ignored: reading and writing are both granted, with items typed as
// unsigned bytes.
ol_int_t view_buffer(ol_obj_t self_in, ol_buffer_info_t *info, ol_uint_t) {
    block_view_t *self = as_view(self_in);
    info->buf = self->items;
    info->len = self->len;
    info->typecode = 'B';
    return 0;
}

ol_obj_t view_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    switch (op) {
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(as_view(self_in)->len));
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(as_view(self_in)->len != 0);
        default: return OL_OBJ_NULL;
    }
}

}  // namespace

// Declared ahead because view_subscr passes the type's address to ol_get_index, while the type's
// definition in turn names view_subscr.
extern const ol_obj_type_t ol_type_block_view;

// One slot serves three operations, told apart by value: OL_OBJ_NULL is a delete, which is
// declined, OL_OBJ_SENTINEL is a load, and anything else is stored.
static ol_obj_t view_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    block_view_t *self = as_view(self_in);
    if (value == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    if (ol_obj_is_type(index, &ol_type_slice)) {
        ol_bound_slice_t b;
        if (!ol_seq_get_fast_slice_indexes(self->len, index, &b)) {
            ol_raise_NotImplementedError(OL_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        size_t start = static_cast<size_t>(b.start), n = static_cast<size_t>(b.stop - b.start);
        if (value == OL_OBJ_SENTINEL) {
            return ol_obj_new_bytes(self->items + start, n);
        }
        ol_buffer_info_t src;
        ol_get_buffer_raise(value, &src, OL_BUFFER_READ);
        // The view cannot grow or shrink, so a slice takes exactly as many bytes as it spans:
        // [4:8] accepts 4.
        if (src.len != n) {
            ol_raise_NotImplementedError(OL_ERROR_TEXT("array/bytes required on right side"));
        }
        // The source may be another view of the same memory, so the ranges can overlap.
        std::memmove(self->items + start, src.buf, n);
        return ol_const_none;
    }
    size_t i = ol_get_index(&ol_type_block_view, self->len, index, false);
    if (value == OL_OBJ_SENTINEL) {
        return ol_obj_new_small_int(self->items[i]);
    }
    // Only the low eight bits are kept: 256 is stored as 0 and -1 as 255.
    self->items[i] = static_cast<byte>(ol_obj_get_int(value));
    return ol_const_none;
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_block_view, OL_QSTR_bytearray, OL_TYPE_FLAG_NONE,
                         unary_op, view_unary_op,
                         subscr, view_subscr,
                         buffer, view_buffer);

__attribute__((weak)) ol_obj_t ol_obj_new_bytearray_by_ref(size_t n, void *items) {
    block_view_t *o = static_cast<block_view_t *>(ol_obj_malloc_helper(sizeof(block_view_t), &ol_type_block_view));
    o->len = n;
    o->items = static_cast<byte *>(items);
    return ol_obj_from_ptr(o);
}

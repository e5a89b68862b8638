// The tuple type: construction, hashing, comparison, concatenation and
// repetition, subscription with step-1 slices, iteration, count and index.
#include "py/objtuple.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "py/objslice.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/sequence.h"
#include "py/stackctrl.h"

// Implements an immutable sequence whose items sit in the same block as its header and length.
// Empty results share this one constant, so code that fills a new tuple must not write when the
// length is 0. Operations that know the size ask ol_obj_new_tuple for an unfilled block and copy
// the items in before returning it. Types with the same layout are recognised by their iterator
// function and can go through the same operations.
constexpr ol_obj_tuple_t ol_const_empty_tuple_obj = {{&ol_type_tuple}, 0, {}};

static ol_obj_tuple_t *as_tuple(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_tuple_t>(o); }

ol_obj_t ol_obj_new_tuple(size_t n, const ol_obj_t *items) {
    if (n == 0) {
        return ol_const_empty_tuple();
    }
    ol_obj_tuple_t *o = static_cast<ol_obj_tuple_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_tuple_t) + n * sizeof(ol_obj_t), &ol_type_tuple));
    o->len = n;
    // A null items pointer leaves the filling to the caller, who must set all n slots before
    // anything reads the tuple.
    if (items != nullptr) {
        std::memcpy(o->items, items, n * sizeof(ol_obj_t));
    }
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_tuple_maybe(size_t n, const ol_obj_t *items) {
    if (n == 0) {
        return ol_const_empty_tuple();
    }
    ol_obj_tuple_t *o = static_cast<ol_obj_tuple_t *>(m_malloc_maybe(sizeof(ol_obj_tuple_t) + n * sizeof(ol_obj_t)));
    // Here a failed allocation gives null instead of raising. It cannot be confused with an empty
    // tuple, which has already been returned.
    if (o == nullptr) {
        return OL_OBJ_NULL;
    }
    // The raw allocator sets no header, so the type is stored by hand.
    o->base.type = &ol_type_tuple;
    o->len = n;
    if (items != nullptr) {
        std::memcpy(o->items, items, n * sizeof(ol_obj_t));
    }
    return ol_obj_from_ptr(o);
}

bool ol_obj_is_tuple_like(ol_obj_t o) {
    if (!ol_obj_is_obj(o) || o == OL_OBJ_NULL) {
        return false;
    }
    const ol_obj_type_t *type = ol_obj_get_type(o);
    // A type counts as tuple-like if it iterates with the tuple's own function. The flag test must
    // come before the slot is read as getiter, since stream iterators use that slot differently.
    // Slot indexes start at 1, hence the subtraction.
    return type == &ol_type_tuple ||
           (OL_TYPE_HAS_SLOT(type, iter) && !(type->flags & OL_TYPE_FLAG_ITER_STREAM) &&
            type->slots[type->slot_index.iter - 1].getiter == ol_obj_tuple_getiter);
}

void ol_obj_tuple_get(ol_obj_t o, size_t *len, ol_obj_t **items) {
    OL_ASSERT(ol_obj_is_tuple_like(o));
    // The caller receives a pointer into the tuple itself, not a copy, so it is valid only as long
    // as the tuple is.
    ol_obj_tuple_t *t = as_tuple(o);
    *len = t->len;
    *items = t->items;
}

void ol_obj_tuple_del(ol_obj_t o) {
    OL_ASSERT(ol_obj_is_type(o, &ol_type_tuple));
    // The block is freed at once, so the caller must hold the last reference.
    m_del(as_tuple(o));
}

void ol_obj_tuple_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t kind) {
    const ol_obj_tuple_t *o = ol_obj_to_ptr<const ol_obj_tuple_t>(o_in);
    const char *item_separator = ", ";
    if (kind == PRINT_JSON) {
        // For JSON output the print object must be the extended kind that carries separators; this
        // cast relies on it.
        item_separator = reinterpret_cast<const ol_print_ext_t *>(print)->item_separator;
        ol_print_str(print, "[");
    } else {
        ol_print_str(print, "(");
        // Items print in repr form whatever was asked for, so str(('a',)) shows the quotes.
        kind = PRINT_REPR;
    }
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ol_print_str(print, item_separator);
        }
        ol_obj_print_helper(print, o->items[i], kind);
    }
    if (kind == PRINT_JSON) {
        ol_print_str(print, "]");
    } else {
        // The comma marks a tuple of one, as in (1,), which would otherwise read as a
        // parenthesised value.
        if (o->len == 1) {
            ol_print_str(print, ",");
        }
        ol_print_str(print, ")");
    }
}

static ol_obj_t tuple_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 1, false);
    if (n_args == 0) {
        return ol_const_empty_tuple();
    }
    // An exact tuple is returned as it is, since it cannot change. Instances of derived types are
    // iterated and become plain tuples.
    if (ol_obj_is_type(args[0], &ol_type_tuple)) {
        return args[0];
    }
    // Collect into a buffer that doubles, then build the tuple in one block.
    size_t alloc = 4;
    size_t len = 0;
    ol_obj_t *items = m_new<ol_obj_t>(alloc);
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(args[0], &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        // Capacity goes 4, 8, 16 and so on, so a fifth item moves the buffer to 8 slots. The final
        // tuple is allocated for exactly len items.
        if (len >= alloc) {
            items = m_renew(items, alloc * 2);
            alloc *= 2;
        }
        items[len++] = item;
    }
    ol_obj_t tuple = ol_obj_new_tuple(len, items);
    m_del(items);
    return tuple;
}

ol_obj_t ol_obj_tuple_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_tuple_t *self = as_tuple(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->len != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->len));
        case OL_UNARY_OP_HASH: {
            // Nested tuples hash by recursion. Wraps in the small-int width.
            ol_stack_check();
            // The starting value is an address, so hashes should not be stored or compared between
            // runs.
            uint32_t hash = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ol_const_empty_tuple_obj));
            for (size_t i = 0; i < self->len; i++) {
                // Addition ignores order, so (1, 2) and (2, 1) hash alike and equality has to tell
                // them apart.
                hash += static_cast<uint32_t>(ol_obj_small_int_value(ol_unary_op(OL_UNARY_OP_HASH, self->items[i])));
            }
            // Shifting left and back discards the top bit of the 32-bit sum, which makes the
            // result fit a small int.
            return ol_obj_new_small_int(static_cast<ol_int_t>(hash << 1) >> 1);
        }
        default: return OL_OBJ_NULL;
    }
}

// The right operand of a tuple operation as a tuple-like object: itself, or
// the native tuple part of an instance of a class derived from tuple; null
// when it is neither.
static ol_obj_t tuple_operand(ol_obj_t rhs) {
    if (ol_obj_is_tuple_like(rhs)) {
        return rhs;
    }
    if (!ol_obj_is_obj(rhs) || rhs == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    // Reached only for real object pointers, because the test above has turned away immediate
    // values and null.
    ol_obj_t native = ol_obj_cast_to_native_base(rhs, &ol_type_tuple);
    return native != OL_OBJ_NULL && ol_obj_is_tuple_like(native) ? native : OL_OBJ_NULL;
}

ol_obj_t ol_obj_tuple_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    ol_obj_tuple_t *self = as_tuple(lhs);
    switch (op) {
        case OL_BINARY_OP_ADD:
        case OL_BINARY_OP_INPLACE_ADD: {
            rhs = tuple_operand(rhs);
            // Null reports the operation as unsupported and leaves the outcome to the caller, here
            // and in the other cases.
            if (rhs == OL_OBJ_NULL) {
                return OL_OBJ_NULL;
            }
            size_t len = self->len;
            size_t rlen = as_tuple(rhs)->len;
            ol_obj_t res = ol_obj_new_tuple(len + rlen, nullptr);
            // When both sides are empty, res is the shared constant, which must not be written to.
            if (len + rlen > 0) {
                std::memcpy(as_tuple(res)->items, self->items, len * sizeof(ol_obj_t));
                std::memcpy(as_tuple(res)->items + len, as_tuple(rhs)->items, rlen * sizeof(ol_obj_t));
            }
            return res;
        }
        case OL_BINARY_OP_MULTIPLY:
        case OL_BINARY_OP_INPLACE_MULTIPLY:
        case OL_BINARY_OP_REVERSE_MULTIPLY: {
            ol_int_t times;
            if (!ol_obj_get_int_maybe(rhs, &times)) {
                return OL_OBJ_NULL;
            }
            // Zero and negative counts give the empty tuple, which also keeps the cast to size_t
            // below from seeing a negative number.
            if (times <= 0 || self->len == 0) {
                return ol_const_empty_tuple();
            }
            size_t len = self->len;
            size_t new_len = ol_seq_multiply_len(len, static_cast<size_t>(times));
            // The block size must fit too, or the allocation would wrap.
            ol_seq_multiply_len(sizeof(ol_obj_t), new_len + 2);
            ol_obj_t res = ol_obj_new_tuple(new_len, nullptr);
            ol_seq_multiply(as_tuple(lhs)->items, sizeof(ol_obj_t), len, static_cast<size_t>(times),
                            as_tuple(res)->items);
            return res;
        }
        case OL_BINARY_OP_EQUAL:
        case OL_BINARY_OP_LESS:
        case OL_BINARY_OP_LESS_EQUAL:
        case OL_BINARY_OP_MORE:
        case OL_BINARY_OP_MORE_EQUAL: {
            rhs = tuple_operand(rhs);
            if (rhs == OL_OBJ_NULL) {
                return OL_OBJ_NULL;
            }
            ol_obj_tuple_t *other = as_tuple(rhs);
            return ol_obj_new_bool(ol_seq_cmp_objs(op, self->items, self->len, other->items, other->len));
        }
        default: return OL_OBJ_NULL;
    }
}

ol_obj_t ol_obj_tuple_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    // The sentinel marks a load. Any other value asks for a store or a delete, which a tuple does
    // not support.
    if (value != OL_OBJ_SENTINEL) {
        return OL_OBJ_NULL;
    }
    ol_obj_tuple_t *self = as_tuple(self_in);
    if (ol_obj_is_type(index, &ol_type_slice)) {
        ol_bound_slice_t bound;
        if (!ol_seq_get_fast_slice_indexes(self->len, index, &bound)) {
            ol_raise_NotImplementedError(OL_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        // The slice bounds are already resolved against the length: for (1, 2, 3, 4)[1:3] start is
        // 1 and stop is 3, so two items are copied beginning at item 1.
        size_t n = static_cast<size_t>(bound.stop - bound.start);
        ol_obj_t res = ol_obj_new_tuple(n, nullptr);
        if (n > 0) {
            std::memcpy(as_tuple(res)->items, as_tuple(self_in)->items + bound.start, n * sizeof(ol_obj_t));
        }
        return res;
    }
    // The item is read without a further bounds test, relying on ol_get_index to give a position
    // inside the tuple or raise.
    return self->items[ol_get_index(&ol_type_tuple, self->len, index, false)];
}

static ol_obj_t tuple_it_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *it = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    // Entry 1 of the buffer holds the tuple and entry 2 the next position as a small int, as
    // ol_obj_tuple_getiter set them up.
    ol_obj_tuple_t *tuple = as_tuple(it->buf[1]);
    ol_int_t cur = ol_obj_small_int_value(it->buf[2]);
    // The position is not advanced at the end, so further calls keep reporting the stop.
    if (static_cast<size_t>(cur) >= tuple->len) {
        return OL_OBJ_STOP_ITERATION;
    }
    it->buf[2] = ol_obj_new_small_int(cur + 1);
    return tuple->items[cur];
}

// The address of this function is also what ol_obj_is_tuple_like compares. A type that puts it in
// its iter slot is therefore treated as a tuple and must keep the tuple's layout. The iteration
// state lives in the caller's buffer.
ol_obj_t ol_obj_tuple_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return ol_polymorph_iter_init(iter_buf, tuple_it_iternext, self_in, ol_obj_new_small_int(0));
}

static ol_obj_t tuple_count(ol_obj_t self_in, ol_obj_t value) {
    ol_obj_tuple_t *self = as_tuple(self_in);
    return ol_seq_count_obj(self->items, self->len, value);
}
OL_DEFINE_CONST_FUN_OBJ_2(tuple_count_obj, tuple_count);

static ol_obj_t tuple_index(size_t n_args, const ol_obj_t *args) {
    ol_obj_tuple_t *self = as_tuple(args[0]);
    // The argument array is passed on whole, so the value to find is args[1] and the optional
    // limits follow it.
    return ol_seq_index_obj(self->items, self->len, n_args, args);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(tuple_index_obj, 2, 4, tuple_index);

constexpr ol_rom_map_elem_t tuple_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_count), OL_ROM_PTR(&tuple_count_obj)},
    {OL_ROM_QSTR(OL_QSTR_index), OL_ROM_PTR(&tuple_index_obj)},
};
OL_DEFINE_CONST_DICT(tuple_locals_dict, tuple_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_tuple, OL_QSTR_tuple, OL_TYPE_FLAG_JSON,
                         make_new, tuple_make_new,
                         print, ol_obj_tuple_print,
                         unary_op, ol_obj_tuple_unary_op,
                         binary_op, ol_obj_tuple_binary_op,
                         subscr, ol_obj_tuple_subscr,
                         getiter, ol_obj_tuple_getiter,
                         locals_dict, &tuple_locals_dict);

// Gives direct access to the items of tuple-like objects and exact lists. On false, len and items
// are left unset. The pointer reaches into the object, so for a list it may go stale once the list
// grows.
bool ol_obj_tuple_or_list_items(ol_obj_t o, size_t *len, ol_obj_t **items) {
    if (ol_obj_is_tuple_like(o)) {
        ol_obj_tuple_get(o, len, items);
        return true;
    }
    if (ol_obj_is_type(o, &ol_type_list)) {
        ol_obj_list_get(o, len, items);
        return true;
    }
    return false;
}

// array and bytearray: creation from every kind of initializer, the growth of
// the element block, append and extend, printing, iteration and the buffer
// export that all three buffer types share, and the two type records.
#include "py/objarray.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objarray_impl.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/vstr.h"

bool ol_obj_is_array_family(ol_obj_t o) {
    return ol_obj_is_type(o, &ol_type_array) || ol_obj_is_type(o, &ol_type_bytearray) ||
           ol_obj_is_type(o, &ol_type_memoryview);
}

// ---------------------------------------------------------------------------
// The element block.

size_t array_bytes(size_t n, size_t size) {
    if (size != 0 && n > SIZE_MAX / size) {
        m_malloc_fail(SIZE_MAX);
    }
    return n * size;
}

ol_obj_array_t *array_new(char typecode, size_t n) {
    // Pad bytes and half floats exist for structure packing only: they have no
    // element conversion.
    if (typecode == 'x' || typecode == 'e') {
        ol_raise_ValueError(OL_ERROR_TEXT("bad typecode"));
    }
    size_t n_bytes = array_bytes(n, ol_binary_get_size('@', typecode, nullptr));
    const ol_obj_type_t *type = typecode == OL_BYTEARRAY_TYPECODE ? &ol_type_bytearray : &ol_type_array;
    ol_obj_array_t *o = static_cast<ol_obj_array_t *>(ol_obj_malloc_helper(sizeof(ol_obj_array_t), type));
    o->typecode = static_cast<uint8_t>(typecode);
    o->free = 0;
    o->len = n;
    // Elements are never object references: a leaf block, never scanned, and
    // zero-filled by the heap.
    o->items = m_malloc_without_collect(n_bytes);
    return o;
}

void array_set_free(ol_obj_array_t *self, size_t free) {
    self->free = free > OL_OBJ_ARRAY_FREE_MAX ? OL_OBJ_ARRAY_FREE_MAX : free;
}

void array_set_capacity(ol_obj_array_t *self, size_t n) {
    OL_ASSERT(n >= self->len);
    size_t size = array_item_size(self);
    size_t n_bytes = array_bytes(n, size);
    if (self->items == nullptr || (self->typecode & OL_OBJ_ARRAY_TYPECODE_FLAG_SHARED)) {
        // A view may still read the old block, or it is not ours: copy, and
        // leave the old block to its other users and the collector.
        void *p = m_malloc_without_collect(n_bytes);
        if (self->len != 0) {
            std::memcpy(p, self->items, self->len * size);
        }
        self->items = p;
        self->typecode &= ~OL_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
    } else if (n_bytes == 0) {
        m_free(self->items);
        self->items = nullptr;
    } else {
        // On failure this raises and the block keeps its contents.
        self->items = m_realloc(self->items, n_bytes);
    }
    array_set_free(self, n - self->len);
}

void array_reserve(ol_obj_array_t *self, size_t n) {
    if (self->free < n) {
        if (n > SIZE_MAX - self->len) {
            m_malloc_fail(SIZE_MAX);
        }
        array_set_capacity(self, self->len + n);
    }
}

void array_take_free(ol_obj_array_t *self, size_t n) {
    // Room beyond what free records may be in use after a large reservation.
    self->free = self->free >= n ? self->free - n : 0;
}

// ---------------------------------------------------------------------------
// Constructors for other modules.

ol_obj_t ol_obj_new_bytearray(size_t n, const void *items) {
    ol_obj_array_t *o = array_new(OL_BYTEARRAY_TYPECODE, n);
    if (n != 0) {
        std::memcpy(o->items, items, n);
    }
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_bytearray_of_zeros(size_t n) { return ol_obj_from_ptr(array_new(OL_BYTEARRAY_TYPECODE, n)); }

ol_obj_t ol_obj_new_bytearray_by_ref(size_t n, void *items) {
    ol_obj_array_t *o = static_cast<ol_obj_array_t *>(ol_obj_malloc_helper(sizeof(ol_obj_array_t), &ol_type_bytearray));
    // The caller's memory is never resized or freed: growing copies it.
    o->typecode = OL_BYTEARRAY_TYPECODE | OL_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
    o->free = 0;
    o->len = n;
    o->items = items;
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_memoryview(char typecode, size_t nitems, void *items) {
    ol_obj_array_t *o = static_cast<ol_obj_array_t *>(ol_obj_malloc_helper(sizeof(ol_obj_array_t), &ol_type_memoryview));
    o->typecode = static_cast<uint8_t>(typecode);
    o->free = 0;
    o->len = nitems;
    o->items = items;
    return ol_obj_from_ptr(o);
}

// The bytes a byte-string method built become the new bytearray's elements.
ol_obj_t ol_obj_new_bytearray_from_vstr(vstr_t *vstr) {
    if (vstr->fixed_buf || vstr->len == 0) {
        ol_obj_t o = ol_obj_new_bytearray(vstr->len, vstr->buf);
        vstr->len = 0;
        return o;
    }
    ol_obj_array_t *o = static_cast<ol_obj_array_t *>(ol_obj_malloc_helper(sizeof(ol_obj_array_t), &ol_type_bytearray));
    o->typecode = OL_BYTEARRAY_TYPECODE;
    o->len = vstr->len;
    o->items = vstr->buf;
    array_set_free(o, vstr->alloc - vstr->len);
    vstr->buf = nullptr;
    vstr->len = 0;
    vstr->alloc = 0;
    return ol_obj_from_ptr(o);
}

// ---------------------------------------------------------------------------
// append and extend.

static ol_obj_array_t *array_self(ol_obj_t self_in) {
    ol_obj_array_t *self = as_array(self_in);
    OL_ASSERT(!array_is_view(self));
    return self;
}

static void array_append_impl(ol_obj_array_t *self, ol_obj_t arg) {
    // Convert first: a conversion that runs Python code may change the array.
    byte elem[8];
    char code = array_code(self);
    ol_binary_set_val_array(code, elem, 0, arg);
    size_t size = array_item_size(self);
    if (self->free == 0) {
        array_set_capacity(self, self->len + 8);
    }
    std::memcpy(static_cast<byte *>(self->items) + self->len * size, elem, size);
    self->len++;
    self->free--;
}

static ol_obj_t array_append(ol_obj_t self_in, ol_obj_t arg) {
    array_append_impl(array_self(self_in), arg);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_array_append_obj, array_append);

void array_extend_impl(ol_obj_t self_in, ol_obj_t arg) {
    ol_obj_array_t *self = array_self(self_in);
    ol_buffer_info_t bufinfo;
    if (!ol_get_buffer(arg, &bufinfo, OL_BUFFER_READ)) {
        ol_obj_iter_buf_t iter_buf;
        ol_obj_t iter = ol_getiter(arg, &iter_buf);
        ol_obj_t item;
        while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
            array_append_impl(self, item);
        }
        return;
    }
    size_t size = array_item_size(self);
    size_t n = bufinfo.len / size;
    const byte *src = static_cast<const byte *>(bufinfo.buf);
    if (self->free < n) {
        // The source may be the array's own block (extending by itself): it
        // follows the block if the block moves.
        const byte *block = static_cast<const byte *>(self->items);
        bool own = block != nullptr && src >= block && src < block + (self->len + self->free) * size;
        size_t src_offset = own ? static_cast<size_t>(src - block) : 0;
        array_reserve(self, n);
        if (own) {
            src = static_cast<const byte *>(self->items) + src_offset;
        }
    }
    array_take_free(self, n);
    if (n != 0) {
        std::memmove(static_cast<byte *>(self->items) + self->len * size, src, n * size);
    }
    self->len += n;
    asm volatile("" : : "g"(arg) : "memory");
}

static ol_obj_t array_extend(ol_obj_t self_in, ol_obj_t arg) {
    array_extend_impl(self_in, arg);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_array_extend_obj, array_extend);

// ---------------------------------------------------------------------------
// Construction.

static ol_obj_t array_construct(char typecode, ol_obj_t init) {
    ol_buffer_info_t bufinfo;
    bool raw = typecode == OL_BYTEARRAY_TYPECODE ? ol_get_buffer(init, &bufinfo, OL_BUFFER_READ)
               : (ol_obj_is_type(init, &ol_type_bytes) || ol_obj_is_type(init, &ol_type_bytearray)) &&
                     ol_get_buffer(init, &bufinfo, OL_BUFFER_READ);
    if (raw) {
        size_t size = ol_binary_get_size('@', typecode, nullptr);
        if (bufinfo.len % size != 0) {
            ol_raise_ValueError(OL_ERROR_TEXT("bytes length not a multiple of item size"));
        }
        ol_obj_array_t *o = array_new(typecode, bufinfo.len / size);
        // The allocation neither moves nor changes the initializer's memory.
        if (bufinfo.len != 0) {
            std::memcpy(o->items, bufinfo.buf, bufinfo.len);
        }
        asm volatile("" : : "g"(init) : "memory");
        return ol_obj_from_ptr(o);
    }
    ol_obj_t len_in = ol_obj_len_maybe(init);
    ol_int_t n = len_in == OL_OBJ_NULL ? 0 : ol_obj_small_int_value(len_in);
    if (n < 0) {
        n = 0;
    }
    ol_obj_array_t *o = array_new(typecode, static_cast<size_t>(n));
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(init, &iter_buf);
    ol_obj_t item;
    size_t i = 0;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        if (i < static_cast<size_t>(n)) {
            // The new array is not reachable from Python yet: its block stays.
            ol_binary_set_val_array(typecode, o->items, i++, item);
        } else {
            array_append_impl(o, item);
        }
    }
    if (i < static_cast<size_t>(n)) {
        // The initializer gave fewer items than its length said.
        o->len = i;
        array_set_free(o, static_cast<size_t>(n) - i);
    }
    return ol_obj_from_ptr(o);
}

static ol_obj_t array_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    (void)type;
    ol_arg_check_num(n_args, n_kw, 1, 2, false);
    if (!ol_obj_is_str(args[0])) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                                ol_obj_get_type_qstr(args[0]), static_cast<qstr>(OL_QSTR_str));
    }
    char typecode = *ol_obj_str_get_str(args[0]);
    if (n_args == 1) {
        return ol_obj_from_ptr(array_new(typecode, 0));
    }
    return array_construct(typecode, args[1]);
}

static ol_obj_t bytearray_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    (void)type;
    ol_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return ol_obj_from_ptr(array_new(OL_BYTEARRAY_TYPECODE, 0));
    }
    ol_obj_t arg = args[0];
    if (ol_obj_is_int(arg) || ol_obj_is_bool(arg)) {
        if (n_args != 1) {
            ol_raise_TypeError(OL_ERROR_TEXT("wrong number of arguments"));
        }
        // A negative length is a huge unsigned size, which the heap refuses.
        size_t n = static_cast<size_t>(ol_obj_get_int(arg));
        return ol_obj_from_ptr(array_new(OL_BYTEARRAY_TYPECODE, n));
    }
    if (ol_obj_is_str(arg) && n_args == 1) {
        ol_raise_TypeError(OL_ERROR_TEXT("string argument without an encoding"));
    }
    return array_construct(OL_BYTEARRAY_TYPECODE, arg);
}

// ---------------------------------------------------------------------------
// Printing, iteration and the buffer.

static void array_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    (void)kind;
    ol_obj_array_t *self = as_array(self_in);
    char code = array_code(self);
    // The block and the length are read again for each element: a sink that
    // runs Python code could change the object while it prints.
    if (code == OL_BYTEARRAY_TYPECODE) {
        char quote = ol_str_quote_for(static_cast<const byte *>(self->items), self->len);
        ol_printf(print, "bytearray(b%c", quote);
        for (size_t i = 0; i < self->len; i++) {
            ol_str_print_quoted_byte(print, static_cast<const byte *>(self->items)[i], quote);
        }
        ol_printf(print, "%c)", quote);
        return;
    }
    ol_printf(print, "array('%c'", code);
    if (self->len != 0) {
        ol_print_str(print, ", [");
        for (size_t i = 0; i < self->len; i++) {
            if (i > 0) {
                ol_print_str(print, ", ");
            }
            ol_obj_print_helper(print, ol_binary_get_val_array(code, self->items, i), PRINT_REPR);
        }
        ol_print_str(print, "]");
    }
    ol_print_str(print, ")");
}

// {type, array, offset, cur} in the caller's iterator storage.
struct ol_obj_array_it_t {
    ol_obj_base_t base;
    ol_obj_t array;
    size_t offset;
    size_t cur;
};
static_assert(sizeof(ol_obj_array_it_t) <= sizeof(ol_obj_iter_buf_t));

static ol_obj_t array_it_iternext(ol_obj_t self_in) {
    ol_obj_array_it_t *it = ol_obj_to_ptr<ol_obj_array_it_t>(self_in);
    ol_obj_array_t *a = as_array(it->array);
    if (it->cur >= a->len) {
        return OL_OBJ_STOP_ITERATION;
    }
    return ol_binary_get_val_array(array_code(a), a->items, it->offset + it->cur++);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_array_it, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, array_it_iternext);

ol_obj_t array_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    ol_obj_array_it_t *it = reinterpret_cast<ol_obj_array_it_t *>(iter_buf);
    it->base.type = &ol_type_array_it;
    it->array = self_in;
    it->offset = array_offset(as_array(self_in));
    it->cur = 0;
    return ol_obj_from_ptr(it);
}

ol_int_t array_get_buffer(ol_obj_t self_in, ol_buffer_info_t *bufinfo, ol_uint_t flags) {
    ol_obj_array_t *self = as_array(self_in);
    if ((flags & OL_BUFFER_WRITE) && array_is_view(self) && !array_view_writable(self)) {
        return 1;
    }
    // Never null, even for an empty array: consumers may hand it to memcmp.
    static byte empty[1];
    bufinfo->buf = self->items != nullptr ? array_first(self) : empty;
    bufinfo->len = self->len * array_item_size(self);
    bufinfo->typecode = array_code(self);
    return 0;
}

// ---------------------------------------------------------------------------
// The type records.

OL_DEFINE_CONST_OBJ_TYPE(ol_type_array, OL_QSTR_array, OL_TYPE_FLAG_NONE,
                         make_new, array_make_new,
                         print, array_print,
                         unary_op, array_unary_op,
                         binary_op, array_binary_op,
                         subscr, array_subscr,
                         getiter, array_getiter,
                         buffer, array_get_buffer,
                         locals_dict, &ol_obj_array_locals_dict);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_bytearray, OL_QSTR_bytearray, OL_TYPE_FLAG_STACK_SLICE | OL_TYPE_FLAG_EQ_ANY_TYPE,
                         make_new, bytearray_make_new,
                         print, array_print,
                         unary_op, array_unary_op,
                         binary_op, array_binary_op,
                         subscr, array_subscr,
                         getiter, array_getiter,
                         buffer, array_get_buffer,
                         locals_dict, &ol_obj_bytearray_locals_dict);

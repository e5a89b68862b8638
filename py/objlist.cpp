// The list type.
#include "py/objlist.h"

#include <cstring>

#include "py/print.h"
#include "py/runtime.h"

// A new list has room for at least 4 items.
constexpr size_t LIST_MIN_ALLOC = 4;

ol_obj_t ol_obj_new_list(size_t n, const ol_obj_t *items) {
    ol_obj_list_t *o = static_cast<ol_obj_list_t *>(ol_obj_malloc_helper(sizeof(ol_obj_list_t), &ol_type_list));
    o->alloc = n < LIST_MIN_ALLOC ? LIST_MIN_ALLOC : n;
    o->len = n;
    o->items = m_new<ol_obj_t>(o->alloc);
    if (items != nullptr && n > 0) {
        std::memcpy(o->items, items, n * sizeof(ol_obj_t));
    }
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_list_append(ol_obj_t self_in, ol_obj_t arg) {
    ol_obj_list_t *self = ol_obj_to_ptr<ol_obj_list_t>(self_in);
    if (self->len >= self->alloc) {
        self->items = m_renew(self->items, self->alloc * 2);
        std::memset(self->items + self->alloc, 0, self->alloc * sizeof(ol_obj_t));
        self->alloc *= 2;
    }
    self->items[self->len++] = arg;
    return ol_const_none;
}

static void list_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t kind) {
    const ol_obj_list_t *o = ol_obj_to_ptr<const ol_obj_list_t>(o_in);
    const char *item_separator = ", ";
    if (kind == PRINT_JSON) {
        item_separator = reinterpret_cast<const ol_print_ext_t *>(print)->item_separator;
    } else {
        kind = PRINT_REPR;
    }
    ol_print_str(print, "[");
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0) {
            ol_print_str(print, item_separator);
        }
        ol_obj_print_helper(print, o->items[i], kind);
    }
    ol_print_str(print, "]");
}

static ol_obj_t list_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_list_t *self = ol_obj_to_ptr<const ol_obj_list_t>(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->len != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->len));
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t list_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    ol_obj_list_t *self = ol_obj_to_ptr<ol_obj_list_t>(self_in);
    if (value == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    size_t i = ol_get_index(&ol_type_list, self->len, index, false);
    if (value == OL_OBJ_SENTINEL) {
        return self->items[i];
    }
    self->items[i] = value;
    return ol_const_none;
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_list, OL_QSTR_list, OL_TYPE_FLAG_JSON,
                         print, list_print,
                         unary_op, list_unary_op,
                         subscr, list_subscr,
                         getiter, ol_obj_generic_subscript_getiter);

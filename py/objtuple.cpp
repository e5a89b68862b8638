// The tuple type.
#include "py/objtuple.h"

#include <cstring>

#include "py/objlist.h"
#include "py/print.h"
#include "py/runtime.h"

constexpr ol_obj_tuple_t ol_const_empty_tuple_obj = {{&ol_type_tuple}, 0, {}};

ol_obj_t ol_obj_new_tuple(size_t n, const ol_obj_t *items) {
    if (n == 0) {
        return ol_const_empty_tuple();
    }
    ol_obj_tuple_t *o = static_cast<ol_obj_tuple_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_tuple_t) + n * sizeof(ol_obj_t), &ol_type_tuple));
    o->len = n;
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
    if (o == nullptr) {
        return OL_OBJ_NULL;
    }
    o->base.type = &ol_type_tuple;
    o->len = n;
    if (items != nullptr) {
        std::memcpy(o->items, items, n * sizeof(ol_obj_t));
    }
    return ol_obj_from_ptr(o);
}

void ol_obj_tuple_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t kind) {
    const ol_obj_tuple_t *o = ol_obj_to_ptr<const ol_obj_tuple_t>(o_in);
    const char *item_separator = ", ";
    if (kind == PRINT_JSON) {
        item_separator = reinterpret_cast<const ol_print_ext_t *>(print)->item_separator;
        ol_print_str(print, "[");
    } else {
        ol_print_str(print, "(");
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
        if (o->len == 1) {
            ol_print_str(print, ",");
        }
        ol_print_str(print, ")");
    }
}

static ol_obj_t tuple_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_tuple_t *self = ol_obj_to_ptr<const ol_obj_tuple_t>(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->len != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->len));
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t tuple_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    if (value != OL_OBJ_SENTINEL) {
        return OL_OBJ_NULL;
    }
    const ol_obj_tuple_t *self = ol_obj_to_ptr<const ol_obj_tuple_t>(self_in);
    return self->items[ol_get_index(&ol_type_tuple, self->len, index, false)];
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_tuple, OL_QSTR_tuple, OL_TYPE_FLAG_JSON,
                         print, ol_obj_tuple_print,
                         unary_op, tuple_unary_op,
                         subscr, tuple_subscr,
                         getiter, ol_obj_generic_subscript_getiter);

bool ol_obj_tuple_or_list_items(ol_obj_t o, size_t *len, ol_obj_t **items) {
    if (ol_obj_is_obj(o) && o != OL_OBJ_NULL) {
        const ol_obj_type_t *type = ol_obj_get_type(o);
        // Tuple-like types (named tuples, attribute tuples) share the tuple layout.
        if (type == &ol_type_tuple || (OL_TYPE_HAS_SLOT(type, print) &&
                                       OL_TYPE_GET_SLOT(type, print) == ol_obj_tuple_print)) {
            ol_obj_tuple_t *t = ol_obj_to_ptr<ol_obj_tuple_t>(o);
            *len = t->len;
            *items = t->items;
            return true;
        }
        if (type == &ol_type_list) {
            ol_obj_list_t *l = ol_obj_to_ptr<ol_obj_list_t>(o);
            *len = l->len;
            *items = l->items;
            return true;
        }
    }
    return false;
}

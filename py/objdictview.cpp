// The dictionary views (items, keys, values) and the iterator that walks a
// dict's table slots, built in the caller's iterator storage.
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"

// Length, truth, key membership and iteration are answered from the dict a view refers to, so a
// view follows later changes to that dict. Iterating writes a small record of the dict, the kind
// and a slot cursor into the caller's buffer; each step then moves the cursor along the map and
// shapes the entry by kind. Printing drives that same iterator over a buffer of its own. The
// assertion guards this in-place construction: a record larger than the buffer would be written
// past its end.
static_assert(sizeof(ol_obj_dict_view_it_t) <= sizeof(ol_obj_iter_buf_t));

// Indexed directly by the view kind when printing, so the order must match the numeric values of
// the kinds.
constexpr qstr ol_dict_view_names[3] = {OL_QSTR_dict_items, OL_QSTR_dict_keys, OL_QSTR_dict_values};

static ol_obj_t dict_view_it_iternext(ol_obj_t self_in) {
    ol_obj_dict_view_it_t *self = ol_obj_to_ptr<ol_obj_dict_view_it_t>(self_in);
    // The map is fetched again on each step and the cursor belongs to the iterator, so two
    // iterators over one dict advance independently.
    ol_map_elem_t *elem = ol_obj_dict_iter_next(ol_obj_dict_get_map(self->dict), &self->cur);
    if (elem == nullptr) {
        return OL_OBJ_STOP_ITERATION;
    }
    switch (self->kind) {
        case OL_DICT_VIEW_KEYS: return elem->key;
        case OL_DICT_VIEW_VALUES: return elem->value;
        // The remaining kind builds a new pair per entry, while keys and values hand back the
        // stored object itself.
        default: {
            ol_obj_t items[2] = {elem->key, elem->value};
            return ol_obj_new_tuple(2, items);
        }
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_dict_view_it, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, dict_view_it_iternext);

ol_obj_t ol_dict_view_getiter_of(ol_obj_t dict, ol_dict_view_kind_t kind, ol_obj_iter_buf_t *iter_buf) {
    // The returned object is the caller's buffer, so it must not be used after that buffer goes
    // away.
    ol_obj_dict_view_it_t *it = reinterpret_cast<ol_obj_dict_view_it_t *>(iter_buf);
    it->base.type = &ol_type_dict_view_it;
    it->kind = kind;
    it->dict = dict;
    it->cur = 0;
    return ol_obj_from_ptr(it);
}

static ol_obj_dict_view_t *as_view(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_dict_view_t>(o); }

static ol_obj_t dict_view_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return ol_dict_view_getiter_of(as_view(self_in)->dict, as_view(self_in)->kind, iter_buf);
}

static void dict_view_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "%q([", ol_dict_view_names[as_view(self_in)->kind]);
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = dict_view_getiter(self_in, &iter_buf);
    ol_obj_t item;
    bool first = true;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        if (!first) {
            ol_print_str(print, ", ");
        }
        first = false;
        ol_obj_print_helper(print, item, PRINT_REPR);
    }
    ol_print_str(print, "])");
}

static ol_obj_t dict_view_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    ol_obj_dict_view_t *self = as_view(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(ol_obj_dict_len(self->dict) != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_dict_len(self->dict)));
        case OL_UNARY_OP_HASH:
            // A values view hashes by its own address, so two views of one dict hash differently;
            // the other kinds get the same null answer as an unhandled operator.
            if (self->kind == OL_DICT_VIEW_VALUES) {
                return ol_obj_new_small_int(static_cast<ol_int_t>(reinterpret_cast<uintptr_t>(self)));
            }
            return OL_OBJ_NULL;
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t dict_view_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    ol_obj_dict_view_t *self = as_view(lhs);
    // Only membership in a keys view is handled, by a map lookup instead of a walk over the
    // entries.
    if (op != OL_BINARY_OP_CONTAINS || self->kind != OL_DICT_VIEW_KEYS) {
        return OL_OBJ_NULL;
    }
    return ol_obj_new_bool(ol_map_lookup(ol_obj_dict_get_map(self->dict), rhs, OL_MAP_LOOKUP) != nullptr);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_dict_view, OL_QSTR_dict_view, OL_TYPE_FLAG_NONE,
                         print, dict_view_print,
                         unary_op, dict_view_unary_op,
                         binary_op, dict_view_binary_op,
                         getiter, dict_view_getiter);

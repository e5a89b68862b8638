// The dict record, the constant empty dict and the dict printer. Dict methods,
// views and operators build on these.
#include "py/objdict.h"

#include "py/print.h"
#include "py/runtime.h"

constexpr ol_obj_dict_t ol_const_empty_dict_obj = {{&ol_type_dict}, ol_map_fixed(nullptr, 0)};

ol_obj_t ol_obj_new_dict(size_t n) {
    ol_obj_dict_t *o = static_cast<ol_obj_dict_t *>(ol_obj_malloc_helper(sizeof(ol_obj_dict_t), &ol_type_dict));
    ol_map_init(&o->map, n);
    return ol_obj_from_ptr(o);
}

void ol_ensure_not_fixed(const ol_obj_dict_t *dict) {
    if (dict->map.is_fixed) {
        ol_raise_TypeError(nullptr);
    }
}

ol_obj_t ol_obj_dict_store(ol_obj_t self_in, ol_obj_t key, ol_obj_t value) {
    ol_obj_dict_t *self = ol_obj_to_ptr<ol_obj_dict_t>(self_in);
    ol_ensure_not_fixed(self);
    ol_map_lookup(&self->map, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

// JSON object keys must be strings: str and bytes (the types with the string
// binary operation) are, anything else is quoted.
static bool key_is_str(ol_obj_t key) {
    if (ol_obj_is_qstr(key) || ol_obj_is_type(key, &ol_type_str) || ol_obj_is_type(key, &ol_type_bytes)) {
        return true;
    }
    ol_binary_op_fun_t str_op = OL_TYPE_GET_SLOT_OR_NULL(&ol_type_str, binary_op);
    return str_op != nullptr && ol_obj_is_obj(key) && OL_TYPE_GET_SLOT_OR_NULL(ol_obj_get_type(key), binary_op) == str_op;
}

static void dict_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    const ol_obj_dict_t *self = ol_obj_to_ptr<const ol_obj_dict_t>(self_in);
    const char *item_separator = ", ";
    const char *key_separator = ": ";
    bool is_json = kind == PRINT_JSON;
    bool wrapped = false;
    if (is_json) {
        const ol_print_ext_t *ext = reinterpret_cast<const ol_print_ext_t *>(print);
        item_separator = ext->item_separator;
        key_separator = ext->key_separator;
    } else {
        kind = PRINT_REPR;
        if (self->base.type != &ol_type_dict) {
            wrapped = true;
            ol_printf(print, "%q(", static_cast<qstr>(self->base.type->name));
        }
    }
    ol_print_str(print, "{");
    bool first = true;
    // The table is read afresh for every slot: printing a key or value may run
    // code that changes the dict.
    for (size_t pos = 0; pos < self->map.alloc; pos++) {
        if (!ol_map_slot_is_filled(&self->map, pos)) {
            continue;
        }
        ol_map_elem_t elem = self->map.table[pos];
        if (!first) {
            ol_print_str(print, item_separator);
        }
        first = false;
        bool quote = is_json && !key_is_str(elem.key);
        if (quote) {
            ol_print_str(print, "\"");
        }
        ol_obj_print_helper(print, elem.key, kind);
        if (quote) {
            ol_print_str(print, "\"");
        }
        ol_print_str(print, key_separator);
        ol_obj_print_helper(print, elem.value, kind);
    }
    ol_print_str(print, "}");
    if (wrapped) {
        ol_print_str(print, ")");
    }
}

// FIXME: the constructor, operators, subscription, iteration and methods.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_dict, OL_QSTR_dict, OL_TYPE_FLAG_JSON,
                         print, dict_print);

// dict and OrderedDict: construction through update, subscription, operators,
// printing (with the JSON form), iteration and every method. Iteration and
// printing follow table slot order, so a hash dict shows its table order.
#include "py/objdict.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/map_index.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

constexpr ol_obj_dict_t ol_const_empty_dict_obj = {{&ol_type_dict}, ol_map_fixed(nullptr, 0)};

static ol_obj_dict_t *as_dict(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_dict_t>(o); }

void ol_obj_dict_init(ol_obj_dict_t *dict, size_t n) {
    dict->base.type = &ol_type_dict;
    ol_map_init(&dict->map, n);
}

ol_obj_t ol_obj_new_dict(size_t n) {
    ol_obj_dict_t *o = static_cast<ol_obj_dict_t *>(ol_obj_malloc_helper(sizeof(ol_obj_dict_t), &ol_type_dict));
    ol_map_init(&o->map, n);
    return ol_obj_from_ptr(o);
}

// Methods that write call this before their lookup, since an adding or removing lookup would
// itself change the table, and a constant dict's table may lie in read-only memory.
void ol_ensure_not_fixed(const ol_obj_dict_t *dict) {
    if (dict->map.is_fixed) {
        ol_raise_TypeError(nullptr);
    }
}

size_t ol_obj_dict_len(ol_obj_t self_in) { return as_dict(self_in)->map.used; }

ol_obj_t ol_obj_dict_get(ol_obj_t self_in, ol_obj_t key) {
    ol_map_elem_t *elem = ol_map_lookup(&as_dict(self_in)->map, key, OL_MAP_LOOKUP);
    if (elem == nullptr) {
        ol_raise_type_arg(&ol_type_KeyError, key);
    }
    return elem->value;
}

ol_obj_t ol_obj_dict_store(ol_obj_t self_in, ol_obj_t key, ol_obj_t value) {
    ol_obj_dict_t *self = as_dict(self_in);
    ol_ensure_not_fixed(self);
    ol_map_lookup(&self->map, key, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = value;
    return self_in;
}

// Removes key and returns its value, or null when it is absent.
static ol_obj_t dict_remove(ol_obj_dict_t *self, ol_obj_t key) {
    ol_map_elem_t *elem = ol_map_lookup(&self->map, key, OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    if (elem == nullptr) {
        return OL_OBJ_NULL;
    }
    // The lookup hands back a slot that still holds the removed value. It is read out and then set
    // to null, so the slot keeps no reference to the object.
    ol_obj_t value = elem->value;
    elem->value = OL_OBJ_NULL;
    return value;
}

ol_obj_t ol_obj_dict_delete(ol_obj_t self_in, ol_obj_t key) {
    ol_obj_dict_t *self = as_dict(self_in);
    ol_ensure_not_fixed(self);
    if (dict_remove(self, key) == OL_OBJ_NULL) {
        ol_raise_type_arg(&ol_type_KeyError, key);
    }
    return self_in;
}

ol_map_elem_t *ol_obj_dict_iter_next(const ol_map_t *map, size_t *cur) {
    // The scan runs to alloc, not to used, because live entries in a hash table may have gaps
    // between them. With entries in slots 1 and 4 of 5, calls from cursor 0 return slot 1 with
    // cursor 2, then slot 4 with cursor 5, then null.
    for (size_t pos = *cur; pos < map->alloc; pos++) {
        if (ol_map_slot_is_filled(map, pos)) {
            *cur = pos + 1;
            // This points into the table itself, so it goes stale once the table changes; a caller
            // that needs the entry after running other code has to copy it first, as dict_equal
            // does.
            return &map->table[pos];
        }
    }
    *cur = map->alloc;
    return nullptr;
}

static ol_obj_t dict_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args);

// Compares constructors instead of type addresses: dict and OrderedDict share dict_make_new. Null
// and values that are not object pointers are turned away before a type is asked for.
bool ol_obj_is_dict_or_ordereddict(ol_obj_t o) {
    if (!ol_obj_is_obj(o) || o == OL_OBJ_NULL) {
        return false;
    }
    const ol_obj_type_t *type = ol_obj_get_type(o);
    return OL_TYPE_HAS_SLOT(type, make_new) && OL_TYPE_GET_SLOT(type, make_new) == dict_make_new;
}

// Allocates a plain dict, then overwrites its type. is_ordered has to be set while the map is
// still empty, because it decides whether entries are placed by hash or kept in order.
static ol_obj_t new_dict_of_type(const ol_obj_type_t *type, size_t n) {
    ol_obj_t dict = ol_obj_new_dict(n);
    as_dict(dict)->base.type = type;
    // FIXME: subclasses of OrderedDict come with classes and should be ordered too.
    if (type == &ol_type_ordereddict) {
        as_dict(dict)->map.is_ordered = 1;
    }
    return dict;
}

// Copying slot for slot works because the copy gets the same table size: in a hash table an
// entry's place depends on that size, so no key has to be hashed or compared again.
ol_obj_t ol_obj_dict_copy(ol_obj_t self_in) {
    ol_obj_dict_t *self = as_dict(self_in);
    ol_obj_t copy_in = new_dict_of_type(self->base.type, self->map.alloc);
    ol_obj_dict_t *copy = as_dict(copy_in);
    self = as_dict(self_in);
    // An empty map may have a null table, as ol_const_empty_dict_obj does, and memcpy should not
    // be given a null pointer even for zero bytes.
    if (self->map.alloc > 0) {
        std::memcpy(copy->map.table, self->map.table, self->map.alloc * sizeof(ol_map_elem_t));
    }
    copy->map.used = self->map.used;
    copy->map.all_keys_are_qstrs = self->map.all_keys_are_qstrs;
    // Taken from the source map, not from its type: a constant dict has type dict but an ordered
    // table, and its copy must stay ordered to match the copied slots. Clearing is_fixed makes
    // that copy writable.
    copy->map.is_ordered = self->map.is_ordered;
    copy->map.is_fixed = 0;
    return copy_in;
}

// ---------------------------------------------------------------------------
// update and construction.

// Stores each entry of other (a dict, or an iterable of pairs), then the
// keyword arguments, given either as a map or as n_kw (name, value) pairs.
static void dict_update(ol_obj_t self_in, ol_obj_t other, ol_map_t *kw_map, size_t n_kw, const ol_obj_t *kw_pairs) {
    ol_ensure_not_fixed(as_dict(self_in));
    if (other != OL_OBJ_NULL) {
        if (ol_obj_is_dict_or_ordereddict(other)) {
            // Updating a dict from itself would change nothing, so it is skipped, which also
            // avoids walking a table while storing into it.
            if (other != self_in) {
                size_t cur = 0;
                ol_map_elem_t *elem;
                while ((elem = ol_obj_dict_iter_next(&as_dict(other)->map, &cur)) != nullptr) {
                    ol_obj_dict_store(self_in, elem->key, elem->value);
                }
            }
        } else {
            ol_obj_iter_buf_t iter_buf;
            ol_obj_t iter = ol_getiter(other, &iter_buf);
            ol_obj_t pair;
            while ((pair = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
                ol_obj_t pair_iter = ol_getiter(pair, nullptr);
                ol_obj_t key = ol_iternext(pair_iter);
                // A pair has to yield exactly two items: ("a",) fails on the absent value, ("a",
                // 1, 2) on the third item. An iterator that ends at once is not asked again for a
                // value. Pairs stored before a bad one stay in the dict.
                ol_obj_t value = key == OL_OBJ_STOP_ITERATION ? OL_OBJ_STOP_ITERATION : ol_iternext(pair_iter);
                if (value == OL_OBJ_STOP_ITERATION || ol_iternext(pair_iter) != OL_OBJ_STOP_ITERATION) {
                    ol_raise_ValueError(OL_ERROR_TEXT("dict update sequence has wrong length"));
                }
                ol_obj_dict_store(self_in, key, value);
            }
        }
    }
    // Keywords are stored after other, so they win: dict({'a': 1}, a=2) gives {'a': 2}.
    if (kw_map != nullptr) {
        size_t cur = 0;
        ol_map_elem_t *elem;
        while ((elem = ol_obj_dict_iter_next(kw_map, &cur)) != nullptr) {
            ol_obj_dict_store(self_in, elem->key, elem->value);
        }
    }
    for (size_t i = 0; i < n_kw; i++) {
        ol_obj_dict_store(self_in, kw_pairs[2 * i], kw_pairs[2 * i + 1]);
    }
}

static ol_obj_t dict_update_fun(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    ol_arg_check_num(n_args, 0, 1, 2, true);
    dict_update(args[0], n_args == 2 ? args[1] : OL_OBJ_NULL, kw_args, 0, nullptr);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(dict_update_obj, 1, dict_update_fun);

static ol_obj_t dict_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_obj_t dict = new_dict_of_type(type, 0);
    if (n_args > 0 || n_kw > 0) {
        ol_arg_check_num(n_args, n_kw, 0, 1, true);
        // args holds the positional arguments first and the keyword pairs right after them. For
        // dict(seq, a=1), n_args and n_kw are both 1, and args + 1 points at the name a, followed
        // by its value 1.
        dict_update(dict, n_args == 1 ? args[0] : OL_OBJ_NULL, nullptr, n_kw, args + n_args);
    }
    return dict;
}

// ---------------------------------------------------------------------------
// Methods.

static ol_obj_t dict_clear(ol_obj_t self_in) {
    ol_obj_dict_t *self = as_dict(self_in);
    ol_ensure_not_fixed(self);
    // Saved here and put back after the clear, so an emptied OrderedDict goes on as an ordered
    // array whatever ol_map_clear leaves in the flag.
    bool ordered = self->map.is_ordered;
    ol_map_clear(&self->map);
    self->map.is_ordered = ordered;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(dict_clear_obj, dict_clear);

OL_DEFINE_CONST_FUN_OBJ_1(dict_copy_obj, ol_obj_dict_copy);

// Reached through a classmethod wrapper, so args[0] is the class and the new dict takes its type:
// OrderedDict.fromkeys gives an OrderedDict. The argument limits 2 and 3 count that class.
static ol_obj_t dict_fromkeys(size_t n_args, const ol_obj_t *args) {
    const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_type_t>(args[0]);
    ol_obj_t iterable = args[1];
    ol_obj_t value = n_args == 3 ? args[2] : ol_const_none;
    ol_obj_t len = ol_obj_len_maybe(iterable);
    // The length only sets the starting table size; an iterable that reports none, such as a
    // generator, starts from 0 slots.
    size_t n = len != OL_OBJ_NULL && ol_obj_is_small_int(len) ? static_cast<size_t>(ol_obj_small_int_value(len)) : 0;
    ol_obj_t dict = new_dict_of_type(type, n);
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(iterable, &iter_buf);
    ol_obj_t key;
    while ((key = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        ol_obj_dict_store(dict, key, value);
    }
    return dict;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_fromkeys_fun_obj, 2, 3, dict_fromkeys);
constexpr ol_rom_obj_static_class_method_t dict_fromkeys_obj = {{&ol_type_classmethod},
                                                               OL_ROM_PTR(&dict_fromkeys_fun_obj)};

static ol_obj_t dict_get(size_t n_args, const ol_obj_t *args) {
    ol_map_elem_t *elem = ol_map_lookup(&as_dict(args[0])->map, args[1], OL_MAP_LOOKUP);
    if (elem != nullptr) {
        return elem->value;
    }
    return n_args == 3 ? args[2] : ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_get_obj, 2, 3, dict_get);

// The view holds the dict itself and no copied entries, so later changes to the dict show through
// it. The three methods below differ only in kind.
static ol_obj_t new_view(ol_obj_t dict, ol_dict_view_kind_t kind) {
    ol_obj_dict_view_t *v =
        static_cast<ol_obj_dict_view_t *>(ol_obj_malloc_helper(sizeof(ol_obj_dict_view_t), &ol_type_dict_view));
    v->dict = dict;
    v->kind = kind;
    return ol_obj_from_ptr(v);
}

static ol_obj_t dict_items(ol_obj_t self_in) { return new_view(self_in, OL_DICT_VIEW_ITEMS); }
OL_DEFINE_CONST_FUN_OBJ_1(dict_items_obj, dict_items);
static ol_obj_t dict_keys(ol_obj_t self_in) { return new_view(self_in, OL_DICT_VIEW_KEYS); }
OL_DEFINE_CONST_FUN_OBJ_1(dict_keys_obj, dict_keys);
static ol_obj_t dict_values(ol_obj_t self_in) { return new_view(self_in, OL_DICT_VIEW_VALUES); }
OL_DEFINE_CONST_FUN_OBJ_1(dict_values_obj, dict_values);

static ol_obj_t dict_move_to_end(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_key, ARG_last };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_key, OL_ARG_OBJ | OL_ARG_REQUIRED, ol_arg_val_t()},
        {OL_QSTR_last, OL_ARG_BOOL, ol_arg_val_t::of_bool(true)},
    };
    ol_obj_t self_in = args[0];
    // dict and OrderedDict share one method table, so a plain dict can reach this method too. It
    // must be turned away, because the shifting below relies on entries lying packed in slots 0 to
    // used - 1.
    if (!ol_obj_is_type(self_in, &ol_type_ordereddict)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_self),
                                static_cast<qstr>(OL_QSTR_OrderedDict), ol_obj_get_type_qstr(self_in));
    }
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, vals);
    ol_map_t *map = &as_dict(self_in)->map;
    ol_ensure_not_fixed(as_dict(self_in));
    ol_map_elem_t *elem = ol_map_lookup(map, vals[ARG_key].u_obj, OL_MAP_LOOKUP);
    if (elem == nullptr) {
        ol_raise_type_arg(&ol_type_KeyError, vals[ARG_key].u_obj);
    }
    // The lookup may have run __eq__ methods, so the table is read afresh.
    ol_map_elem_t *table = map->table;
    size_t pos = static_cast<size_t>(elem - table);
    // Saved first, since the shift overwrites its slot. With used = 4 and pos = 1, moving to the
    // end shifts 4 - 1 - 1 = 2 entries, from slots 2 and 3 to 1 and 2, and fills slot 3; moving to
    // the front shifts slot 0 to slot 1 and fills slot 0. The ranges can overlap, hence memmove.
    ol_map_elem_t entry = *elem;
    if (vals[ARG_last].u_bool) {
        std::memmove(&table[pos], &table[pos + 1], (map->used - 1 - pos) * sizeof(ol_map_elem_t));
        table[map->used - 1] = entry;
    } else {
        std::memmove(&table[1], &table[0], pos * sizeof(ol_map_elem_t));
        table[0] = entry;
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(dict_move_to_end_obj, 1, dict_move_to_end);

static ol_obj_t dict_pop(size_t n_args, const ol_obj_t *args) {
    ol_obj_dict_t *self = as_dict(args[0]);
    ol_ensure_not_fixed(self);
    ol_obj_t value = dict_remove(self, args[1]);
    if (value != OL_OBJ_NULL) {
        return value;
    }
    // The argument count decides, not the default's value: d.pop('x', None) returns None for an
    // absent key, while d.pop('x') raises KeyError.
    if (n_args == 3) {
        return args[2];
    }
    ol_raise_type_arg(&ol_type_KeyError, args[1]);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_pop_obj, 2, 3, dict_pop);

static ol_obj_t dict_popitem(ol_obj_t self_in) {
    ol_obj_dict_t *self = as_dict(self_in);
    ol_ensure_not_fixed(self);
    ol_map_t *map = &self->map;
    if (map->used == 0) {
        ol_raise_msg_varg(&ol_type_KeyError, OL_ERROR_TEXT("pop from empty %q"), static_cast<qstr>(OL_QSTR_dict));
    }
    // An ordered map gives up its last entry, a hash map its first live one. The iterator leaves
    // the cursor one past the entry, so pos is stepped back: if slot 2 is the first filled, the
    // cursor ends at 3 and pos at 2. The check for an empty map ensures that there is one to find.
    size_t pos = 0;
    if (map->is_ordered) {
        pos = map->used - 1;
    } else {
        ol_obj_dict_iter_next(map, &pos);
        pos--;
    }
    ol_obj_t items[2] = {map->table[pos].key, map->table[pos].value};
    // The pair is made before the entry goes, so a failed allocation loses nothing.
    ol_obj_t pair = ol_obj_new_tuple(2, items);
    map = &as_dict(self_in)->map;
    // The index is told while the slot still holds its key, before the key is replaced by the
    // removed marker. used is lowered by hand because no removing lookup runs here.
    ol_map_index_slot_clearing(map, pos);
    map->table[pos].key = OL_OBJ_SENTINEL;
    map->table[pos].value = OL_OBJ_NULL;
    map->used--;
    return pair;
}
OL_DEFINE_CONST_FUN_OBJ_1(dict_popitem_obj, dict_popitem);

static ol_obj_t dict_setdefault(size_t n_args, const ol_obj_t *args) {
    ol_obj_dict_t *self = as_dict(args[0]);
    ol_ensure_not_fixed(self);
    ol_map_elem_t *elem = ol_map_lookup(&self->map, args[1], OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A slot that the lookup has just added still has a null value, so one lookup is enough to
    // tell a new key from a present one. An existing value, even None, is kept.
    if (elem->value == OL_OBJ_NULL) {
        elem->value = n_args == 3 ? args[2] : ol_const_none;
    }
    return elem->value;
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(dict_setdefault_obj, 2, 3, dict_setdefault);

static ol_obj_t dict_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value);

static ol_obj_t dict_getitem(ol_obj_t self_in, ol_obj_t key) { return dict_subscr(self_in, key, OL_OBJ_SENTINEL); }
OL_DEFINE_CONST_FUN_OBJ_2(dict_getitem_obj, dict_getitem);
static ol_obj_t dict_setitem(ol_obj_t self_in, ol_obj_t key, ol_obj_t value) {
    return dict_subscr(self_in, key, value);
}
OL_DEFINE_CONST_FUN_OBJ_3(dict_setitem_obj, dict_setitem);
static ol_obj_t dict_delitem(ol_obj_t self_in, ol_obj_t key) { return dict_subscr(self_in, key, OL_OBJ_NULL); }
OL_DEFINE_CONST_FUN_OBJ_2(dict_delitem_obj, dict_delitem);

// ---------------------------------------------------------------------------
// Slots.

// JSON object keys must be strings: str and bytes (the types with the string
// binary operation) are, anything else is quoted.
static bool key_is_str(ol_obj_t key) {
    if (ol_obj_is_qstr(key) || ol_obj_is_type(key, &ol_type_str) || ol_obj_is_type(key, &ol_type_bytes)) {
        return true;
    }
    // Other types count as strings when they share str's binary operation. The null test on str_op
    // matters: without it, a type with no binary operation could match a null str_op.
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
        // With PRINT_JSON the printer must really be an ol_print_ext_t, since the separators are
        // read from its extra fields; a plain ol_print_t would be read past its end.
        const ol_print_ext_t *ext = reinterpret_cast<const ol_print_ext_t *>(print);
        item_separator = ext->item_separator;
        key_separator = ext->key_separator;
    } else {
        // The contents are shown as repr whatever kind was asked for, so str({'a': 'b'}) keeps the
        // quotes. A type other than dict is wrapped in its name, as in OrderedDict({'a': 1}).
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

static ol_obj_t dict_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_dict_t *self = as_dict(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->map.used != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->map.used));
        default: return OL_OBJ_NULL;
    }
}

static bool dict_equal(ol_obj_t lhs, ol_obj_t rhs) {
    // Values that are dicts compare by recursion.
    ol_stack_check();
    ol_obj_dict_t *a = as_dict(lhs);
    // Two OrderedDicts are equal only with equal entries in the same order, so they are walked
    // side by side: a, b against b, a is unequal here. An OrderedDict against a plain dict takes
    // the lookup loop below, where order plays no part.
    if (ol_obj_is_type(lhs, &ol_type_ordereddict) && ol_obj_is_type(rhs, &ol_type_ordereddict)) {
        ol_obj_dict_t *b = as_dict(rhs);
        if (a->map.used != b->map.used) {
            return false;
        }
        size_t cur_a = 0;
        size_t cur_b = 0;
        for (;;) {
            ol_map_elem_t *ea = ol_obj_dict_iter_next(&as_dict(lhs)->map, &cur_a);
            ol_map_elem_t *eb = ol_obj_dict_iter_next(&as_dict(rhs)->map, &cur_b);
            if (ea == nullptr || eb == nullptr) {
                return ea == eb;
            }
            // Copied out because ol_obj_equal may run an __eq__ method that changes either table,
            // leaving ea and eb stale.
            ol_map_elem_t x = *ea;
            ol_map_elem_t y = *eb;
            if (!ol_obj_equal(x.key, y.key) || !ol_obj_equal(x.value, y.value)) {
                return false;
            }
        }
    }
    if (!ol_obj_is_type(rhs, &ol_type_dict) || a->map.used != as_dict(rhs)->map.used) {
        return false;
    }
    // With equal counts, finding each left key on the right with an equal value is enough: the
    // keys are distinct, so none can be left over on the right.
    size_t cur = 0;
    ol_map_elem_t *elem;
    while ((elem = ol_obj_dict_iter_next(&as_dict(lhs)->map, &cur)) != nullptr) {
        ol_map_elem_t x = *elem;
        ol_map_elem_t *other = ol_map_lookup(&as_dict(rhs)->map, x.key, OL_MAP_LOOKUP);
        if (other == nullptr || !ol_obj_equal(x.value, other->value)) {
            return false;
        }
    }
    return true;
}

static ol_obj_t dict_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    switch (op) {
        case OL_BINARY_OP_CONTAINS:
            return ol_obj_new_bool(ol_map_lookup(&as_dict(lhs)->map, rhs, OL_MAP_LOOKUP) != nullptr);
        case OL_BINARY_OP_EQUAL: return ol_obj_new_bool(dict_equal(lhs, rhs));
        case OL_BINARY_OP_OR: {
            // This operator takes only dicts, whereas the in-place form below accepts what
            // dict_update does, including an iterable of pairs. The result is a copy of the left
            // operand, so it has that type, and the right side wins: {'a': 1, 'b': 2} | {'b': 3}
            // gives {'a': 1, 'b': 3}.
            if (!ol_obj_is_dict_or_ordereddict(rhs)) {
                return OL_OBJ_NULL;
            }
            ol_obj_t res = ol_obj_dict_copy(lhs);
            dict_update(res, rhs, nullptr, 0, nullptr);
            return res;
        }
        case OL_BINARY_OP_INPLACE_OR:
            dict_update(lhs, rhs, nullptr, 0, nullptr);
            return lhs;
        default: return OL_OBJ_NULL;
    }
}

// value selects the action: null deletes, OL_OBJ_SENTINEL loads, and anything else is stored. The
// __getitem__, __setitem__ and __delitem__ methods come through here too, so they behave as the
// subscript syntax does.
static ol_obj_t dict_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    if (value == OL_OBJ_NULL) {
        ol_obj_dict_delete(self_in, index);
        return ol_const_none;
    }
    if (value == OL_OBJ_SENTINEL) {
        return ol_obj_dict_get(self_in, index);
    }
    ol_obj_dict_store(self_in, index, value);
    return ol_const_none;
}

// Iterating a dict iterates its keys.
ol_obj_t ol_dict_view_getiter_of(ol_obj_t dict, ol_dict_view_kind_t kind, ol_obj_iter_buf_t *iter_buf);
// No view object is made here: iter_buf is passed on as the iterator's storage, so it has to
// outlive the iteration.
static ol_obj_t dict_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return ol_dict_view_getiter_of(self_in, OL_DICT_VIEW_KEYS, iter_buf);
}

// Both types below use this table, so a method listed here has to cope with hashed and ordered
// maps alike, or check the type as dict_move_to_end does.
constexpr ol_rom_map_elem_t dict_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_clear), OL_ROM_PTR(&dict_clear_obj)},
    {OL_ROM_QSTR(OL_QSTR_copy), OL_ROM_PTR(&dict_copy_obj)},
    {OL_ROM_QSTR(OL_QSTR_fromkeys), OL_ROM_PTR(&dict_fromkeys_obj)},
    {OL_ROM_QSTR(OL_QSTR_get), OL_ROM_PTR(&dict_get_obj)},
    {OL_ROM_QSTR(OL_QSTR_items), OL_ROM_PTR(&dict_items_obj)},
    {OL_ROM_QSTR(OL_QSTR_keys), OL_ROM_PTR(&dict_keys_obj)},
    {OL_ROM_QSTR(OL_QSTR_move_to_end), OL_ROM_PTR(&dict_move_to_end_obj)},
    {OL_ROM_QSTR(OL_QSTR_pop), OL_ROM_PTR(&dict_pop_obj)},
    {OL_ROM_QSTR(OL_QSTR_popitem), OL_ROM_PTR(&dict_popitem_obj)},
    {OL_ROM_QSTR(OL_QSTR_setdefault), OL_ROM_PTR(&dict_setdefault_obj)},
    {OL_ROM_QSTR(OL_QSTR_update), OL_ROM_PTR(&dict_update_obj)},
    {OL_ROM_QSTR(OL_QSTR_values), OL_ROM_PTR(&dict_values_obj)},
    {OL_ROM_QSTR(OL_QSTR___getitem__), OL_ROM_PTR(&dict_getitem_obj)},
    {OL_ROM_QSTR(OL_QSTR___setitem__), OL_ROM_PTR(&dict_setitem_obj)},
    {OL_ROM_QSTR(OL_QSTR___delitem__), OL_ROM_PTR(&dict_delitem_obj)},
};
OL_DEFINE_CONST_DICT(dict_locals_dict, dict_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_dict, OL_QSTR_dict, OL_TYPE_FLAG_JSON,
                         make_new, dict_make_new,
                         print, dict_print,
                         unary_op, dict_unary_op,
                         binary_op, dict_binary_op,
                         subscr, dict_subscr,
                         getiter, dict_getiter,
                         locals_dict, &dict_locals_dict);

// Equality is asked across types so that an OrderedDict and a plain dict
// holding the same entries compare equal with either one on the left.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_ordereddict, OL_QSTR_OrderedDict, OL_TYPE_FLAG_JSON | OL_TYPE_FLAG_EQ_ANY_TYPE,
                         make_new, dict_make_new,
                         print, dict_print,
                         unary_op, dict_unary_op,
                         binary_op, dict_binary_op,
                         subscr, dict_subscr,
                         getiter, dict_getiter,
                         parent, &ol_type_dict,
                         locals_dict, &dict_locals_dict);

// Calls: through the callee type's call slot, with self prepended for method
// calls, and the packing of * and ** arguments on the Python stack.
#include <cstring>

#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/traceback.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"

ol_obj_t ol_call_function_n_kw(ol_obj_t fun, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // Native code calling back into Python (keys, map, sort) mostly calls
    // byte-code functions: straight to their frame.
    if (ol_obj_is_type(fun, &ol_type_fun_bc)) {
        return ol_fun_bc_call(ol_obj_to_ptr<ol_obj_fun_bc_t>(fun), n_args, n_kw, args);
    }
    const ol_obj_type_t *type = ol_obj_get_type(fun);
    if (!OL_TYPE_HAS_SLOT(type, call)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' object isn't callable"), static_cast<qstr>(type->name));
    }
    return OL_TYPE_GET_SLOT(type, call)(fun, n_args, n_kw, args);
}

ol_obj_t ol_call_function_0(ol_obj_t fun) { return ol_call_function_n_kw(fun, 0, 0, nullptr); }

ol_obj_t ol_call_function_1(ol_obj_t fun, ol_obj_t arg) { return ol_call_function_n_kw(fun, 1, 0, &arg); }

ol_obj_t ol_call_function_2(ol_obj_t fun, ol_obj_t arg1, ol_obj_t arg2) {
    ol_obj_t args[2] = {arg1, arg2};
    return ol_call_function_n_kw(fun, 2, 0, args);
}

ol_obj_t ol_call_method_n_kw(size_t n_args, size_t n_kw, const ol_obj_t *args) {
    size_t adjust = args[1] == OL_OBJ_NULL ? 0 : 1;
    return ol_call_function_n_kw(args[0], n_args + adjust, n_kw, args + 2 - adjust);
}

ol_obj_t ol_call_function_1_protected(ol_obj_t fun, ol_obj_t arg) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_obj_t ret = ol_call_function_1(fun, arg);
        nlr_pop();
        return ret;
    }
    ol_obj_print_exception(&ol_plat_print, nlr.ret_val);
    return OL_OBJ_NULL;
}

// ---------------------------------------------------------------------------
// Star arguments.

// The packed argument array on the Python stack. base is the first block,
// freed at the end; a larger block replaces items when they run out.
struct packed_args_t {
    void *base;
    ol_obj_t *items;
    size_t alloc;
    size_t len;
};

static void packed_push(packed_args_t *p, ol_obj_t value) {
    if (p->len >= p->alloc) {
        ol_obj_t *bigger = static_cast<ol_obj_t *>(ol_pystack_alloc(2 * p->alloc * sizeof(ol_obj_t)));
        if (p->len > 0) {
            std::memcpy(bigger, p->items, p->len * sizeof(ol_obj_t));
        }
        p->items = bigger;
        p->alloc *= 2;
    }
    p->items[p->len++] = value;
}

static ol_obj_t kw_key(ol_obj_t key) {
    if (ol_obj_is_qstr(key)) {
        return key;
    }
    if (!ol_obj_is_str(key)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                                ol_obj_get_type_qstr(key), static_cast<qstr>(OL_QSTR_str));
    }
    size_t len;
    const byte *data = ol_obj_str_get_data(key, &len);
    return ol_obj_new_qstr(qstr_from_strn(reinterpret_cast<const char *>(data), len));
}

// Appends the (key, mapping[key]) pairs of a ** argument.
static void pack_mapping(packed_args_t *p, ol_obj_t mapping) {
    if (ol_obj_is_type(mapping, &ol_type_dict)) {
        ol_map_t *map = ol_obj_dict_get_map(mapping);
        for (size_t i = 0; i < map->alloc; i++) {
            if (ol_map_slot_is_filled(map, i)) {
                // The value is read again after the key is interned, which
                // may allocate; the mapping keeps both alive meanwhile.
                packed_push(p, kw_key(map->table[i].key));
                packed_push(p, map->table[i].value);
            }
        }
        return;
    }
    ol_obj_t keys_meth[2];
    ol_load_method(mapping, OL_QSTR_keys, keys_meth);
    ol_obj_t keys = ol_call_method_n_kw(0, 0, keys_meth);
    ol_obj_t getitem[3];
    ol_load_method(mapping, OL_QSTR___getitem__, getitem);
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(keys, &iter_buf);
    ol_obj_t key;
    while ((key = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        getitem[2] = key;
        ol_obj_t value = ol_call_method_n_kw(1, 0, getitem);
        packed_push(p, kw_key(key));
        packed_push(p, value);
    }
}

ol_obj_t ol_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ol_obj_t *args) {
    ol_obj_t fun = *args++;
    ol_obj_t self = OL_OBJ_NULL;
    if (have_self) {
        // A method load that found a plain attribute leaves the self slot
        // empty: the call then has no self to prepend.
        self = *args++;
        have_self = self != OL_OBJ_NULL;
    }
    size_t n_args = n_args_n_kw & 0xff;
    size_t n_kw = (n_args_n_kw >> 8) & 0xff;
    ol_uint_t star_args = static_cast<ol_uint_t>(ol_obj_small_int_value(args[n_args + 2 * n_kw]));

    // First estimate of the size: a * argument with a length adds its length
    // less one, a ** dict its pairs less one.
    size_t n_pos = n_args;
    for (size_t i = 0; i < n_args; i++) {
        if (star_args & (1u << i)) {
            ol_obj_t len = ol_obj_len_maybe(args[i]);
            if (len != OL_OBJ_NULL) {
                n_pos += ol_obj_small_int_value(len);
                n_pos -= 1;
            }
        }
    }
    size_t n_pairs = n_kw;
    for (size_t i = 0; i < n_kw; i++) {
        ol_obj_t mapping = args[n_args + 2 * i + 1];
        if (args[n_args + 2 * i] == OL_OBJ_NULL && ol_obj_is_type(mapping, &ol_type_dict)) {
            n_pairs += ol_obj_dict_get_map(mapping)->used;
            n_pairs -= 1;
        }
    }
    packed_args_t p;
    p.alloc = (have_self ? 1 : 0) + n_pos + 2 * n_pairs;
    if (p.alloc == 0) {
        p.alloc = 1;
    }
    p.base = ol_pystack_alloc(p.alloc * sizeof(ol_obj_t));
    p.items = static_cast<ol_obj_t *>(p.base);
    p.len = 0;

    if (have_self) {
        packed_push(&p, self);
    }
    for (size_t i = 0; i < n_args; i++) {
        ol_obj_t arg = args[i];
        if (!(star_args & (1u << i))) {
            packed_push(&p, arg);
            continue;
        }
        size_t len;
        ol_obj_t *items;
        if (ol_obj_tuple_or_list_items(arg, &len, &items)) {
            for (size_t j = 0; j < len; j++) {
                packed_push(&p, items[j]);
            }
            continue;
        }
        ol_obj_iter_buf_t iter_buf;
        ol_obj_t iter = ol_getiter(arg, &iter_buf);
        ol_obj_t item;
        while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
            packed_push(&p, item);
        }
    }
    size_t n_pos_packed = p.len;
    for (size_t i = 0; i < n_kw; i++) {
        ol_obj_t key = args[n_args + 2 * i];
        ol_obj_t value = args[n_args + 2 * i + 1];
        if (key == OL_OBJ_NULL) {
            pack_mapping(&p, value);
        } else {
            packed_push(&p, kw_key(key));
            packed_push(&p, value);
        }
    }
    ol_obj_t ret = ol_call_function_n_kw(fun, n_pos_packed, (p.len - n_pos_packed) / 2, p.items);
    ol_pystack_free(p.base);
    return ret;
}

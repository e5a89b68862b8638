// The table-driven argument parser: positional and keyword arguments mapped
// onto a constant table of named parameters with kinds, flags and defaults.
// Nothing is allocated; the keyword-array form wraps the caller's pairs in a
// fixed map on the machine stack.
#include "py/argcheck.h"
#include "py/map.h"
#include "py/objstr.h"
#include "py/runtime.h"

[[noreturn]] static void raise_extra_positional() {
    ol_raise_TypeError(OL_ERROR_TEXT("extra positional arguments given"));
}

// The keyword as an interned string, for the message.
static qstr key_qstr(ol_obj_t key) {
    if (ol_obj_is_qstr(key)) {
        return ol_obj_qstr_value(key);
    }
    size_t len;
    const byte *data = ol_obj_str_get_data(key, &len);
    return qstr_from_strn(reinterpret_cast<const char *>(data), len);
}

void ol_arg_parse_all(size_t n_pos, const ol_obj_t *pos, ol_map_t *kws, size_t n_allowed,
                      const ol_arg_t *allowed, ol_arg_val_t *out_vals) {
    size_t pos_found = 0;
    size_t kws_found = 0;
    for (size_t i = 0; i < n_allowed; i++) {
        ol_obj_t given;
        if (i < n_pos) {
            if (allowed[i].flags & OL_ARG_KW_ONLY) {
                raise_extra_positional();
            }
            pos_found++;
            given = pos[i];
        } else {
            ol_map_elem_t *kw = kws == nullptr ? nullptr
                                               : ol_map_lookup(kws, ol_obj_new_qstr(allowed[i].qst), OL_MAP_LOOKUP);
            if (kw == nullptr) {
                if (allowed[i].flags & OL_ARG_REQUIRED) {
                    ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' argument required"), static_cast<qstr>(allowed[i].qst));
                }
                out_vals[i] = allowed[i].defval;
                continue;
            }
            kws_found++;
            given = kw->value;
        }
        switch (allowed[i].flags & OL_ARG_KIND_MASK) {
            case OL_ARG_BOOL: out_vals[i].u_bool = ol_obj_is_true(given); break;
            case OL_ARG_INT: out_vals[i].u_int = ol_obj_get_int(given); break;
            case OL_ARG_OBJ: out_vals[i].u_obj = given; break;
            default: OL_ASSERT(!"argument kind");
        }
    }
    if (pos_found < n_pos) {
        raise_extra_positional();
    }
    if (kws != nullptr && kws_found < kws->used) {
        // Find the culprit among the keywords: one naming no parameter that
        // positional arguments left open.
        for (size_t i = 0; i < kws->alloc; i++) {
            if (!ol_map_slot_is_filled(kws, i)) {
                continue;
            }
            ol_obj_t key = kws->table[i].key;
            bool known = false;
            for (size_t j = n_pos; j < n_allowed; j++) {
                if (ol_obj_equal(ol_obj_new_qstr(allowed[j].qst), key)) {
                    known = true;
                    break;
                }
            }
            if (!known) {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("unexpected keyword argument '%q'"), key_qstr(key));
            }
        }
        ol_raise_TypeError(OL_ERROR_TEXT("extra keyword arguments given"));
    }
}

void ol_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ol_obj_t *args, size_t n_allowed,
                               const ol_arg_t *allowed, ol_arg_val_t *out_vals) {
    ol_map_t kw_args;
    ol_map_init_fixed_table(&kw_args, n_kw, reinterpret_cast<const ol_rom_map_elem_t *>(args + n_pos));
    ol_arg_parse_all(n_pos, args, &kw_args, n_allowed, allowed, out_vals);
}

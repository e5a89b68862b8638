// Argument binding: positional values, keyword pairs, defaults, *args and
// **kwargs into a new frame's locals, with the TypeErrors of a call that does
// not fit, then the cells of the frame. Also the name of a code array.
#include "py/code_state.h"
#include "py/objdict.h"

#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/bc.h"

// Fills a frame before its first instruction runs. ol_setup_code_state decodes the signature and
// hands over to ol_setup_code_state_sig, which clears the slots, copies positional values, then
// matches keywords and defaults, and at the end lets ol_code_state_make_cells wrap captured locals
// and set ip. An empty slot is OL_OBJ_NULL, which is how a repeated or a missing argument is
// detected, so the clearing must come before any binding. The constants are masks for the
// signature's scope_flags.
constexpr uint8_t SCOPE_VARKEYWORDS = 0x02;
constexpr uint8_t SCOPE_VARARGS = 0x04;
constexpr uint8_t SCOPE_DEFKWARGS = 0x08;

// The name is the first entry of the code info behind the signature and the size field, stored as
// an index into the module's string table.
qstr ol_code_state_block_name(const ol_obj_fun_bc_t *fun) {
    const byte *ip = ol_bc_skip_signature(fun->bytecode);
    size_t n_info, n_cell;
    ol_bc_decode_size(&ip, &n_info, &n_cell);
    return fun->context->constants.qstr_table[ol_decode_uint(&ip)];
}

// Also serves for too few values: with three parameters, one default and one value given, it
// reports that 2 were expected and 1 was given.
[[noreturn]] static void raise_positional_count(size_t expected, size_t given) {
    ol_raise_TypeError_varg(OL_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                            static_cast<int>(expected), static_cast<int>(given));
}

[[noreturn]] static void raise_multiple_values(qstr name) {
    ol_raise_TypeError_varg(OL_ERROR_TEXT("function got multiple values for argument '%q'"), name);
}

// The kwargs dict and the keyword defaults are dicts made by the call and by
// the function's definition, so their maps are searched directly; defaults
// that are not a dict (bytecode from a file) hold no names.
static ol_map_elem_t *dict_find(ol_obj_t dict, ol_obj_t key) {
    if (!ol_obj_is_type(dict, &ol_type_dict)) {
        return nullptr;
    }
    return ol_map_lookup(ol_obj_dict_get_map(dict), key, OL_MAP_LOOKUP);
}

void ol_setup_code_state(ol_code_state_t *code_state, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const byte *ip = code_state->ip;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&ip, &sig);
    ol_setup_code_state_sig(code_state, &sig, ip, n_args, n_kw, args);
}

void ol_setup_code_state_sig(ol_code_state_t *code_state, const ol_bc_signature_t *sig_in, const byte *ip,
                             size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_obj_fun_bc_t *self = code_state->fun_bc;
    const ol_bc_signature_t &sig = *sig_in;
    size_t n_info, n_cell;
    ol_bc_decode_size(&ip, &n_info, &n_cell);
    const byte *code_info = ip;

    const size_t n_state = code_state->n_state;
    const size_t A = sig.n_pos_args, K = sig.n_kwonly_args, D = sig.n_def_pos_args;
    const uint8_t F = sig.scope_flags;
    // Code from a file may claim more parameters than it has slots.
    size_t n_param_slots = A + K + ((F & SCOPE_VARARGS) ? 1 : 0) + ((F & SCOPE_VARKEYWORDS) ? 1 : 0);
    // D above A has to be refused too, since A - D is used as an unsigned index below and would
    // wrap around.
    if (n_param_slots > n_state || D > A) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("invalid bytecode"));
    }

    // sp points one below state[0], so the first push lands in state[0].
    code_state->sp = &code_state->state[0] - 1;
    code_state->exc_sp_idx = 0;
    ol_code_state_clear_words(code_state->state, n_state);
    ol_obj_t *const fastn = &code_state->state[n_state - 1];
    // Locals run downwards from fastn: with A = 2 and K = 1 the parameters sit at fastn[0],
    // fastn[-1] and fastn[-2], *args at fastn[-3], and **kwargs at fastn[-4], or at fastn[-3]
    // without *args.
    ol_obj_t *const varargs_slot = fastn - (A + K);
    ol_obj_t *const varkw_slot = (F & SCOPE_VARARGS) ? varargs_slot - 1 : varargs_slot;
    const ol_obj_t *defaults = self->extra_args;
    // The keyword pairs follow all the positional values, also the ones that
    // go to *args.
    const ol_obj_t *const pairs = args + n_args;

    if (n_args > A) {
        if (!(F & SCOPE_VARARGS)) {
            raise_positional_count(A, n_args);
        }
        *varargs_slot = ol_obj_new_tuple(n_args - A, args + A);
        // From here on n_args counts just the values for named parameters; pairs was computed
        // earlier because it needs the full count.
        n_args = A;
    } else {
        if (F & SCOPE_VARARGS) {
            *varargs_slot = ol_const_empty_tuple();
        }
        // The quick path without keywords or keyword-only defaults: the missing tail comes
        // straight from the defaults. With A = 3, D = 2 and one value given, slots 1 and 2 take
        // defaults[0] and defaults[1].
        if (n_kw == 0 && !(F & SCOPE_DEFKWARGS)) {
            if (n_args + D < A) {
                raise_positional_count(A - D, n_args);
            }
            for (size_t i = n_args; i < A; i++) {
                fastn[-static_cast<ptrdiff_t>(i)] = defaults[i - (A - D)];
            }
        }
    }
    for (size_t i = 0; i < n_args; i++) {
        fastn[-static_cast<ptrdiff_t>(i)] = args[i];
    }

    if (n_kw > 0 || (F & SCOPE_DEFKWARGS)) {
        ol_obj_t dict = OL_OBJ_NULL;
        if (F & SCOPE_VARKEYWORDS) {
            dict = ol_obj_new_dict(n_kw);
            *varkw_slot = dict;
        }
        const uint16_t *qstr_table = self->context->constants.qstr_table;
        // The parameter names follow the function's own name in the code info, in slot order.
        const byte *arg_names = ol_decode_uint_skip(code_info);
        for (size_t j = 0; j < n_kw; j++) {
            ol_obj_t name = pairs[2 * j];
            ol_obj_t value = pairs[2 * j + 1];
            const byte *p = arg_names;
            bool matched = false;
            for (size_t i = 0; i < A + K; i++) {
                qstr param = qstr_table[ol_decode_uint(&p)];
                // Names are compared as objects, which relies on the caller passing interned
                // names.
                if (ol_obj_new_qstr(param) == name) {
                    if (fastn[-static_cast<ptrdiff_t>(i)] != OL_OBJ_NULL) {
                        raise_multiple_values(param);
                    }
                    fastn[-static_cast<ptrdiff_t>(i)] = value;
                    matched = true;
                    break;
                }
            }
            if (matched) {
                continue;
            }
            qstr q = ol_obj_is_qstr(name) ? ol_obj_qstr_value(name) : static_cast<qstr>(OL_QSTR_);
            if (dict == OL_OBJ_NULL) {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("unexpected keyword argument '%q'"), q);
            }
            // Without this test a name given twice would silently replace its first value in the
            // dict.
            if (dict_find(dict, name) != nullptr) {
                raise_multiple_values(q);
            }
            ol_obj_dict_store(dict, name, value);
        }
        // Defaults go in after the keywords, so a value passed by name wins over its default.
        for (size_t i = A - D; i < A; i++) {
            if (fastn[-static_cast<ptrdiff_t>(i)] == OL_OBJ_NULL) {
                fastn[-static_cast<ptrdiff_t>(i)] = defaults[i - (A - D)];
            }
        }
        for (size_t i = 0; i < A; i++) {
            if (fastn[-static_cast<ptrdiff_t>(i)] == OL_OBJ_NULL) {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("function missing required positional argument #%d"),
                                        static_cast<int>(i + 1));
            }
        }
        const byte *p = arg_names;
        for (size_t i = 0; i < A; i++) {
            p = ol_decode_uint_skip(p);
        }
        for (size_t i = A; i < A + K; i++) {
            qstr param = qstr_table[ol_decode_uint(&p)];
            if (fastn[-static_cast<ptrdiff_t>(i)] != OL_OBJ_NULL) {
                continue;
            }
            // The keyword-only defaults are one dict, stored right behind the D positional
            // defaults.
            ol_obj_t kw_defaults = (F & SCOPE_DEFKWARGS) ? defaults[D] : OL_OBJ_NULL;
            ol_obj_t key = ol_obj_new_qstr(param);
            ol_map_elem_t *elem = kw_defaults == OL_OBJ_NULL ? nullptr : dict_find(kw_defaults, key);
            if (elem == nullptr) {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("function missing required keyword argument '%q'"), param);
            }
            fastn[-static_cast<ptrdiff_t>(i)] = elem->value;
        }
    } else {
        // Neither keywords nor keyword-only defaults exist on this path, so a keyword-only
        // parameter is bound to be missing.
        if (K > 0) {
            ol_raise_TypeError(OL_ERROR_TEXT("function missing keyword-only argument"));
        }
        if (F & SCOPE_VARKEYWORDS) {
            *varkw_slot = ol_obj_new_dict(0);
        }
    }

    ol_code_state_make_cells(code_state, code_info + n_info, n_cell);
}

void ol_code_state_make_cells(ol_code_state_t *code_state, const byte *cells, size_t n_cell) {
    size_t n_state = code_state->n_state;
    ol_obj_t *const fastn = &code_state->state[n_state - 1];
    for (size_t i = 0; i < n_cell; i++) {
        size_t local = cells[i];
        // The cell numbers are read from the bytecode, so each is checked before it indexes the
        // frame.
        if (local >= n_state) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("invalid bytecode"));
        }
        fastn[-static_cast<ptrdiff_t>(local)] = ol_obj_new_cell(fastn[-static_cast<ptrdiff_t>(local)]);
    }
    code_state->ip = cells + n_cell;
}

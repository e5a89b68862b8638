// Argument checking for native functions: the arity check driven by a packed
// signature word, the table-driven parser of positional and keyword arguments,
// and the validators that raise uniformly worded errors naming the argument.
#pragma once

#include "py/obj.h"

struct ol_map_t;

// Kinds in the low byte of an entry's flags, plus the two flag bits.
constexpr uint16_t OL_ARG_BOOL = 0x001;
constexpr uint16_t OL_ARG_INT = 0x002;
constexpr uint16_t OL_ARG_OBJ = 0x003;
constexpr uint16_t OL_ARG_KIND_MASK = 0x0ff;
constexpr uint16_t OL_ARG_REQUIRED = 0x100;
constexpr uint16_t OL_ARG_KW_ONLY = 0x200;

// Constant tables give defaults as ol_arg_val_t::of_int(5), of_bool(true) or
// ol_arg_val_t(OL_ROM_QSTR(...)); the union needs these constructors because
// its constant-word member is not trivially constructible.
union ol_arg_val_t {
    bool u_bool;
    ol_int_t u_int;
    ol_obj_t u_obj;
    ol_rom_obj_t u_rom_obj;
    constexpr ol_arg_val_t() : u_obj(OL_OBJ_NULL) {}
    constexpr ol_arg_val_t(ol_rom_obj_t o) : u_rom_obj(o) {}
    static constexpr ol_arg_val_t of_bool(bool b) {
        ol_arg_val_t v;
        v.u_bool = b;
        return v;
    }
    static constexpr ol_arg_val_t of_int(ol_int_t i) {
        ol_arg_val_t v;
        v.u_int = i;
        return v;
    }
};
static_assert(sizeof(ol_arg_val_t) == 4);

struct ol_arg_t {
    uint16_t qst;  // OL_QSTRnull for a positional-only parameter
    uint16_t flags;
    ol_arg_val_t defval;
};

// Signature word: bit 0 keywords accepted, bits 1-16 the maximum and bits
// 17-31 the minimum number of positional arguments.
void ol_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig);
void ol_arg_check_num(size_t n_args, size_t n_kw, size_t n_args_min, size_t n_args_max, bool takes_kw);

// kws is a keyword map or null.
void ol_arg_parse_all(size_t n_pos, const ol_obj_t *pos, ol_map_t *kws, size_t n_allowed,
                      const ol_arg_t *allowed, ol_arg_val_t *out_vals);
// args holds n_pos positional values then n_kw (name, value) pairs.
void ol_arg_parse_all_kw_array(size_t n_pos, size_t n_kw, const ol_obj_t *args, size_t n_allowed,
                               const ol_arg_t *allowed, ol_arg_val_t *out_vals);

// Validators: each returns its first argument when it is acceptable.
ol_int_t ol_arg_validate_int_min(ol_int_t i, ol_int_t min, qstr arg_name);
ol_int_t ol_arg_validate_int_range(ol_int_t i, ol_int_t min, ol_int_t max, qstr arg_name);
ol_int_t ol_arg_validate_index_range(ol_int_t index, ol_int_t min, ol_int_t max, qstr arg_name);
ol_int_t ol_arg_validate_length(ol_int_t length, ol_int_t required_length, qstr arg_name);
ol_int_t ol_arg_validate_length_min(ol_int_t length, ol_int_t min, qstr arg_name);
ol_obj_t ol_arg_validate_type(ol_obj_t obj, const ol_obj_type_t *type, qstr arg_name);
ol_obj_t ol_arg_validate_type_or_none(ol_obj_t obj, const ol_obj_type_t *type, qstr arg_name);
ol_int_t ol_arg_validate_type_int(ol_obj_t obj, qstr arg_name);
ol_float_t ol_arg_validate_type_float(ol_obj_t obj, qstr arg_name);
ol_float_t ol_arg_validate_obj_float_non_negative(ol_obj_t float_obj, ol_float_t default_for_null, qstr arg_name);

[[noreturn]] void ol_arg_error_invalid(qstr arg_name);
[[noreturn]] void ol_arg_error_unimpl_kw();
[[noreturn]] void ol_arg_raise_out_of_range(qstr arg_name);

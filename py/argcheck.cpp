// The arity check and the argument validators shared by native functions.
#include "py/argcheck.h"

#include "py/runtime.h"

// Returns normally only when the call fits the signature. For a minimum of 1, a maximum of 2 and
// no keywords the word is 1 << 17 | 2 << 1 = 0x20004.
void ol_arg_check_num_sig(size_t n_args, size_t n_kw, uint32_t sig) {
    size_t n_args_min = sig >> 17;
    // The mask cuts off the minimum, whose bits sit just above: 0x20004 >> 1 is 0x10002, which
    // leaves 2.
    size_t n_args_max = (sig >> 1) & 0xffff;
    // Tested before the counts, so an unwanted keyword is reported even when the number of
    // positional arguments is wrong too.
    if (n_kw > 0 && !(sig & 1)) {
        ol_raise_TypeError(OL_ERROR_TEXT("function doesn't take keyword arguments"));
    }
    // A fixed arity gets one message for both too few and too many; a range gets a separate
    // message for each side.
    if (n_args_min == n_args_max) {
        if (n_args != n_args_min) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                    static_cast<int>(n_args_min), static_cast<int>(n_args));
        }
    } else if (n_args < n_args_min) {
        // Reports the shortfall, not the minimum: with a minimum of 3 and 1 given, it says 2 are
        // missing.
        ol_raise_TypeError_varg(OL_ERROR_TEXT("function missing %d required positional arguments"),
                                static_cast<int>(n_args_min - n_args));
    } else if (n_args > n_args_max) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("function expected at most %d arguments, got %d"),
                                static_cast<int>(n_args_max), static_cast<int>(n_args));
    }
}

void ol_arg_check_num(size_t n_args, size_t n_kw, size_t n_args_min, size_t n_args_max, bool takes_kw) {
    // Packs the limits so that both entry points share one check. The maximum is cut to 16 bits,
    // so an all-ones "no limit" value becomes 65535; the minimum has only the 15 bits above it.
    uint32_t sig = static_cast<uint32_t>(n_args_min << 17 | (n_args_max & 0xffff) << 1 | (takes_kw ? 1 : 0));
    ol_arg_check_num_sig(n_args, n_kw, sig);
}

// Like the validators below, hands the value back so that a check can be written inside an
// expression or assignment.
ol_int_t ol_arg_validate_int_min(ol_int_t i, ol_int_t min, qstr arg_name) {
    if (i < min) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q must be >= %d"), arg_name, static_cast<int>(min));
    }
    return i;
}

ol_int_t ol_arg_validate_int_range(ol_int_t i, ol_int_t min, ol_int_t max, qstr arg_name) {
    // Both ends are allowed: with 1 and 8, the values 1 and 8 pass while 0 and 9 raise.
    if (i < min || i > max) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q must be %d-%d"), arg_name, static_cast<int>(min),
                                 static_cast<int>(max));
    }
    return i;
}

void ol_arg_raise_out_of_range(qstr arg_name) {
    ol_raise_IndexError_varg(OL_ERROR_TEXT("%q out of range"), arg_name);
}

// The maximum is itself a valid index, so for a sequence of 3 items the caller passes 2. Failure
// is an IndexError, unlike the ValueError of the integer range check, and negative indices are not
// wrapped.
ol_int_t ol_arg_validate_index_range(ol_int_t index, ol_int_t min, ol_int_t max, qstr arg_name) {
    if (index < min || index > max) {
        ol_arg_raise_out_of_range(arg_name);
    }
    return index;
}

ol_int_t ol_arg_validate_length(ol_int_t length, ol_int_t required_length, qstr arg_name) {
    if (length != required_length) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q length must be %d"), arg_name,
                                 static_cast<int>(required_length));
    }
    return length;
}

ol_int_t ol_arg_validate_length_min(ol_int_t length, ol_int_t min, qstr arg_name) {
    if (length < min) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q length must be >= %d"), arg_name, static_cast<int>(min));
    }
    return length;
}

[[noreturn]] static void raise_wrong_type(qstr arg_name, qstr expected, ol_obj_t obj) {
    // Names the argument, the wanted type and the type actually received, so that every
    // single-type check words its error alike.
    ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), arg_name, expected,
                            ol_obj_get_type_qstr(obj));
}

// Values of these types are not all pointers, so an exact type test on the
// pointer would miss them.
static bool is_non_pointer_type(const ol_obj_type_t *type) {
    return type == &ol_type_bool || type == &ol_type_int || type == &ol_type_str || type == &ol_type_NoneType;
}

ol_obj_t ol_arg_validate_type(ol_obj_t obj, const ol_obj_type_t *type, qstr arg_name) {
    // A rule for the caller, not for the script's input: bool, int, str and None need other
    // checks, such as ol_arg_validate_type_int for integers.
    OL_ASSERT(!is_non_pointer_type(type));
    if (!ol_obj_is_type(obj, type)) {
        raise_wrong_type(arg_name, type->name, obj);
    }
    return obj;
}

ol_obj_t ol_arg_validate_type_or_none(ol_obj_t obj, const ol_obj_type_t *type, qstr arg_name) {
    OL_ASSERT(!is_non_pointer_type(type));
    // None is compared as a constant first, since its type is one of those the type test cannot be
    // used for.
    if (obj != ol_const_none && !ol_obj_is_type(obj, type)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), arg_name,
                                static_cast<qstr>(type->name), static_cast<qstr>(OL_QSTR_None),
                                ol_obj_get_type_qstr(obj));
    }
    return obj;
}

ol_int_t ol_arg_validate_type_int(ol_obj_t obj, qstr arg_name) {
    ol_int_t value;
    // The conversion decides what counts as an integer; value is set only when it succeeds, and
    // the error path does not return.
    if (!ol_obj_get_int_maybe(obj, &value)) {
        raise_wrong_type(arg_name, OL_QSTR_int, obj);
    }
    return value;
}

ol_float_t ol_arg_validate_type_float(ol_obj_t obj, qstr arg_name) {
    ol_float_t value;
    if (!ol_obj_get_float_maybe(obj, &value)) {
        raise_wrong_type(arg_name, OL_QSTR_float, obj);
    }
    return value;
}

ol_float_t ol_arg_validate_obj_float_non_negative(ol_obj_t float_obj, ol_float_t default_for_null, qstr arg_name) {
    // A null object means the argument was not given. The default is returned without the sign
    // check, so a caller may use a negative one to mark absence.
    if (float_obj == OL_OBJ_NULL) {
        return default_for_null;
    }
    ol_float_t value = ol_arg_validate_type_float(float_obj, arg_name);
    // Zero is accepted, and so is negative zero, because -0.0 < 0 is false.
    if (value < 0) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q must be >= %d"), arg_name, 0);
    }
    return value;
}

void ol_arg_error_invalid(qstr arg_name) { ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), arg_name); }

// For native functions that receive keywords they do not support; it never returns, so no code is
// needed after the call.
void ol_arg_error_unimpl_kw() {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("keyword argument(s) not implemented - use normal args instead"));
}

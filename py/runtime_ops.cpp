// The unary and binary operators: small-int fast paths that never call a type
// slot, then dispatch through the operand types' slots with the in-place ->
// plain -> reflected fallback, and the special-method name tables that the
// class machinery and the error messages share.
#include "py/objexcept.h"
#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// The table entries are bytes: every special-method name is a static
// interned string, and those are numbered below 256.
static_assert(OL_QSTR___xor__ < 256 && OL_QSTR___rxor__ < 256 && OL_QSTR___contains__ < 256 &&
              OL_QSTR___complex__ < 256 && OL_QSTR___pos__ < 256);

const uint8_t ol_unary_op_method_name[OL_UNARY_OP_NUM_RUNTIME] = {
    OL_QSTR___pos__, OL_QSTR___neg__, OL_QSTR___invert__, 0,
    OL_QSTR___bool__, OL_QSTR___len__, OL_QSTR___hash__, OL_QSTR___abs__,
    OL_QSTR___int__, OL_QSTR___float__, OL_QSTR___complex__, 0,
};

const uint8_t ol_binary_op_method_name[OL_BINARY_OP_IS_NOT + 1] = {
    OL_QSTR___lt__, OL_QSTR___gt__, OL_QSTR___eq__, OL_QSTR___le__, OL_QSTR___ge__, OL_QSTR___ne__,
    // IN, IS, EXCEPTION_MATCH, then the in-place forms, of which only += and
    // -= have methods of their own.
    0, 0, 0, 0, 0, 0, 0, 0,
    OL_QSTR___iadd__, OL_QSTR___isub__,
    0, 0, 0, 0, 0, 0,
    OL_QSTR___or__, OL_QSTR___xor__, OL_QSTR___and__, OL_QSTR___lshift__, OL_QSTR___rshift__,
    OL_QSTR___add__, OL_QSTR___sub__, OL_QSTR___mul__, OL_QSTR___matmul__, OL_QSTR___floordiv__,
    OL_QSTR___truediv__, OL_QSTR___mod__, OL_QSTR___pow__, OL_QSTR___divmod__, OL_QSTR___contains__,
    OL_QSTR___ror__, OL_QSTR___rxor__, OL_QSTR___rand__, OL_QSTR___rlshift__, OL_QSTR___rrshift__,
    OL_QSTR___radd__, OL_QSTR___rsub__, OL_QSTR___rmul__, OL_QSTR___rmatmul__, OL_QSTR___rfloordiv__,
    OL_QSTR___rtruediv__, OL_QSTR___rmod__, OL_QSTR___rpow__,
    // NOT_IN, IS_NOT.
    0, 0,
};

// The name printed for an operator without a method is the empty string.
static qstr op_name(uint8_t q) { return q != 0 ? q : static_cast<qstr>(OL_QSTR_); }

// ---------------------------------------------------------------------------
// Unary operators.

ol_obj_t ol_unary_op(ol_unary_op_t op, ol_obj_t arg) {
    if (op == OL_UNARY_OP_NOT) {
        return ol_obj_new_bool(!ol_obj_is_true(arg));
    }
    if (ol_obj_is_small_int(arg)) {
        ol_int_t v = ol_obj_small_int_value(arg);
        switch (op) {
            case OL_UNARY_OP_POSITIVE:
            case OL_UNARY_OP_HASH:
            case OL_UNARY_OP_INT_MAYBE: return arg;
            case OL_UNARY_OP_NEGATIVE: return ol_obj_new_int(-v);
            case OL_UNARY_OP_ABS: return v < 0 ? ol_obj_new_int(-v) : arg;
            case OL_UNARY_OP_INVERT: return ol_obj_new_small_int(~v);
            case OL_UNARY_OP_BOOL: return ol_obj_new_bool(v != 0);
            default: break;
        }
    }
    if (op == OL_UNARY_OP_HASH) {
        if (ol_obj_is_qstr(arg)) {
            return ol_obj_new_small_int(qstr_hash(ol_obj_qstr_value(arg)));
        }
        if (ol_obj_is_type(arg, &ol_type_str) || ol_obj_is_type(arg, &ol_type_bytes)) {
            return ol_obj_str_hash(arg);
        }
    }
    const ol_obj_type_t *type = ol_obj_get_type(arg);
    if (OL_TYPE_HAS_SLOT(type, unary_op)) {
        ol_obj_t result = OL_TYPE_GET_SLOT(type, unary_op)(op, arg);
        if (result != OL_OBJ_NULL) {
            return result;
        }
    } else if (op == OL_UNARY_OP_HASH) {
        // Identity hash: the object word itself.
        return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_word(arg)));
    }
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_const_true;
        case OL_UNARY_OP_INT_MAYBE:
        case OL_UNARY_OP_FLOAT_MAYBE:
        case OL_UNARY_OP_COMPLEX_MAYBE: return OL_OBJ_NULL;
        default:
            ol_raise_TypeError_varg(OL_ERROR_TEXT("unsupported type for %q: '%s'"),
                                    op_name(ol_unary_op_method_name[op]), ol_obj_get_type_str(arg));
    }
}

// ---------------------------------------------------------------------------
// Binary operators.

[[noreturn]] static void raise_unsupported_types(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    ol_raise_TypeError_varg(OL_ERROR_TEXT("unsupported types for %q: '%q', '%q'"),
                            op_name(ol_binary_op_method_name[op]), ol_obj_get_type_qstr(lhs),
                            ol_obj_get_type_qstr(rhs));
}

static bool is_inplace(ol_binary_op_t op) {
    return op >= OL_BINARY_OP_INPLACE_OR && op <= OL_BINARY_OP_INPLACE_POWER;
}

static bool is_plain_arith(ol_binary_op_t op) {
    return op >= OL_BINARY_OP_OR && op <= OL_BINARY_OP_POWER;
}

static ol_obj_t exception_match(ol_obj_t lhs, ol_obj_t rhs) {
    if (ol_obj_is_exception_type(rhs)) {
        return ol_obj_new_bool(ol_obj_exception_match(lhs, ol_obj_to_ptr<const ol_obj_type_t>(rhs)));
    }
    if (ol_obj_is_type(rhs, &ol_type_tuple)) {
        const ol_obj_tuple_t *tuple = ol_obj_to_ptr<const ol_obj_tuple_t>(rhs);
        for (size_t i = 0; i < tuple->len; i++) {
            ol_obj_t item = tuple->items[i];
            if (!ol_obj_is_exception_type(item)) {
                raise_unsupported_types(OL_BINARY_OP_EXCEPTION_MATCH, lhs, item);
            }
            if (ol_obj_exception_match(lhs, ol_obj_to_ptr<const ol_obj_type_t>(item))) {
                return ol_const_true;
            }
        }
        return ol_const_false;
    }
    raise_unsupported_types(OL_BINARY_OP_EXCEPTION_MATCH, lhs, rhs);
}

// a ** b for b > 0; false when a 32-bit intermediate overflows.
static bool small_int_power(ol_int_t base, ol_int_t exp, ol_int_t *result) {
    int64_t ans = 1;
    int64_t b = base;
    for (;;) {
        if (exp & 1) {
            ans *= b;
            if (ans != static_cast<int32_t>(ans)) {
                return false;
            }
        }
        exp >>= 1;
        if (exp == 0) {
            break;
        }
        b *= b;
        if (b != static_cast<int32_t>(b)) {
            return false;
        }
    }
    if (!ol_small_int_fits(ans)) {
        return false;
    }
    *result = static_cast<ol_int_t>(ans);
    return true;
}

// The operation on two small ints. Returns null when the left operand has to
// be promoted to an integer object and the general path taken; *promote says so.
static ol_obj_t small_int_binary_op(ol_binary_op_t op_in, ol_obj_t lhs, ol_obj_t rhs, bool *promote) {
    ol_int_t a = ol_obj_small_int_value(lhs);
    ol_int_t b = ol_obj_small_int_value(rhs);
    // In-place forms behave as the plain ones on values in the object word.
    ol_binary_op_t op = is_inplace(op_in) ? static_cast<ol_binary_op_t>(op_in + 13) : op_in;
    switch (op) {
        case OL_BINARY_OP_LESS: return ol_obj_new_bool(a < b);
        case OL_BINARY_OP_MORE: return ol_obj_new_bool(a > b);
        case OL_BINARY_OP_LESS_EQUAL: return ol_obj_new_bool(a <= b);
        case OL_BINARY_OP_MORE_EQUAL: return ol_obj_new_bool(a >= b);
        case OL_BINARY_OP_OR: return ol_obj_new_small_int(a | b);
        case OL_BINARY_OP_XOR: return ol_obj_new_small_int(a ^ b);
        case OL_BINARY_OP_AND: return ol_obj_new_small_int(a & b);
        case OL_BINARY_OP_LSHIFT: {
            if (b < 0) {
                ol_raise_ValueError(OL_ERROR_TEXT("negative shift count"));
            }
            if (b < 32) {
                int64_t r = static_cast<int64_t>(a) << b;
                if (ol_small_int_fits(r)) {
                    return ol_obj_new_small_int(static_cast<ol_int_t>(r));
                }
            }
            *promote = true;
            return OL_OBJ_NULL;
        }
        case OL_BINARY_OP_RSHIFT:
            if (b < 0) {
                ol_raise_ValueError(OL_ERROR_TEXT("negative shift count"));
            }
            return ol_obj_new_small_int(a >> (b < 31 ? b : 31));
        case OL_BINARY_OP_ADD: return ol_obj_new_int(a + b);
        case OL_BINARY_OP_SUBTRACT: return ol_obj_new_int(a - b);
        case OL_BINARY_OP_MULTIPLY: {
            int64_t r = static_cast<int64_t>(a) * b;
            if (r != static_cast<int32_t>(r)) {
                *promote = true;
                return OL_OBJ_NULL;
            }
            return ol_obj_new_int(static_cast<ol_int_t>(r));
        }
        case OL_BINARY_OP_FLOOR_DIVIDE:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return ol_obj_new_int(ol_small_int_floor_divide(a, b));
        case OL_BINARY_OP_MODULO:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return ol_obj_new_small_int(ol_small_int_modulo(a, b));
        case OL_BINARY_OP_DIVMOD: {
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            // The quotient first: it may allocate, and the tuple holds it.
            ol_obj_t items[2] = {ol_obj_new_int(ol_small_int_floor_divide(a, b)),
                                 ol_obj_new_small_int(ol_small_int_modulo(a, b))};
            return ol_obj_new_tuple(2, items);
        }
        case OL_BINARY_OP_TRUE_DIVIDE:
            if (b == 0) {
                ol_raise_ZeroDivisionError();
            }
            return ol_obj_new_float(static_cast<ol_float_t>(a) / static_cast<ol_float_t>(b));
        case OL_BINARY_OP_POWER: {
            if (b < 0) {
                ol_obj_t r = ol_obj_float_binary_op(op, static_cast<ol_float_t>(a), rhs);
                if (r == OL_OBJ_NULL) {
                    raise_unsupported_types(op_in, lhs, rhs);
                }
                return r;
            }
            if (b == 0) {
                return ol_obj_new_small_int(1);
            }
            ol_int_t r;
            if (!small_int_power(a, b, &r)) {
                *promote = true;
                return OL_OBJ_NULL;
            }
            return ol_obj_new_small_int(r);
        }
        default: raise_unsupported_types(op_in, lhs, rhs);
    }
}

static ol_obj_t try_slot(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    const ol_obj_type_t *type = ol_obj_get_type(lhs);
    if (!OL_TYPE_HAS_SLOT(type, binary_op)) {
        return OL_OBJ_NULL;
    }
    return OL_TYPE_GET_SLOT(type, binary_op)(op, lhs, rhs);
}

// Membership by iteration, for containers without a contains operation.
static ol_obj_t contains_by_iteration(ol_obj_t container, ol_obj_t value) {
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(container, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        if (ol_obj_equal(item, value)) {
            return ol_const_true;
        }
    }
    return ol_const_false;
}

// The slot dispatch with its fallbacks; op_call, lhs_call and rhs_call are the
// operation as the caller wrote it, for the error message.
static ol_obj_t generic_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs, ol_binary_op_t op_call,
                                  ol_obj_t lhs_call, ol_obj_t rhs_call) {
    ol_obj_t r = try_slot(op, lhs, rhs);
    if (r != OL_OBJ_NULL) {
        return r;
    }
    if (is_inplace(op)) {
        op = static_cast<ol_binary_op_t>(op + 13);
        r = try_slot(op, lhs, rhs);
        if (r != OL_OBJ_NULL) {
            return r;
        }
    }
    if (is_plain_arith(op)) {
        r = try_slot(static_cast<ol_binary_op_t>(op + 15), rhs, lhs);
        if (r != OL_OBJ_NULL) {
            return r;
        }
    }
    if (op == OL_BINARY_OP_CONTAINS) {
        return contains_by_iteration(lhs, rhs);
    }
    raise_unsupported_types(op_call, lhs_call, rhs_call);
}

// Everything but the float fast path; kept out of line so that the fast path
// pays for no register saves of its own.
[[gnu::noinline]] static ol_obj_t binary_op_general(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    switch (op) {
        case OL_BINARY_OP_EQUAL:
        case OL_BINARY_OP_NOT_EQUAL: return ol_obj_equal_not_equal(op, lhs, rhs);
        case OL_BINARY_OP_IS: return ol_obj_new_bool(lhs == rhs);
        case OL_BINARY_OP_IS_NOT: return ol_obj_new_bool(lhs != rhs);
        case OL_BINARY_OP_NOT_IN:
            return ol_obj_new_bool(ol_binary_op(OL_BINARY_OP_IN, lhs, rhs) == ol_const_false);
        case OL_BINARY_OP_EXCEPTION_MATCH: return exception_match(lhs, rhs);
        default: break;
    }
    ol_obj_t lhs_call = lhs;
    if (ol_obj_is_small_int(lhs)) {
        if (ol_obj_is_small_int(rhs)) {
            bool promote = false;
            ol_obj_t r = small_int_binary_op(op, lhs, rhs, &promote);
            if (!promote) {
                return r;
            }
            // The integer operation takes small operands on the machine
            // stack: no promoted copy of lhs is made.
            return ol_obj_int_binary_op(op, lhs, rhs);
        } else if (ol_obj_is_float(rhs) || ol_obj_is_type(rhs, &ol_type_complex)) {
            ol_float_t a = static_cast<ol_float_t>(ol_obj_small_int_value(lhs));
            ol_binary_op_t plain = is_inplace(op) ? static_cast<ol_binary_op_t>(op + 13) : op;
            ol_obj_t r = ol_obj_is_float(rhs) ? ol_obj_float_binary_op(plain, a, rhs)
                                              : ol_obj_complex_binary_op(plain, a, 0, rhs);
            if (r == OL_OBJ_NULL) {
                raise_unsupported_types(op, lhs, rhs);
            }
            return r;
        }
    }
    // str + str and str in str straight to the texts, without the slot dispatch.
    if ((op == OL_BINARY_OP_ADD || op == OL_BINARY_OP_INPLACE_ADD || op == OL_BINARY_OP_IN) && ol_obj_is_str(lhs) &&
        ol_obj_is_str(rhs)) {
        return op == OL_BINARY_OP_IN ? ol_obj_str_contains(rhs, lhs) : ol_obj_str_concat(lhs, rhs);
    }
    if (op == OL_BINARY_OP_IN) {
        return generic_binary_op(OL_BINARY_OP_CONTAINS, rhs, lhs, op, lhs_call, rhs);
    }
    return generic_binary_op(op, lhs, rhs, op, lhs_call, rhs);
}

ol_obj_t ol_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    // Floats with floats or small ints first: no slot, no conversion call.
    ol_obj_t fast = ol_obj_float_binary_op_fast(op, lhs, rhs);
    if (fast != OL_OBJ_NULL) {
        return fast;
    }
    return binary_op_general(op, lhs, rhs);
}

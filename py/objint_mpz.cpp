// Integer objects: the arbitrary-precision half of the int type. A small
// operand mixed with a big one borrows a two-digit number on the machine
// stack, and every result that fits the object word is folded back into it.
#include <cmath>
#include <cstring>

#include "py/objfloat.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/runtime.h"

// The number inside an integer object is reached through an interior pointer,
// which does not keep the object alive; this holds the object word itself
// live (in a register or a stack slot the collector scans) up to here.
static inline void keep_alive(ol_obj_t o) { asm volatile("" : : "g"(o) : "memory"); }

static ol_obj_int_t *int_obj(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_int_t>(o); }

ol_obj_int_t *ol_obj_int_new_mpz() {
    ol_obj_int_t *o = static_cast<ol_obj_int_t *>(m_malloc(sizeof(ol_obj_int_t)));
    o->base.type = &ol_type_int;
    mpz_init_zero(&o->mpz);
    return o;
}

// A new integer object holding zero with room for n digits in its own block,
// right after the record: one allocation per result. The digits are fixed
// (never reallocated), so n must bound the result of the operation. The block
// holds no reference (its type is static, its digit pointer points into
// itself), so it is a leaf the collector does not scan.
static ol_obj_int_t *int_new_with_room(size_t n) {
    if (n < MPZ_NUM_DIG_FOR_INT) {
        n = MPZ_NUM_DIG_FOR_INT;
    }
    static_assert(sizeof(ol_obj_int_t) % alignof(mpz_dig_t) == 0);
    ol_obj_int_t *o = static_cast<ol_obj_int_t *>(m_malloc_without_collect(sizeof(ol_obj_int_t) + n * sizeof(mpz_dig_t)));
    o->base.type = &ol_type_int;
    o->mpz.neg = 0;
    o->mpz.fixed_dig = 1;
    o->mpz.alloc = n;
    o->mpz.len = 0;
    o->mpz.dig = reinterpret_cast<mpz_dig_t *>(o + 1);
    return o;
}

// The result of an operation: a small integer when it fits, else the object.
static ol_obj_t int_result(ol_obj_int_t *o) {
    int32_t v;
    if (mpz_as_int_checked(&o->mpz, &v) && ol_small_int_fits(v)) {
        if (!o->mpz.fixed_dig) {
            m_free(o->mpz.dig);
        }
        m_free(o);
        return ol_obj_new_small_int(v);
    }
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_int_from_ll(long long value) {
    ol_obj_int_t *o = ol_obj_int_new_mpz();
    mpz_set_from_ll(&o->mpz, value, true);
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_int_from_ull(unsigned long long value) {
    ol_obj_int_t *o = ol_obj_int_new_mpz();
    mpz_set_from_ll(&o->mpz, static_cast<long long>(value), false);
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_int(ol_int_t value) {
    if (ol_small_int_fits(value)) {
        return ol_obj_new_small_int(value);
    }
    return ol_obj_new_int_from_ll(value);
}

ol_obj_t ol_obj_new_int_from_uint(ol_uint_t value) {
    if (value <= static_cast<ol_uint_t>(OL_SMALL_INT_MAX)) {
        return ol_obj_new_small_int(static_cast<ol_int_t>(value));
    }
    return ol_obj_new_int_from_ull(value);
}

ol_obj_t ol_obj_new_int_from_float(ol_float_t value) {
    if (std::isnan(value)) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("can't convert %s to int"), "NaN");
    }
    if (std::isinf(value)) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("can't convert %s to int"), "inf");
    }
    if (value >= -1073741824.0f && value < 1073741824.0f) {
        return ol_obj_new_small_int(static_cast<ol_int_t>(value));
    }
    ol_obj_int_t *o = ol_obj_int_new_mpz();
    mpz_set_from_float(&o->mpz, value);
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_int_from_str_len(const char **str, size_t len, bool neg, unsigned int base) {
    ol_obj_int_t *o = ol_obj_int_new_mpz();
    size_t used = mpz_set_from_str(&o->mpz, *str, len, neg, base);
    *str += used;
    return int_result(o);
}

ol_obj_t ol_obj_int_from_bytes_impl(bool big_endian, size_t len, const byte *buf) {
    ol_obj_int_t *o = ol_obj_int_new_mpz();
    mpz_set_from_bytes(&o->mpz, big_endian, len, buf);
    return int_result(o);
}

// ---------------------------------------------------------------------------
// Reading.

bool ol_obj_int_get_checked_maybe(ol_obj_t o, ol_int_t *value) {
    if (ol_obj_is_small_int(o)) {
        *value = ol_obj_small_int_value(o);
        return true;
    }
    return mpz_as_int_checked(&int_obj(o)->mpz, value);
}

ol_int_t ol_obj_int_get_checked(ol_obj_t o) {
    ol_int_t v;
    if (!ol_obj_int_get_checked_maybe(o, &v)) {
        ol_raise_msg(&ol_type_OverflowError, OL_ERROR_TEXT("overflow converting long int to machine word"));
    }
    return v;
}

ol_int_t ol_obj_int_get_truncated(ol_obj_t o) {
    if (ol_obj_is_small_int(o)) {
        return ol_obj_small_int_value(o);
    }
    return mpz_as_int_truncated(&int_obj(o)->mpz);
}

int ol_obj_int_sign(ol_obj_t o) {
    if (ol_obj_is_small_int(o)) {
        ol_int_t v = ol_obj_small_int_value(o);
        return v < 0 ? -1 : v > 0 ? 1 : 0;
    }
    const mpz_t *z = &int_obj(o)->mpz;
    return z->len == 0 ? 0 : z->neg ? -1 : 1;
}

bool ol_obj_int_is_negative(ol_obj_t o) { return ol_obj_int_sign(o) < 0; }

ol_float_t ol_obj_int_as_float_impl(ol_obj_t o) {
    if (ol_obj_is_small_int(o)) {
        return static_cast<ol_float_t>(ol_obj_small_int_value(o));
    }
    return mpz_as_float(&int_obj(o)->mpz);
}

ol_float_t ol_obj_int_as_float(ol_obj_t o) { return ol_obj_int_as_float_impl(o); }

size_t ol_obj_int_bit_length(ol_obj_t o) {
    if (ol_obj_is_small_int(o)) {
        ol_int_t v = ol_obj_small_int_value(o);
        uint32_t mag = v < 0 ? -static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        return mag == 0 ? 0 : 32 - __builtin_clz(mag);
    }
    return mpz_bit_length(&int_obj(o)->mpz);
}

void ol_obj_int_to_bytes_impl(ol_obj_t o, bool big_endian, size_t len, byte *buf) {
    if (ol_obj_is_small_int(o)) {
        ol_int_t v = ol_obj_small_int_value(o);
        std::memset(buf, v < 0 ? 0xff : 0, len);
        uint32_t u = static_cast<uint32_t>(v);
        for (size_t i = 0; i < len && i < 4; i++) {
            buf[big_endian ? len - 1 - i : i] = static_cast<byte>(u >> (8 * i));
        }
        return;
    }
    mpz_as_bytes(&int_obj(o)->mpz, big_endian, len, buf);
}

[[noreturn]] static void raise_does_not_fit(size_t nbytes) {
    ol_raise_OverflowError_varg(OL_ERROR_TEXT("value must fit in %d byte(s)"), static_cast<int>(nbytes));
}

void ol_small_int_buffer_overflow_check(ol_int_t v, size_t nbytes, bool is_signed) {
    if (v == 0) {
        return;
    }
    // No bytes hold only zero; a negative value needs a sign unless signed.
    if (nbytes == 0 || (!is_signed && v < 0)) {
        raise_does_not_fit(nbytes);
    }
    // Every small integer fits four bytes.
    if (nbytes >= 4) {
        return;
    }
    int64_t limit = int64_t{1} << (8 * nbytes - (is_signed ? 1 : 0));
    if (v >= limit || (is_signed && v < -limit)) {
        raise_does_not_fit(nbytes);
    }
}

void ol_obj_int_buffer_overflow_check(ol_obj_t o, size_t nbytes, bool is_signed) {
    if (ol_obj_is_small_int(o)) {
        ol_small_int_buffer_overflow_check(ol_obj_small_int_value(o), nbytes, is_signed);
        return;
    }
    const mpz_t *z = &int_obj(o)->mpz;
    if (z->len == 0) {
        return;
    }
    size_t bits = mpz_bit_length(z);
    size_t room = 8 * nbytes;
    bool fits;
    if (!is_signed) {
        fits = !z->neg && bits <= room;
    } else if (!z->neg) {
        fits = bits < room;
    } else {
        // -2^(room - 1) is the one magnitude of room bits that fits.
        bool power_of_two = true;
        for (size_t i = 0; i + 1 < z->len; i++) {
            power_of_two &= z->dig[i] == 0;
        }
        mpz_dig_t top = z->dig[z->len - 1];
        power_of_two &= (top & (top - 1)) == 0;
        fits = bits < room || (bits == room && power_of_two);
    }
    keep_alive(o);
    if (!fits) {
        raise_does_not_fit(nbytes);
    }
}

// ---------------------------------------------------------------------------
// Operators.

static bool is_sequence_for_repeat(ol_obj_t o) {
    return ol_obj_is_str(o) || ol_obj_is_type(o, &ol_type_bytes) || ol_obj_is_type(o, &ol_type_tuple) ||
           ol_obj_is_type(o, &ol_type_list);
}

// The number of an integer operand: an object's own, or a small value (or a
// bool) placed in caller storage.
static const mpz_t *operand_mpz(ol_obj_t o, mpz_t *tmp, mpz_dig_t *dig) {
    if (ol_obj_is_small_int(o)) {
        mpz_init_fixed_from_int(tmp, dig, MPZ_NUM_DIG_FOR_INT, ol_obj_small_int_value(o));
        return tmp;
    }
    if (o == ol_const_false || o == ol_const_true) {
        mpz_init_fixed_from_int(tmp, dig, MPZ_NUM_DIG_FOR_INT, o == ol_const_true ? 1 : 0);
        return tmp;
    }
    return &int_obj(o)->mpz;
}

ol_obj_t ol_obj_int_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    if (op >= OL_BINARY_OP_INPLACE_OR && op <= OL_BINARY_OP_INPLACE_POWER) {
        op = static_cast<ol_binary_op_t>(op + (OL_BINARY_OP_OR - OL_BINARY_OP_INPLACE_OR));
    }
    if (ol_obj_is_float(rhs)) {
        return ol_obj_float_binary_op(op, ol_obj_int_as_float_impl(lhs), rhs);
    }
    if (ol_obj_is_type(rhs, &ol_type_complex)) {
        return ol_obj_complex_binary_op(op, ol_obj_int_as_float_impl(lhs), 0, rhs);
    }
    if (!ol_obj_is_int(rhs) && rhs != ol_const_false && rhs != ol_const_true) {
        // An instance of a subclass of int counts as an integer for comparisons
        // and divmod: those are never reflected, so nothing else would answer.
        // Other arithmetic stays unsupported so the subclass's reflected method runs.
        bool unreflected = op <= OL_BINARY_OP_MORE_EQUAL || op == OL_BINARY_OP_DIVMOD;
        ol_obj_t native = unreflected && ol_obj_is_obj(rhs) ? ol_obj_cast_to_native_base(rhs, &ol_type_int) : OL_OBJ_NULL;
        if (native != OL_OBJ_NULL && ol_obj_is_int(native)) {
            return ol_binary_op(op, lhs, native);
        }
        if (op == OL_BINARY_OP_MULTIPLY && is_sequence_for_repeat(rhs)) {
            return ol_binary_op(OL_BINARY_OP_MULTIPLY, rhs, lhs);
        }
        return OL_OBJ_NULL;
    }

    mpz_t lhs_tmp, rhs_tmp;
    mpz_dig_t lhs_dig[MPZ_NUM_DIG_FOR_INT], rhs_dig[MPZ_NUM_DIG_FOR_INT];
    const mpz_t *zl = operand_mpz(lhs, &lhs_tmp, lhs_dig);
    const mpz_t *zr = operand_mpz(rhs, &rhs_tmp, rhs_dig);
    ol_obj_t result;

    switch (op) {
        case OL_BINARY_OP_LESS: result = ol_obj_new_bool(mpz_cmp(zl, zr) < 0); break;
        case OL_BINARY_OP_MORE: result = ol_obj_new_bool(mpz_cmp(zl, zr) > 0); break;
        case OL_BINARY_OP_EQUAL: result = ol_obj_new_bool(mpz_cmp(zl, zr) == 0); break;
        case OL_BINARY_OP_LESS_EQUAL: result = ol_obj_new_bool(mpz_cmp(zl, zr) <= 0); break;
        case OL_BINARY_OP_MORE_EQUAL: result = ol_obj_new_bool(mpz_cmp(zl, zr) >= 0); break;
        case OL_BINARY_OP_TRUE_DIVIDE:
            if (mpz_is_zero(zr)) {
                ol_raise_ZeroDivisionError();
            }
            result = ol_obj_new_float(mpz_as_float(zl) / mpz_as_float(zr));
            break;
        case OL_BINARY_OP_POWER:
            if (mpz_is_neg(zr)) {
                result = ol_obj_float_binary_op(op, mpz_as_float(zl), rhs);
                break;
            }
            [[fallthrough]];
        case OL_BINARY_OP_OR:
        case OL_BINARY_OP_XOR:
        case OL_BINARY_OP_AND:
        case OL_BINARY_OP_LSHIFT:
        case OL_BINARY_OP_RSHIFT:
        case OL_BINARY_OP_ADD:
        case OL_BINARY_OP_SUBTRACT:
        case OL_BINARY_OP_MULTIPLY: {
            size_t shift = 0;
            if (op == OL_BINARY_OP_LSHIFT || op == OL_BINARY_OP_RSHIFT) {
                int32_t count;
                if (!mpz_as_int_checked(zr, &count)) {
                    ol_raise_msg(&ol_type_OverflowError, OL_ERROR_TEXT("overflow converting long int to machine word"));
                }
                if (count < 0) {
                    ol_raise_ValueError(OL_ERROR_TEXT("negative shift count"));
                }
                shift = static_cast<size_t>(count);
            }
            // Room for the result, known from the operands' lengths; a power
            // grows its own storage.
            size_t llen = zl->len, rlen = zr->len;
            size_t longer = llen > rlen ? llen : rlen;
            size_t room = op == OL_BINARY_OP_MULTIPLY ? llen + rlen
                        : op == OL_BINARY_OP_LSHIFT   ? llen + shift / MPZ_DIG_SIZE + 1
                        : op == OL_BINARY_OP_RSHIFT   ? llen + 1
                                                      : longer + 1;
            ol_obj_int_t *res = op == OL_BINARY_OP_POWER ? ol_obj_int_new_mpz() : int_new_with_room(room);
            // The allocation may have collected; the operands' numbers are
            // fetched again and their objects kept live past the operation.
            zl = operand_mpz(lhs, &lhs_tmp, lhs_dig);
            zr = operand_mpz(rhs, &rhs_tmp, rhs_dig);
            mpz_t *d = &res->mpz;
            switch (op) {
                case OL_BINARY_OP_OR: mpz_or_inpl(d, zl, zr); break;
                case OL_BINARY_OP_XOR: mpz_xor_inpl(d, zl, zr); break;
                case OL_BINARY_OP_AND: mpz_and_inpl(d, zl, zr); break;
                case OL_BINARY_OP_LSHIFT: mpz_shl_inpl(d, zl, shift); break;
                case OL_BINARY_OP_RSHIFT: mpz_shr_inpl(d, zl, shift); break;
                case OL_BINARY_OP_ADD: mpz_add_inpl(d, zl, zr); break;
                case OL_BINARY_OP_SUBTRACT: mpz_sub_inpl(d, zl, zr); break;
                case OL_BINARY_OP_MULTIPLY: mpz_mul_inpl(d, zl, zr); break;
                default: mpz_pow_inpl(d, zl, zr); break;
            }
            keep_alive(lhs);
            keep_alive(rhs);
            result = int_result(res);
            break;
        }
        case OL_BINARY_OP_FLOOR_DIVIDE:
        case OL_BINARY_OP_MODULO:
        case OL_BINARY_OP_DIVMOD: {
            if (mpz_is_zero(zr)) {
                ol_raise_ZeroDivisionError();
            }
            // Only the halves asked for are made, each with room for its
            // value plus the one digit the floor correction may add.
            size_t nlen = zl->len, dlen = zr->len;
            ol_obj_int_t *quo = op != OL_BINARY_OP_MODULO ? int_new_with_room(nlen >= dlen ? nlen - dlen + 2 : 2) : nullptr;
            ol_obj_int_t *rem = op != OL_BINARY_OP_FLOOR_DIVIDE ? int_new_with_room(dlen + 1) : nullptr;
            zl = operand_mpz(lhs, &lhs_tmp, lhs_dig);
            zr = operand_mpz(rhs, &rhs_tmp, rhs_dig);
            mpz_divmod_inpl(quo != nullptr ? &quo->mpz : nullptr, rem != nullptr ? &rem->mpz : nullptr, zl, zr);
            keep_alive(lhs);
            keep_alive(rhs);
            if (op == OL_BINARY_OP_FLOOR_DIVIDE) {
                result = int_result(quo);
            } else if (op == OL_BINARY_OP_MODULO) {
                result = int_result(rem);
            } else {
                // The tuple's allocation may collect: both halves stay in items.
                ol_obj_t items[2];
                items[0] = int_result(quo);
                items[1] = int_result(rem);
                result = ol_obj_new_tuple(2, items);
            }
            break;
        }
        default: return OL_OBJ_NULL;
    }
    keep_alive(lhs);
    keep_alive(rhs);
    return result;
}

ol_obj_t ol_obj_int_unary_op(ol_unary_op_t op, ol_obj_t o) {
    const mpz_t *z = &int_obj(o)->mpz;
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(z->len != 0);
        case OL_UNARY_OP_HASH: return ol_obj_new_small_int(mpz_hash(z));
        case OL_UNARY_OP_POSITIVE:
        case OL_UNARY_OP_INT_MAYBE: return o;
        case OL_UNARY_OP_FLOAT_MAYBE: return ol_obj_new_float(mpz_as_float(z));
        case OL_UNARY_OP_ABS:
            if (!mpz_is_neg(z)) {
                return o;
            }
            [[fallthrough]];
        case OL_UNARY_OP_NEGATIVE:
        case OL_UNARY_OP_INVERT: {
            ol_obj_int_t *res = int_new_with_room(z->len + 1);
            z = &int_obj(o)->mpz;
            if (op == OL_UNARY_OP_INVERT) {
                mpz_not_inpl(&res->mpz, z);
            } else {
                mpz_neg_inpl(&res->mpz, z);
            }
            keep_alive(o);
            return int_result(res);
        }
        default: return OL_OBJ_NULL;
    }
}

// Text of an integer object; the small-integer form is the int type's own.
char *ol_obj_int_formatted_mpz(char **buf, size_t *buf_size, size_t *fmt_size, ol_obj_t self_in, int base,
                               const char *prefix, char base_char, char comma) {
    size_t needed = ol_int_format_size(MPZ_DIG_SIZE * int_obj(self_in)->mpz.len, base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new<char>(needed);
        *buf_size = needed;
    }
    *fmt_size = mpz_as_str_inpl(&int_obj(self_in)->mpz, base, prefix, base_char, comma, *buf);
    keep_alive(self_in);
    return *buf;
}

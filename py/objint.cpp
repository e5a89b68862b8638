// The int type: its record, constructor, printing and methods, and the text
// of small integers. The arithmetic of integer objects is in objint_mpz.cpp.
#include "py/objint.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

char *ol_obj_int_formatted_mpz(char **buf, size_t *buf_size, size_t *fmt_size, ol_obj_t self_in, int base,
                               const char *prefix, char base_char, char comma);

static int log_base2_floor(int base) {
    int r = 0;
    while (base >>= 1) {
        r++;
    }
    return r;
}

size_t ol_int_format_size(size_t num_bits, int base, const char *prefix, char comma) {
    OL_ASSERT(base >= 2 && base <= 16);
    size_t num_digits = num_bits / log_base2_floor(base);
    size_t num_commas = comma ? (base == 10 ? (num_digits + 1) / 3 : (num_digits + 1) / 4) : 0;
    size_t prefix_len = prefix ? std::strlen(prefix) : 0;
    return num_digits + num_commas + prefix_len + 3;
}

char *ol_obj_int_formatted(char **buf, size_t *buf_size, size_t *fmt_size, ol_obj_t self_in,
                           int base, const char *prefix, char base_char, char comma) {
    if (ol_obj_is_type(self_in, &ol_type_int)) {
        return ol_obj_int_formatted_mpz(buf, buf_size, fmt_size, self_in, base, prefix, base_char, comma);
    }
    if (!ol_obj_is_small_int(self_in)) {
        self_in = ol_obj_new_small_int(ol_obj_get_int(self_in));
    }
    ol_int_t v = ol_obj_small_int_value(self_in);
    size_t needed = ol_int_format_size(32, base, prefix, comma);
    if (needed > *buf_size) {
        *buf = m_new<char>(needed);
        *buf_size = needed;
    }
    // Digits are produced least significant first, backwards from the end.
    char *b = *buf + *buf_size;
    uint32_t num = v < 0 ? -static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    int group = base == 10 ? 3 : 4;
    int digits = 0;
    do {
        if (comma && digits > 0 && digits % group == 0) {
            *--b = comma;
        }
        int c = static_cast<int>(num % base);
        num /= base;
        *--b = static_cast<char>(c >= 10 ? c - 10 + base_char : c + '0');
        digits++;
    } while (num != 0);
    if (prefix) {
        size_t n = std::strlen(prefix);
        b -= n;
        std::memcpy(b, prefix, n);
    }
    if (v < 0) {
        *--b = '-';
    }
    *fmt_size = *buf + *buf_size - b;
    return b;
}

static void int_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    char stack_buf[16];
    char *buf = stack_buf;
    size_t buf_size = sizeof(stack_buf);
    size_t fmt_size;
    char *str = ol_obj_int_formatted(&buf, &buf_size, &fmt_size, self_in, 10, nullptr, 'a', '\0');
    print->print_strn(print->data, str, fmt_size);
    if (buf != stack_buf) {
        m_free(buf);
    }
}


static ol_obj_t int_unary_op(ol_unary_op_t op, ol_obj_t o) {
    if (!ol_obj_is_small_int(o)) {
        return ol_obj_int_unary_op(op, o);
    }
    ol_int_t v = ol_obj_small_int_value(o);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(v != 0);
        case OL_UNARY_OP_HASH:
        case OL_UNARY_OP_POSITIVE:
        case OL_UNARY_OP_INT_MAYBE: return o;
        case OL_UNARY_OP_INVERT: return ol_obj_new_small_int(~v);
        // -(-2**30) leaves the small range.
        case OL_UNARY_OP_NEGATIVE: return ol_obj_new_int(-v);
        case OL_UNARY_OP_ABS: return v < 0 ? ol_obj_new_int(-v) : o;
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t parse_int_text(ol_obj_t text, int base) {
    size_t len;
    const byte *data;
    if (ol_obj_is_str(text) || ol_obj_is_type(text, &ol_type_bytes)) {
        data = ol_obj_str_get_data(text, &len);
    } else {
        ol_buffer_info_t info;
        ol_get_buffer_raise(text, &info, OL_BUFFER_READ);
        data = static_cast<const byte *>(info.buf);
        len = info.len;
    }
    ol_obj_t r = ol_parse_num_integer(reinterpret_cast<const char *>(data), len, base, nullptr);
    // The text's object must outlive the parse, which allocates.
    asm volatile("" : : "g"(text) : "memory");
    return r;
}

static ol_obj_t int_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 2, false);
    if (n_args == 0) {
        return ol_obj_new_small_int(0);
    }
    ol_obj_t x = args[0];
    if (n_args == 1) {
        if (ol_obj_is_int(x)) {
            return x;
        }
        ol_obj_t r = ol_unary_op(OL_UNARY_OP_INT_MAYBE, x);
        if (r != OL_OBJ_NULL) {
            return r;
        }
        ol_buffer_info_t info;
        if (ol_obj_is_str(x) || ol_obj_is_type(x, &ol_type_bytes) || ol_get_buffer(x, &info, OL_BUFFER_READ)) {
            return parse_int_text(x, 10);
        }
        if (ol_obj_is_float(x)) {
            return ol_obj_new_int_from_float(ol_obj_float_get(x));
        }
        ol_raise_TypeError_int_conversion(x);
    }
    if (!ol_obj_is_str(x) && !ol_obj_is_type(x, &ol_type_bytes)) {
        ol_raise_TypeError(OL_ERROR_TEXT("int() can't convert non-string with explicit base"));
    }
    ol_int_t base = ol_obj_get_int(args[1]);
    if (base != 0 && (base < 2 || base > 36)) {
        ol_raise_ValueError(OL_ERROR_TEXT("int() base must be >= 2 and <= 36, or 0"));
    }
    return parse_int_text(x, base);
}

// ---------------------------------------------------------------------------
// Methods.

static ol_obj_t int_bit_length(ol_obj_t self_in) {
    return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_int_bit_length(self_in)));
}
static OL_DEFINE_CONST_FUN_OBJ_1(int_bit_length_obj, int_bit_length);

static bool is_qstr_text(ol_obj_t o, qstr q) { return ol_obj_equal(o, ol_obj_new_qstr(q)); }

static ol_obj_t int_from_bytes(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_bytes, ARG_byteorder, ARG_signed };
    static constexpr ol_arg_t allowed_args[] = {
        {OL_QSTRnull, OL_ARG_OBJ | OL_ARG_REQUIRED, ol_arg_val_t()},
        {OL_QSTR_byteorder, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR_big))},
        {OL_QSTR_signed, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[OL_ARRAY_SIZE(allowed_args)];
    // args[0] is the class.
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, OL_ARRAY_SIZE(allowed_args), allowed_args, vals);
    bool big_endian;
    if (is_qstr_text(vals[ARG_byteorder].u_obj, OL_QSTR_little)) {
        big_endian = false;
    } else if (is_qstr_text(vals[ARG_byteorder].u_obj, OL_QSTR_big)) {
        big_endian = true;
    } else {
        ol_arg_error_invalid(OL_QSTR_byteorder);
    }
    if (vals[ARG_signed].u_bool) {
        ol_raise_NotImplementedError_varg(OL_ERROR_TEXT("%q=%q"), OL_QSTR_signed, OL_QSTR_True);
    }
    ol_buffer_info_t info;
    ol_obj_t bytes = vals[ARG_bytes].u_obj;
    const byte *buf;
    size_t len;
    if (ol_obj_is_str(bytes) || ol_obj_is_type(bytes, &ol_type_bytes)) {
        buf = ol_obj_str_get_data(bytes, &len);
    } else {
        ol_get_buffer_raise(bytes, &info, OL_BUFFER_READ);
        buf = static_cast<const byte *>(info.buf);
        len = info.len;
    }
    // From the most significant end while the value stays a small integer.
    ol_uint_t value = 0;
    size_t i = 0;
    for (; i < len; i++) {
        byte b = buf[big_endian ? i : len - 1 - i];
        if (value >> 22 != 0) {
            break;
        }
        value = (value << 8) | b;
    }
    if (i == len) {
        return ol_obj_new_small_int(static_cast<ol_int_t>(value));
    }
    ol_obj_t r = ol_obj_int_from_bytes_impl(big_endian, len, buf);
    asm volatile("" : : "g"(bytes) : "memory");
    return r;
}
static OL_DEFINE_CONST_FUN_OBJ_KW(int_from_bytes_fun_obj, 1, int_from_bytes);
static constexpr ol_rom_obj_static_class_method_t int_from_bytes_obj = {
    {&ol_type_classmethod}, OL_ROM_PTR(&int_from_bytes_fun_obj)};

static ol_obj_t int_to_bytes(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_length, ARG_byteorder, ARG_signed };
    static constexpr ol_arg_t allowed_args[] = {
        {OL_QSTR_length, OL_ARG_INT, ol_arg_val_t::of_int(0)},
        {OL_QSTR_byteorder, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR_big))},
        {OL_QSTR_signed, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[OL_ARRAY_SIZE(allowed_args)];
    ol_obj_t self = args[0];
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, OL_ARRAY_SIZE(allowed_args), allowed_args, vals);
    ol_int_t len = vals[ARG_length].u_int;
    if (len < 0) {
        nlr_raise(ol_obj_new_exception(&ol_type_ValueError));
    }
    bool big_endian = !is_qstr_text(vals[ARG_byteorder].u_obj, OL_QSTR_little);
    bool is_signed = vals[ARG_signed].u_bool;
    if (!ol_obj_is_int(self)) {
        self = ol_obj_new_small_int(ol_obj_get_int(self));
    }
    ol_obj_int_buffer_overflow_check(self, len, is_signed);
    byte *buf = m_new<byte>(len > 0 ? len : 1);
    ol_obj_int_to_bytes_impl(self, big_endian, len, buf);
    ol_obj_t r = ol_obj_new_bytes(buf, len);
    m_free(buf);
    return r;
}
static OL_DEFINE_CONST_FUN_OBJ_KW(int_to_bytes_obj, 1, int_to_bytes);

static constexpr ol_rom_map_elem_t int_locals_dict_table[] = {
    {OL_ROM_QSTR(OL_QSTR_bit_length), OL_ROM_PTR(&int_bit_length_obj)},
    {OL_ROM_QSTR(OL_QSTR_from_bytes), OL_ROM_PTR(&int_from_bytes_obj)},
    {OL_ROM_QSTR(OL_QSTR_to_bytes), OL_ROM_PTR(&int_to_bytes_obj)},
};
static OL_DEFINE_CONST_DICT(int_locals_dict, int_locals_dict_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_int, OL_QSTR_int, OL_TYPE_FLAG_JSON,
                         make_new, int_make_new,
                         print, int_print,
                         unary_op, int_unary_op,
                         binary_op, ol_obj_int_binary_op,
                         locals_dict, &int_locals_dict);

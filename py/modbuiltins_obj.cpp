// The built-ins that compute from one or two objects: abs, divmod, hash, len,
// pow, round, chr, ord and repr, and the printing ones: print and
// __repl_print__.
#include <cmath>

#include "py/argcheck.h"
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/qstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/state.h"
#include "py/vstr.h"

// Backs the Python built-ins with static functions, each paired with a constant function object
// that fixes its argument count. Length, hash, absolute value, divmod and two-argument pow pass
// straight to the runtime's generic operations, while round, chr and ord add logic of their own.
// repr, print and the prompt's echo all go through ol_obj_print_helper; they differ in the
// ol_print_t it writes to and in asking for PRINT_REPR or PRINT_STR.
static ol_obj_t builtin_len(ol_obj_t obj) { return ol_obj_len(obj); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_len_obj, builtin_len);

static ol_obj_t builtin_hash(ol_obj_t obj) { return ol_unary_op(OL_UNARY_OP_HASH, obj); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_hash_obj, builtin_hash);

static ol_obj_t builtin_abs(ol_obj_t obj) { return ol_unary_op(OL_UNARY_OP_ABS, obj); }
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_abs_obj, builtin_abs);

static ol_obj_t builtin_divmod(ol_obj_t a, ol_obj_t b) { return ol_binary_op(OL_BINARY_OP_DIVMOD, a, b); }
OL_DEFINE_CONST_FUN_OBJ_2(ol_builtin_divmod_obj, builtin_divmod);

// Three arguments are admitted so that a modulus gets NotImplementedError rather than an
// argument-count error; args[2] is never read.
static ol_obj_t builtin_pow(size_t n_args, const ol_obj_t *args) {
    if (n_args == 3) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("3-arg pow() not supported"));
    }
    return ol_binary_op(OL_BINARY_OP_POWER, args[0], args[1]);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_pow_obj, 2, 3, builtin_pow);

// round of an int to a negative number of digits: to the nearer multiple of
// 10 ** -n, a tie going to the even multiple.
static ol_obj_t round_int(ol_obj_t x, ol_obj_t n) {
    // The caller passes a negative n, so m is at least 10 and even, which makes half exact.
    // Working on objects lets x and m exceed a machine word.
    ol_obj_t m = ol_binary_op(OL_BINARY_OP_POWER, ol_obj_new_small_int(10), ol_unary_op(OL_UNARY_OP_NEGATIVE, n));
    ol_obj_t half = ol_binary_op(OL_BINARY_OP_FLOOR_DIVIDE, m, ol_obj_new_small_int(2));
    // The remainder is floored, so r lies in 0 to m - 1 and base is the multiple at or below x
    // even when x is negative: for -25 and m = 10, r is 5 and base is -30.
    ol_obj_t r = ol_binary_op(OL_BINARY_OP_MODULO, x, m);
    ol_obj_t base = ol_binary_op(OL_BINARY_OP_SUBTRACT, x, r);
    bool up;
    if (ol_obj_is_true(ol_binary_op(OL_BINARY_OP_LESS, r, half))) {
        up = false;
    } else if (ol_obj_is_true(ol_binary_op(OL_BINARY_OP_MORE, r, half))) {
        up = true;
    } else {
        // A tie: an odd quotient means base is an odd multiple, so rounding goes up. 25 has q = 2
        // and stays at 20, 35 has q = 3 and becomes 40, and -25 has q = -3 and becomes -20.
        ol_obj_t q = ol_binary_op(OL_BINARY_OP_FLOOR_DIVIDE, x, m);
        up = ol_obj_is_true(ol_binary_op(OL_BINARY_OP_AND, q, ol_obj_new_small_int(1)));
    }
    return up ? ol_binary_op(OL_BINARY_OP_ADD, base, m) : base;
}

static ol_obj_t builtin_round(size_t n_args, const ol_obj_t *args) {
    ol_obj_t x = args[0];
    if (ol_obj_is_int(x) || ol_obj_is_bool(x)) {
        // Without a digit count, or with one that is not negative, an int is already rounded;
        // args[1] is read only after n_args shows that it exists.
        if (n_args == 1 || !ol_obj_is_true(ol_binary_op(OL_BINARY_OP_LESS, args[1], ol_obj_new_small_int(0)))) {
            return ol_obj_is_bool(x) ? ol_obj_new_small_int(x == ol_const_true) : x;
        }
        return round_int(x, args[1]);
    }
    ol_float_t f = ol_obj_get_float(x);
    if (n_args == 1) {
        // nearbyintf follows the current rounding mode, by default ties to even, so round(2.5)
        // gives the int 2 and round(3.5) gives 4.
        return ol_obj_new_int_from_float(nearbyintf(f));
    }
    // Scaling moves the last wanted digit to the units place and the division moves it back:
    // round(2.375, 2) scales to 237.5, rounds to 238 and returns about 2.38. A negative count
    // makes mult a fraction.
    ol_float_t mult = powf(10.0f, static_cast<ol_float_t>(ol_obj_get_int(args[1])));
    return ol_obj_new_float(nearbyintf(f * mult) / mult);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_round_obj, 1, 2, builtin_round);

// chr(i): the one-character interned string of code point i, in UTF-8.
static ol_obj_t builtin_chr(ol_obj_t o) {
    // The cast turns a negative argument into a very large unsigned value, so the one comparison
    // below rejects both ends of the range.
    ol_uint_t c = static_cast<ol_uint_t>(ol_obj_get_int(o));
    if (c > 0x10ffff) {
        ol_raise_ValueError(OL_ERROR_TEXT("chr() arg not in range(0x110000)"));
    }
    char buf[4];
    size_t len;
    if (c < 0x80) {
        buf[0] = static_cast<char>(c);
        len = 1;
    } else if (c < 0x800) {
        buf[0] = static_cast<char>(0xc0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3f));
        len = 2;
    } else if (c < 0x10000) {
        // Sixteen bits split into 4, 6 and 6: 0x20ac gives 0xe2 0x82 0xac.
        buf[0] = static_cast<char>(0xe0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        buf[2] = static_cast<char>(0x80 | (c & 0x3f));
        len = 3;
    } else {
        buf[0] = static_cast<char>(0xf0 | (c >> 18));
        buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        buf[3] = static_cast<char>(0x80 | (c & 0x3f));
        len = 4;
    }
    return ol_obj_new_qstr(qstr_from_strn(buf, len));
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_chr_obj, builtin_chr);

// ord(c): the code point of a one-character str, or the value of a one-byte
// bytes.
static ol_obj_t builtin_ord(ol_obj_t o) {
    bool is_bytes = ol_obj_is_type(o, &ol_type_bytes);
    if (!is_bytes && !ol_obj_is_str(o)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("ord() expected a character, but string of length %d found"),
                                static_cast<int>(ol_obj_get_int(ol_obj_len(o))));
    }
    size_t len;
    const byte *s = ol_obj_str_get_data(o, &len);
    if (is_bytes) {
        if (len == 1) {
            return ol_obj_new_small_int(s[0]);
        }
    } else {
        size_t n_chars = 0;
        for (size_t i = 0; i < len; i++) {
            // A UTF-8 character has one byte that is not a continuation, so this counts
            // characters; an empty str gives 0 and ends in the error below.
            n_chars += !utf8_is_continuation(s[i]);
        }
        if (n_chars == 1) {
            ol_uint_t c = s[0];
            if (c >= 0x80) {
                // The lead byte's marker bits go; each continuation adds six bits.
                c &= c >= 0xf0 ? 0x07 : c >= 0xe0 ? 0x0f : 0x1f;
                // For 0xe2 0x82 0xac the lead byte leaves 2, the next step gives 0x82 and the last
                // 0x20ac, which undoes builtin_chr.
                for (size_t i = 1; i < len; i++) {
                    c = (c << 6) | (s[i] & 0x3f);
                }
            }
            return ol_obj_new_small_int(static_cast<ol_int_t>(c));
        }
        len = n_chars;
    }
    ol_raise_TypeError_varg(OL_ERROR_TEXT("ord() expected a character, but string of length %d found"),
                            static_cast<int>(len));
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_ord_obj, builtin_ord);

static ol_obj_t builtin_repr(ol_obj_t o) {
    vstr_t vstr;
    ol_print_t print;
    vstr_init_print(&vstr, 16, &print);
    ol_obj_print_helper(&print, o, PRINT_REPR);
    ol_obj_t s = ol_obj_new_str(vstr.buf, vstr.len);
    vstr_clear(&vstr);
    return s;
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_repr_obj, builtin_repr);

// A file that is not a stream is written through its write method.
static void file_print_strn(void *data, const char *str, size_t len) {
    // data is the file pointer that builtin_print put in the ol_print_t. ol_load_method fills the
    // first two slots of dest and the argument takes the third. Each piece of text becomes its own
    // write call, so one print can call write several times.
    ol_obj_t file = ol_obj_from_ptr(data);
    ol_obj_t dest[3];
    ol_load_method(file, OL_QSTR_write, dest);
    dest[2] = ol_obj_new_str(str, len);
    ol_call_method_n_kw(1, 0, dest);
}

// print(*objects, sep=' ', end='\n', flush=False, file=sys.stdout).
static ol_obj_t builtin_print(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    enum { ARG_sep, ARG_end, ARG_flush, ARG_file };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_sep, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR__space_))},
        {OL_QSTR_end, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR__0x0a_))},
        {OL_QSTR_flush, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_file, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[4];
    // No positional arguments are passed on, so everything in args is left to be printed and only
    // kwargs is matched against the table.
    ol_arg_parse_all(0, nullptr, kwargs, 4, allowed, vals);
    ol_obj_t sep = vals[ARG_sep].u_obj, end = vals[ARG_end].u_obj;
    if (!ol_obj_is_str(sep) || !ol_obj_is_str(end)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"),
                                ol_obj_is_str(sep) ? OL_QSTR_end : OL_QSTR_sep, OL_QSTR_str,
                                ol_obj_get_type_qstr(ol_obj_is_str(sep) ? end : sep));
    }
    ol_print_t file_print = ol_sys_stdout_print;
    ol_obj_t file = vals[ARG_file].u_obj;
    if (file != ol_const_none) {
        // A file held as an immediate value has no pointer to serve as print data, so it is
        // refused before ol_get_stream looks at it.
        if (!ol_obj_is_obj(file)) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("'%s' object has no attribute '%q'"), ol_obj_get_type_str(file),
                                    OL_QSTR_write);
        }
        const ol_stream_p_t *stream = ol_get_stream(file);
        bool writable = stream != nullptr && stream->write != nullptr;
        file_print = {ol_obj_to_ptr<void>(file), writable ? ol_stream_write_adaptor : file_print_strn};
    }
    for (size_t i = 0; i < n_args; i++) {
        if (i > 0) {
            ol_obj_print_helper(&file_print, sep, PRINT_STR);
        }
        ol_obj_print_helper(&file_print, args[i], PRINT_STR);
    }
    ol_obj_print_helper(&file_print, end, PRINT_STR);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(ol_builtin_print_obj, 0, builtin_print);

// Results of statements typed at the prompt.
static ol_obj_t builtin___repl_print__(ol_obj_t o) {
    // None is neither echoed nor stored, so the last result shown stays available.
    if (o != ol_const_none) {
        ol_obj_print_helper(&ol_sys_stdout_print, o, PRINT_REPR);
        ol_print_str(&ol_sys_stdout_print, "\n");
        // Stored as the builtins module's store would: into the override dict.
        ol_obj_dict_t *&overrides = OL_STATE_VM(ol_module_builtins_override_dict);
        // overrides is a reference to the state slot, so the dict made here is kept there for
        // later stores.
        if (overrides == nullptr) {
            overrides = ol_obj_to_ptr<ol_obj_dict_t>(ol_obj_new_dict(1));
        }
        // Stored after printing, so a repr that raises leaves the earlier value in place.
        ol_obj_dict_store(ol_obj_from_ptr(overrides), ol_obj_new_qstr(OL_QSTR__), o);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin___repl_print___obj, builtin___repl_print__);

// The % operator of str and bytes: printf-style conversions over a tuple of
// arguments or a single value, with %(key) lookups in a dict. The result has
// the format's type.
#include <climits>
#include <cstring>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objstr_impl.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "py/vstr.h"

// Scans the pattern once, copying literal runs and rendering conversions into one growing vstr
// that finally becomes the result. A conversion is read in a fixed order: optional key, flags,
// width, precision, then the character that picks the printer. One argument counter is advanced
// both by * counts and by conversions without a key, so at the end it shows whether arguments were
// left over. The two raise helpers serve the places where the pattern or the arguments run out.
[[noreturn]] static void raise_incomplete() { ol_raise_ValueError(OL_ERROR_TEXT("incomplete format")); }
[[noreturn]] static void raise_needs_more() {
    ol_raise_TypeError(OL_ERROR_TEXT("format string needs more arguments"));
}

// True for tuples and the types built on them (named tuples, attribute
// tuples), whose items are the arguments.
static bool iterates_like_tuple(ol_obj_t o) {
    // Values that are not pointers to objects are ruled out before the type's parent slot is read.
    if (!ol_obj_is_obj(o)) {
        return false;
    }
    const ol_obj_type_t *t = ol_obj_get_type(o);
    return t == &ol_type_tuple || ol_type_get_slot(t, OL_SLOT_parent).ptr == &ol_type_tuple;
}

static bool is_int_like(ol_obj_t o) { return ol_obj_is_int(o) || ol_obj_is_bool(o); }

// Decimal digits at *s, or a * taking the next argument.
static int read_count(const byte **s, const byte *top, size_t *arg_i, size_t n_args, const ol_obj_t *args) {
    // A * takes its argument ahead of the value being formatted: '%*d' % (5, 42) uses 5 as the
    // width and 42 as the value.
    if (*s < top && **s == '*') {
        if (*arg_i >= n_args) {
            raise_needs_more();
        }
        ++*s;
        return ol_obj_get_int(args[(*arg_i)++]);
    }
    // Too many digits for an int read as INT_MAX, a width beyond memory.
    int n = 0;
    while (*s < top && unichar_isdigit(**s)) {
        int digit = *(*s)++ - '0';
        // The test runs before the multiplication so that it cannot overflow. With a 32-bit int, n
        // = 214748364 and digit 7 still give 2147483647, while digit 8 lowers the limit to
        // 214748363 and the result sticks at INT_MAX. With no digits at all the count is 0.
        n = n > (INT_MAX - digit) / 10 ? INT_MAX : n * 10 + digit;
    }
    return n;
}

ol_obj_t str_modulo_format(ol_obj_t pattern, ol_obj_t rhs) {
    const ol_obj_type_t *type = ol_obj_get_type(pattern);
    // The exact type str selects text handling, and every other pattern type is handled as bytes.
    // The type is also used for lookup keys and for the result.
    bool is_bytes = type != &ol_type_str;
    size_t n_args;
    ol_obj_t *args;
    // Stays null unless the right side is a dict. A non-null value permits %(key) and also
    // switches off the check for leftover arguments at the end.
    ol_obj_t dict = OL_OBJ_NULL;
    if (iterates_like_tuple(rhs)) {
        ol_obj_tuple_t *t = ol_obj_to_ptr<ol_obj_tuple_t>(rhs);
        n_args = t->len;
        args = t->items;
    } else {
        n_args = 1;
        // A lone value is treated as an array of one by pointing at the parameter itself, so the
        // code below needs no separate case.
        args = &rhs;
        if (ol_obj_is_type(rhs, &ol_type_dict)) {
            dict = rhs;
        }
    }
    size_t len;
    const byte *start = ol_obj_str_get_data_no_check(pattern, &len);
    const byte *top = start + len;
    vstr_t vstr;
    ol_print_t print;
    // The print object appends to vstr, so literal text added directly and converted text printed
    // through it land in the same buffer in order.
    vstr_init_print(&vstr, len + 16, &print);
    size_t arg_i = 0;
    bool high_byte = false;
    for (const byte *str = start; str < top; str++) {
        if (*str != '%') {
            // The text up to the next conversion in one piece.
            const void *next = std::memchr(str, '%', static_cast<size_t>(top - str));
            const byte *run_end = next != nullptr ? static_cast<const byte *>(next) : top;
            vstr_add_strn(&vstr, reinterpret_cast<const char *>(str), static_cast<size_t>(run_end - str));
            // The loop's own increment then lands on the '%' or on top.
            str = run_end - 1;
            continue;
        }
        if (++str >= top) {
            raise_incomplete();
        }
        // Only a sign directly after the first one is an escape. With flags or a width in between,
        // the second % is taken as a conversion character instead.
        if (*str == '%') {
            vstr_add_byte(&vstr, '%');
            continue;
        }
        ol_obj_t arg = OL_OBJ_NULL;
        if (*str == '(') {
            if (dict == OL_OBJ_NULL) {
                ol_raise_TypeError(OL_ERROR_TEXT("format needs a dict"));
            }
            // The key runs to the first closing parenthesis, without balancing nested ones.
            const byte *key = ++str;
            while (str < top && *str != ')') {
                str++;
            }
            if (str >= top) {
                ol_raise_ValueError(OL_ERROR_TEXT("incomplete format key"));
            }
            // The key object gets the pattern's type, so a bytes pattern looks up bytes keys.
            ol_obj_t key_obj = ol_obj_new_str_of_type(type, key, str - key);
            // The mapping is exactly a dict, so its table is read directly.
            ol_map_elem_t *elem = ol_map_lookup(ol_obj_dict_get_map(dict), key_obj, OL_MAP_LOOKUP);
            if (elem == nullptr) {
                ol_raise_type_arg(&ol_type_KeyError, key_obj);
            }
            arg = elem->value;
            str++;
        }
        unsigned flags = 0;
        char fill = ' ';
        bool alt = false;
        // Flags may come in any order and may repeat. A 0 seen here is a flag, so '%05d' has the
        // zero flag and width 5, while in '%50d' the 5 ends this loop and the width is read as 50.
        for (; str < top; str++) {
            if (*str == '-') {
                flags |= PRINT_FLAG_LEFT;
            } else if (*str == '+') {
                flags |= PRINT_FLAG_PLUS;
            } else if (*str == ' ') {
                flags |= PRINT_FLAG_SPACE;
            } else if (*str == '#') {
                alt = true;
            } else if (*str == '0') {
                flags |= PRINT_FLAG_ZERO_AFTER_SIGN;
                fill = '0';
            } else {
                break;
            }
        }
        if (str >= top) {
            raise_incomplete();
        }
        int width = read_count(&str, top, &arg_i, n_args, args);
        // Minus one means no precision was given. That differs from 0, which a bare '.' yields and
        // which cuts %s output to nothing.
        int prec = -1;
        if (str < top && *str == '.') {
            str++;
            prec = read_count(&str, top, &arg_i, n_args, args);
        }
        if (str >= top) {
            raise_incomplete();
        }
        // A value found by key leaves the argument counter alone. Without a key, a dict on the
        // right side is itself the one argument, so '%s' prints all of it.
        if (arg == OL_OBJ_NULL) {
            if (arg_i >= n_args) {
                raise_needs_more();
            }
            arg = args[arg_i++];
        }
        switch (*str) {
            case 'c': {
                char ch;
                if (ol_obj_is_str(arg)) {
                    size_t clen;
                    const byte *c = ol_obj_str_get_data_no_check(arg, &clen);
                    if (clen != 1) {
                        ol_raise_TypeError_varg(OL_ERROR_TEXT("%%c needs int or char"));
                    }
                    ch = static_cast<char>(c[0]);
                } else if (is_int_like(arg)) {
                    // Only the low eight bits count: 321 & 0xff is 65, which prints as 'A'.
                    ch = static_cast<char>(ol_obj_get_int_truncated(arg) & 0xff);
                } else {
                    ol_raise_TypeError_varg(OL_ERROR_TEXT("%%c needs int or char"));
                }
                high_byte |= static_cast<byte>(ch) >= 0x80;
                // Text conversions pad with a space even if the 0 flag was given, and pass on no
                // flag but left alignment.
                ol_print_strn(&print, &ch, 1, flags & PRINT_FLAG_LEFT, ' ', width);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
                // Only these three conversions turn a float into an int first; %o and %x hand the
                // argument over as it is.
                if (ol_obj_is_float(arg)) {
                    arg = ol_obj_new_int_from_float(ol_obj_float_get(arg));
                }
                ol_print_ol_int(&print, arg, 10, 'a', flags, fill, width, prec);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                ol_print_float(&print, ol_obj_get_float(arg), static_cast<char>(*str), flags, fill, width, prec);
                break;
            case 'o':
                // The # flag has an effect for %o, %x and %X only, and octal needs a second flag
                // for its prefix letter.
                if (alt) {
                    flags |= PRINT_FLAG_PREFIX | PRINT_FLAG_OCTAL_LETTER;
                }
                ol_print_ol_int(&print, arg, 8, 'a', flags, fill, width, prec);
                break;
            case 'x':
            case 'X':
                if (alt) {
                    flags |= PRINT_FLAG_PREFIX;
                }
                ol_print_ol_int(&print, arg, 16, *str == 'x' ? 'a' : 'A', flags, fill, width, prec);
                break;
            case 's':
                if (ol_obj_is_str(arg)) {
                    // A str prints as its text: no buffer in between.
                    size_t alen;
                    const byte *a = ol_obj_str_get_data_no_check(arg, &alen);
                    // Precision shortens the text but never lengthens it: '%.2s' of 'abc' prints
                    // 'ab', and '%.9s' prints all three letters.
                    if (prec >= 0 && static_cast<size_t>(prec) < alen) {
                        alen = static_cast<size_t>(prec);
                    }
                    ol_print_strn(&print, reinterpret_cast<const char *>(a), alen, flags & PRINT_FLAG_LEFT, ' ',
                                  width);
                    break;
                }
                [[fallthrough]];
            case 'r': {
                vstr_t arg_vstr;
                ol_print_t arg_print;
                // The value is rendered into a buffer of its own because precision and padding
                // need the length of the finished text.
                vstr_init_print(&arg_vstr, 16, &arg_print);
                // For a bytes pattern, %s inserts the raw contents of a bytes argument, while %r
                // still goes through the printer.
                if (is_bytes && *str == 's' && ol_obj_is_type(arg, &ol_type_bytes)) {
                    size_t blen;
                    const byte *b = ol_obj_str_get_data_no_check(arg, &blen);
                    vstr_add_strn(&arg_vstr, reinterpret_cast<const char *>(b), blen);
                } else {
                    ol_obj_print_helper(&arg_print, arg, *str == 'r' ? PRINT_REPR : PRINT_STR);
                }
                size_t alen = arg_vstr.len;
                if (prec >= 0 && static_cast<size_t>(prec) < alen) {
                    alen = static_cast<size_t>(prec);
                }
                ol_print_strn(&print, arg_vstr.buf, alen, flags & PRINT_FLAG_LEFT, ' ', width);
                vstr_clear(&arg_vstr);
                break;
            }
            default:
                // The index is the zero-based place of the conversion character, so '%q' reports
                // index 1.
                ol_raise_ValueError_varg(OL_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"),
                                         *str, *str, static_cast<int>(str - start));
        }
    }
    // '%d' % (1, 2) ends with one of two arguments used and raises. A dict is exempt, since its
    // entries need not all be named in the pattern.
    if (dict == OL_OBJ_NULL && arg_i != n_args) {
        ol_raise_TypeError(OL_ERROR_TEXT("format string didn't convert all arguments"));
    }
    if (!is_bytes && high_byte) {
        // %c of a value above 127 is one raw byte; a str must still be UTF-8.
        return ol_obj_new_str_from_vstr(&vstr);
    }
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}

// The format method and its mini-language: fields {name!conv:spec} select an
// argument by automatic or manual number or by keyword, and the format specifier (itself
// formatted first, so it may hold fields) sets fill, alignment, sign, width,
// grouping, precision and type. f-strings compile to calls of this method.
#include <climits>
#include <cstring>

#include "py/map.h"
#include "py/objarray.h"
#include "py/objstr_impl.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/unicode.h"
#include "py/vstr.h"

namespace {

// Argument numbering: none used yet, automatic, or manual.
enum numbering_t { NUMBERING_NONE, NUMBERING_AUTO, NUMBERING_MANUAL };

// One instance serves the whole call, nested specifiers included, so the automatic counter runs on
// from a field into the fields inside its specifier.
struct format_args_t {
    size_t n_args;  // positional arguments, self excluded
    const ol_obj_t *args;
    ol_map_t *kwargs;
    numbering_t numbering;
    // The next automatic argument; it moves only when a field has an empty name.
    size_t next;
    bool high_byte;  // {:c} wrote a byte above 127
};

[[noreturn]] void raise_unmatched(char c) {
    ol_raise_ValueError_varg(OL_ERROR_TEXT("unmatched '%c' in format"), c);
}

[[noreturn]] void raise_index_range() { ol_raise_IndexError_varg(OL_ERROR_TEXT("%q index out of range"), OL_QSTR_tuple); }

[[noreturn]] void raise_unknown_code(char type, ol_obj_t arg) {
    ol_raise_ValueError_varg(OL_ERROR_TEXT("unknown format code '%c' for object of type '%q'"), type,
                             ol_obj_get_type_qstr(arg));
}

// Lets the print functions append to a vstr: the ol_print_t carries the vstr as its data pointer.
void vstr_sink(void *data, const char *str, size_t len) { vstr_add_strn(static_cast<vstr_t *>(data), str, len); }

bool is_align(byte c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

bool is_number(ol_obj_t o) { return ol_obj_is_int(o) || ol_obj_is_bool(o) || ol_obj_is_float(o); }

// Decimal digits at *s, or -1 without any. A number too large for an int
// reads as INT_MAX: as an index it is out of range, as a width or precision
// more than memory can hold.
int read_decimal(const byte **s, const byte *top) {
    // Without a digit *s stays where it was, so the caller can go on parsing at the same byte.
    if (*s >= top || !unichar_isdigit(**s)) {
        return -1;
    }
    int n = 0;
    while (*s < top && unichar_isdigit(**s)) {
        int digit = *(*s)++ - '0';
        // The test runs before the multiplication, so n never overflows. With n = 214748364, digit
        // 7 still gives 2147483647, while digit 8 lowers the limit to 214748363 and gives INT_MAX.
        // Once there, n stays there for all further digits.
        n = n > (INT_MAX - digit) / 10 ? INT_MAX : n * 10 + digit;
    }
    return n;
}

// An empty name takes the next automatic argument, a leading digit means an index, and anything
// else is a keyword. Keywords leave the numbering alone, so they mix with either kind; automatic
// and manual fields exclude each other for the whole call.
ol_obj_t select_arg(format_args_t *fa, const byte *name, const byte *name_top) {
    ol_obj_t arg;
    const byte *rest;
    if (name == name_top) {
        if (fa->numbering == NUMBERING_MANUAL) {
            ol_raise_ValueError(OL_ERROR_TEXT("can't switch from manual field specification to automatic field numbering"));
        }
        fa->numbering = NUMBERING_AUTO;
        if (fa->next >= fa->n_args) {
            raise_index_range();
        }
        return fa->args[fa->next++];
    }
    if (unichar_isdigit(*name)) {
        if (fa->numbering == NUMBERING_AUTO) {
            ol_raise_ValueError(OL_ERROR_TEXT("can't switch from automatic field numbering to manual field specification"));
        }
        rest = name;
        // The first byte is known to be a digit, so the result is not -1 and the cast below is
        // sound.
        int index = read_decimal(&rest, name_top);
        if (static_cast<size_t>(index) >= fa->n_args) {
            raise_index_range();
        }
        fa->numbering = NUMBERING_MANUAL;
        arg = fa->args[index];
    } else {
        rest = name;
        while (rest < name_top && *rest != '.' && *rest != '[') {
            rest++;
        }
        ol_obj_t key = ol_obj_new_str_via_qstr(reinterpret_cast<const char *>(name), rest - name);
        // A call without keywords may pass a null map, which ends in the same KeyError as a
        // missing name.
        ol_map_elem_t *elem = fa->kwargs == nullptr ? nullptr : ol_map_lookup(fa->kwargs, key, OL_MAP_LOOKUP);
        if (elem == nullptr) {
            ol_raise_type_arg(&ol_type_KeyError, key);
        }
        arg = elem->value;
    }
    // Whatever follows the index or keyword is refused here, after the lookup: {0.x} raises
    // IndexError if there is no argument 0, and NotImplementedError otherwise.
    if (rest < name_top) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("attributes not supported"));
    }
    return arg;
}

void format_text(vstr_t *out, const byte *str, const byte *top, format_args_t *fa);

// Formats arg by the format specifier text (already expanded) into out.
void format_with_spec(vstr_t *out, ol_obj_t arg, const byte *s, const byte *stop, format_args_t *fa) {
    const ol_print_t print = {out, vstr_sink};

    char fill = 0;
    char align = 0;
    char sign = 0;
    unsigned flags = 0;
    char type = 0;
    // The second byte is tested first so that an alignment character can itself be the fill: in
    // "<<5" the first '<' is the fill and the second the alignment.
    if (stop - s >= 2 && is_align(s[1])) {
        fill = static_cast<char>(s[0]);
        align = static_cast<char>(s[1]);
        s += 2;
    } else if (s < stop && is_align(*s)) {
        align = static_cast<char>(*s++);
    }
    // '-' is accepted but sets nothing, since it asks for the default; the sign checks further
    // down therefore apply only to '+' and space.
    if (s < stop && (*s == '+' || *s == '-' || *s == ' ')) {
        if (*s == '+') {
            flags |= PRINT_FLAG_PLUS;
            sign = '+';
        } else if (*s == ' ') {
            flags |= PRINT_FLAG_SPACE;
            sign = ' ';
        }
        s++;
    }
    if (s < stop && *s == '#') {
        flags |= PRINT_FLAG_PREFIX;
        s++;
    }
    // The '0' is not consumed: it is read again as the first digit of the width, so "05" gives
    // fill '0' and width 5. A fill or alignment written out earlier wins over the ones set here.
    if (s < stop && *s == '0') {
        if (!align && is_number(arg)) {
            align = '=';
        }
        if (!fill) {
            fill = '0';
        }
    }
    int width = read_decimal(&s, stop);
    if (s < stop && (*s == ',' || *s == '_')) {
        // The separator character itself is stored in the upper flag bits, for the number printers
        // to pick up.
        flags |= static_cast<unsigned>(*s) << PRINT_FLAG_SEP_SHIFT;
        s++;
    }
    int prec = -1;
    if (s < stop && *s == '.') {
        s++;
        prec = read_decimal(&s, stop);
    }
    // strchr also finds the terminating NUL of its list, so without the test for 0 a NUL byte in
    // the specifier would pass as a type.
    if (s < stop && *s != 0 && std::strchr("bcdeEfFgGnosxX%", *s) != nullptr) {
        type = static_cast<char>(*s++);
    }
    // The parts are accepted in one fixed order, so a misplaced one is left over and caught here:
    // "5+" reads width 5 and stops at the '+'.
    if (s != stop) {
        ol_raise_ValueError(OL_ERROR_TEXT("invalid format specifier"));
    }
    if (sign) {
        if (type == 's') {
            ol_raise_ValueError(OL_ERROR_TEXT("sign not allowed in string format specifier"));
        }
        if (type == 'c') {
            ol_raise_ValueError(OL_ERROR_TEXT("sign not allowed with integer format specifier 'c'"));
        }
    }
    if (!align) {
        align = is_number(arg) ? '>' : '<';
    }
    // '>' sets no flag because right alignment is what the printers do when none is given. With
    // '=' the padding goes between sign and digits: -42 under "06" becomes -00042.
    if (align == '=') {
        flags |= PRINT_FLAG_ZERO_AFTER_SIGN;
    } else if (align == '^') {
        flags |= PRINT_FLAG_CENTER;
    } else if (align == '<') {
        flags |= PRINT_FLAG_LEFT;
    }
    if (!fill) {
        fill = ' ';
    }

    if (ol_obj_is_int(arg) || ol_obj_is_bool(arg)) {
        int base = 10;
        char base_char = 'a';
        switch (type) {
            case 0:
            case 'd':
            case 'n': break;
            case 'x': base = 16; break;
            case 'X': base = 16; base_char = 'A'; break;
            case 'b': base = 2; break;
            case 'o':
                base = 8;
                if (flags & PRINT_FLAG_PREFIX) {
                    flags |= PRINT_FLAG_OCTAL_LETTER;
                }
                break;
            case 'c': {
                // Only the low eight bits count: 321 & 0xff is 65, which prints 'A'.
                char ch = static_cast<char>(ol_obj_get_int_truncated(arg) & 0xff);
                fa->high_byte |= static_cast<byte>(ch) >= 0x80;
                ol_print_strn(&print, &ch, 1, flags, fill, width);
                return;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            // Base 0 marks an integer to be printed by a float type; it skips the integer printer
            // and falls through to the float branch below.
            case '%': base = 0; break;
            default: raise_unknown_code(type, arg);
        }
        if (base != 0) {
            ol_print_ol_int(&print, arg, base, base_char, flags, fill, width, 0);
            return;
        }
    }
    // Reached by floats of any type code and by integers with a float type code.
    if (is_number(arg)) {
        ol_float_t f = ol_obj_get_float(arg);
        switch (type) {
            case 0:
            case 'n': type = 'g'; break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': break;
            case '%':
                // 0.25 under ".1%" becomes 25 and prints in 'f' style with one decimal, followed
                // by the percent sign.
                f *= 100;
                type = 'f';
                flags |= PRINT_FLAG_PERCENT;
                break;
            default: raise_unknown_code(type, arg);
        }
        ol_print_float(&print, f, type, flags, fill, width, prec);
        return;
    }
    // Only a written '=' can get here, because the one implied by a leading '0' is set for numbers
    // alone.
    if (align == '=') {
        ol_raise_ValueError(OL_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    if (type != 0 && type != 's') {
        raise_unknown_code(type, arg);
    }
    size_t len;
    // Raises TypeError for anything but str and bytes, so a list with a specifier fails unless !s
    // or !r has turned it into text first.
    const byte *data = ol_obj_str_get_data(arg, &len);
    if (prec >= 0 && static_cast<size_t>(prec) < len) {
        len = static_cast<size_t>(prec);
    }
    ol_print_strn(&print, reinterpret_cast<const char *>(data), len, flags, fill, width);
}

// Copies literal text and expands fields in one pass. Each branch leaves str on the last byte it
// used, because the loop header steps past it. It calls itself for specifiers, with the same fa.
void format_text(vstr_t *out, const byte *str, const byte *top, format_args_t *fa) {
    for (; str < top; str++) {
        if (*str == '}') {
            // The step forward is checked against top, so a '}' ending the text is reported as
            // unmatched without reading beyond it.
            if (++str < top && *str == '}') {
                vstr_add_byte(out, '}');
                continue;
            }
            raise_unmatched('}');
        }
        if (*str != '{') {
            vstr_add_byte(out, *str);
            continue;
        }
        if (++str >= top) {
            raise_unmatched('{');
        }
        if (*str == '{') {
            vstr_add_byte(out, '{');
            continue;
        }
        const byte *name = str;
        while (str < top && *str != '!' && *str != ':' && *str != '}') {
            str++;
        }
        const byte *name_top = str;
        char conversion = 0;
        if (str < top && *str == '!') {
            str++;
            if (str < top && (*str == 'r' || *str == 's')) {
                conversion = static_cast<char>(*str++);
            } else {
                ol_raise_ValueError(OL_ERROR_TEXT("bad conversion specifier"));
            }
        }
        const byte *spec = nullptr;
        const byte *spec_top = nullptr;
        if (str < top && *str == ':') {
            spec = ++str;
            // Counts the field's own '{' as 1, so inner fields do not end the specifier. In
            // "{:>{w}}" the count goes to 2, back to 1, then to 0 at the last brace, and the
            // specifier is ">{w}".
            int nest = 1;
            for (; str < top; str++) {
                if (*str == '{') {
                    nest++;
                } else if (*str == '}' && --nest == 0) {
                    break;
                }
            }
            spec_top = str;
            // "{:}" is treated exactly like "{}".
            if (spec == spec_top) {
                spec = nullptr;
            }
        }
        if (str >= top) {
            raise_unmatched('{');
        }
        // Only a conversion with something behind it gets here, such as {!rx}; the other scans
        // stop at a '}' or at the end of the text.
        if (*str != '}') {
            ol_raise_ValueError(OL_ERROR_TEXT("expected ':' after format specifier"));
        }
        // The value is chosen before its specifier is expanded, so "{:{}}" takes the value from
        // the first argument and the width from the second.
        ol_obj_t arg = select_arg(fa, name, name_top);
        // Without a specifier any object can be printed directly. With both a conversion and a
        // specifier the printed text replaces the argument, so "{!s:5}" pads 42 on the right, as a
        // text, where "{:5}" pads it on the left.
        if (spec == nullptr || conversion) {
            vstr_t text;
            ol_print_t text_print;
            vstr_init_print(&text, 16, &text_print);
            ol_obj_print_helper(&text_print, arg, conversion == 'r' ? PRINT_REPR : PRINT_STR);
            if (spec == nullptr) {
                vstr_add_strn(out, text.buf, text.len);
                vstr_clear(&text);
                continue;
            }
            // The new str takes over the buffer, so text needs no vstr_clear on this path.
            arg = ol_obj_new_str_from_utf8_vstr(&text);
        }
        // The format specifier may itself hold fields, so it is expanded first.
        ol_stack_check();
        vstr_t spec_text;
        vstr_init(&spec_text, 16);
        // A specifier that expands to nothing still goes through format_with_spec, with every
        // default.
        format_text(&spec_text, spec, spec_top, fa);
        format_with_spec(out, arg, reinterpret_cast<const byte *>(spec_text.buf),
                         reinterpret_cast<const byte *>(spec_text.buf) + spec_text.len, fa);
        vstr_clear(&spec_text);
    }
}

}  // namespace

// Serves str, bytes and bytearray, and the result has the type of the format text. n_args counts
// that text too, so it must be at least 1.
ol_obj_t ol_obj_str_format(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs) {
    ol_obj_t self = args[0];
    // Kept from before the bytearray is copied to bytes, so that the result is still a bytearray.
    const ol_obj_type_t *type = ol_obj_get_type(self);
    if (type == &ol_type_bytearray) {
        // Formatting runs Python code (__format__, __str__) that could change
        // the bytearray under the walk: walk a copy of its text.
        size_t len;
        const byte *data = str_bytes_like_data(self, &len);
        self = ol_obj_new_bytes(data, len);
    } else if (!ol_obj_is_str_or_bytes(self)) {
        bad_implicit_conversion(self);
    }
    size_t len;
    const byte *data = ol_obj_str_get_data_no_check(self, &len);
    format_args_t fa = {n_args - 1, args + 1, kwargs, NUMBERING_NONE, 0, false};
    vstr_t vstr;
    vstr_init(&vstr, 16);
    format_text(&vstr, data, data + len, &fa);
    // The check covers the finished text, not single bytes: {:c}{:c} with 195 and 169 forms one
    // valid character and passes, while 195 alone raises UnicodeError. Byte types may hold any
    // value and skip it.
    if (type == &ol_type_str && fa.high_byte) {
        // {:c} of a value above 127 is one raw byte; a str must still be UTF-8.
        return ol_obj_new_str_from_vstr(&vstr);
    }
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}

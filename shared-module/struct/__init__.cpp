// The struct module's work: a format is an optional layout character, then
// fields of an optional decimal count and a code. A count before 's' is the
// length of one byte string; before any other code it repeats the code.
#include "shared-module/struct/__init__.h"

#include <cstring>

#include "py/binary_struct.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"

namespace {

struct format_t {
    const char *p;
    const char *end;
};

format_t format_of(ol_obj_t fmt_in) {
    size_t len;
    const char *s = reinterpret_cast<const char *>(ol_obj_str_get_data(fmt_in, &len));
    return {s, s + len};
}

// The layout character, consumed when present. '!' is network order, that is
// big-endian; '=' is the board's own order with standard sizes and no
// alignment, that is little-endian.
char get_fmt_type(format_t *f) {
    if (f->p == f->end) {
        return OL_STRUCT_NATIVE;
    }
    switch (*f->p) {
        case '@': f->p++; return OL_STRUCT_NATIVE;
        case '<':
        case '=': f->p++; return OL_STRUCT_LITTLE;
        case '>':
        case '!': f->p++; return OL_STRUCT_BIG;
        default: return OL_STRUCT_NATIVE;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The count before a code: 1 when absent. A count too large for a machine
// word raises the integer conversion's OverflowError.
size_t get_fmt_num(format_t *f) {
    if (f->p == f->end || !is_digit(*f->p)) {
        return 1;
    }
    const char *start = f->p;
    while (f->p < f->end && is_digit(*f->p)) {
        f->p++;
    }
    const char *digits = start;
    ol_obj_t n = ol_obj_new_int_from_str_len(&digits, static_cast<size_t>(f->p - start), false, 10);
    return static_cast<size_t>(ol_obj_get_int(n));
}

// The next field; false at the end of the format. A count with no code after
// it is a bad typecode.
bool next_field(format_t *f, size_t *count, char *code) {
    if (f->p == f->end) {
        return false;
    }
    *count = get_fmt_num(f);
    if (f->p == f->end) {
        ol_raise_ValueError(OL_ERROR_TEXT("bad typecode"));
    }
    *code = *f->p++;
    return true;
}

uint64_t calcsize_with_layout(format_t f, char layout, size_t *n_values) {
    uint64_t size = 0;
    size_t values = 0;
    size_t count;
    char code;
    while (next_field(&f, &count, &code)) {
        if (code == 's') {
            size += count;
            values++;
            continue;
        }
        size_t align;
        uint64_t sz = ol_binary_struct_field_size(layout, code, &align);
        if (code != 'x') {
            values += count;
        }
        // Every size is a multiple of its alignment, so only the first
        // value of a repeated field needs padding before it.
        if (count > 0) {
            size = (size + align - 1) / align * align + sz * count;
        }
    }
    if (n_values != nullptr) {
        *n_values = values;
    }
    return size;
}

bool fits(const byte *p, const byte *end_p, uint64_t size) { return size <= static_cast<uint64_t>(end_p - p); }

}  // namespace

uint64_t shared_modules_struct_calcsize(ol_obj_t fmt_in) {
    format_t f = format_of(fmt_in);
    char layout = get_fmt_type(&f);
    return calcsize_with_layout(f, layout, nullptr);
}

void shared_modules_struct_pack_into(ol_obj_t fmt_in, byte *p, byte *end_p, size_t n_args, const ol_obj_t *args) {
    format_t f = format_of(fmt_in);
    char layout = get_fmt_type(&f);
    if (!fits(p, end_p, calcsize_with_layout(f, layout, nullptr))) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Buffer too small"));
    }
    const byte *p_base = p;
    size_t i = 0;
    size_t count;
    char code;
    while (next_field(&f, &count, &code)) {
        if (code == 's') {
            if (i < n_args) {
                ol_buffer_info_t info;
                ol_get_buffer_raise(args[i], &info, OL_BUFFER_READ);
                size_t n = info.len < count ? info.len : count;
                std::memcpy(p, info.buf, n);
                std::memset(p + n, 0, count - n);
            }
            p += count;
            i++;
            continue;
        }
        if (code == 'x') {
            std::memset(p, 0, count);
            p += count;
            continue;
        }
        for (size_t j = 0; j < count; j++, i++) {
            if (i < n_args) {
                ol_binary_set_val(layout, code, args[i], p_base, &p);
            }
        }
    }
    if (i != n_args) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q length must be %d"), OL_QSTR_values, static_cast<int>(i));
    }
}

ol_obj_t shared_modules_struct_unpack_from(ol_obj_t fmt_in, const byte *p, const byte *end_p, bool exact_size) {
    format_t f = format_of(fmt_in);
    char layout = get_fmt_type(&f);
    size_t n_values;
    uint64_t size = calcsize_with_layout(f, layout, &n_values);
    if (exact_size) {
        if (size != static_cast<uint64_t>(end_p - p)) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("buffer size must match format"));
        }
    } else if (!fits(p, end_p, size)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("buffer too small"));
    }
    ol_obj_t result = ol_obj_new_tuple(n_values, nullptr);
    ol_obj_t *items = ol_obj_to_ptr<ol_obj_tuple_t>(result)->items;
    const byte *p_base = p;
    size_t i = 0;
    size_t count;
    char code;
    while (next_field(&f, &count, &code)) {
        if (code == 's') {
            items[i++] = ol_obj_new_bytes(p, count);
            p += count;
        } else if (code == 'x') {
            p += count;
        } else {
            for (size_t j = 0; j < count; j++) {
                items[i++] = ol_binary_get_val(layout, code, p_base, &p);
            }
        }
    }
    return result;
}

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
#include "py/vstr.h"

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

// One field of a parsed format: its repeat count (the length for 's'), code,
// and the size and alignment of one value ('s' counts single bytes).
struct field_t {
    size_t count;
    char code;
    uint8_t size;
    uint8_t align;
};

// A record's format parsed in one scan: layout, packed size, value count and,
// for formats of up to max_fields fields, the fields themselves, so that packing
// and unpacking do not scan the text again. Longer formats are scanned again
// field by field from rest.
constexpr size_t max_fields = 16;

struct record_t {
    format_t rest;
    char layout;
    bool all_fields;
    size_t n_fields;
    size_t n_values;
    uint64_t size;
    field_t fields[max_fields];
};

bool parse_field(format_t *f, char layout, field_t *field) {
    size_t count;
    char code;
    if (!next_field(f, &count, &code)) {
        return false;
    }
    field->count = count;
    field->code = code;
    if (code == 's') {
        field->size = 1;
        field->align = 1;
        return true;
    }
    size_t align;
    field->size = static_cast<uint8_t>(ol_binary_struct_field_size(layout, code, &align));
    field->align = static_cast<uint8_t>(align);
    return true;
}

void parse_record_text(format_t f, record_t *r) {
    r->layout = get_fmt_type(&f);
    r->rest = f;
    r->all_fields = true;
    r->n_fields = 0;
    uint64_t size = 0;
    size_t values = 0;
    field_t field;
    while (parse_field(&f, r->layout, &field)) {
        if (r->n_fields < max_fields) {
            r->fields[r->n_fields++] = field;
        } else {
            r->all_fields = false;
        }
        if (field.code == 's') {
            size += field.count;
            values++;
            continue;
        }
        if (field.code != 'x') {
            values += field.count;
        }
        // Every size is a multiple of its alignment (a power of two), so only
        // the first value of a repeated field needs padding before it.
        if (field.count > 0) {
            size = ((size + field.align - 1) & ~uint64_t{field.align - 1u}) + uint64_t{field.size} * field.count;
        }
    }
    r->n_values = values;
    r->size = size;
}

// Parsed records of the last few short formats, keyed by their text: a record
// depends on nothing but the text, so an entry never goes stale. Only formats
// that parsed without error and fit the field list are kept; rest points into
// the cached text, which is used only when not all fields are listed (never
// for a cached entry).
constexpr size_t cache_text_max = 24;
constexpr size_t cache_entries = 4;

struct cache_entry_t {
    uint8_t len;
    char text[cache_text_max];
    record_t record;
};

cache_entry_t record_cache[cache_entries];
size_t record_cache_next;

void parse_record(ol_obj_t fmt_in, record_t *r) {
    format_t f = format_of(fmt_in);
    size_t len = static_cast<size_t>(f.end - f.p);
    if (len == 0 || len > cache_text_max) {
        parse_record_text(f, r);
        return;
    }
    for (const cache_entry_t &e : record_cache) {
        if (e.len == len && std::memcmp(e.text, f.p, len) == 0) {
            // Copied: a value's conversion may run code that packs another
            // format and replaces this entry.
            *r = e.record;
            return;
        }
    }
    parse_record_text(f, r);
    if (r->all_fields) {
        cache_entry_t &e = record_cache[record_cache_next];
        record_cache_next = (record_cache_next + 1) % cache_entries;
        e.len = static_cast<uint8_t>(len);
        std::memcpy(e.text, f.p, len);
        e.record = *r;
    }
}

// The fields of a parsed record in order, from the parsed list or the text.
struct field_walk_t {
    const record_t *r;
    size_t next;
    format_t rest;
};

bool walk_field(field_walk_t *w, field_t *field) {
    if (w->r->all_fields) {
        if (w->next == w->r->n_fields) {
            return false;
        }
        *field = w->r->fields[w->next++];
        return true;
    }
    return parse_field(&w->rest, w->r->layout, field);
}

// The padding before a value aligned from the record start.
size_t padding(const byte *p_base, const byte *p, size_t align) {
    return static_cast<size_t>(p_base - p) & (align - 1);
}

bool fits(const byte *p, const byte *end_p, uint64_t size) { return size <= static_cast<uint64_t>(end_p - p); }

void pack_record(const record_t *r, byte *p, byte *end_p, size_t n_args, const ol_obj_t *args) {
    if (!fits(p, end_p, r->size)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Buffer too small"));
    }
    const byte *p_base = p;
    bool big_endian = r->layout == OL_STRUCT_BIG;
    size_t i = 0;
    field_walk_t w = {r, 0, r->rest};
    field_t field;
    while (walk_field(&w, &field)) {
        size_t count = field.count;
        if (field.code == 's') {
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
        if (field.code == 'x') {
            std::memset(p, 0, count);
            p += count;
            continue;
        }
        for (size_t j = 0; j < count; j++, i++) {
            if (i < n_args) {
                p += padding(p_base, p, field.align);
                ol_binary_struct_set(field.code, field.size, big_endian, args[i], p);
                p += field.size;
            }
        }
    }
    if (i != n_args) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("%q length must be %d"), OL_QSTR_values, static_cast<int>(i));
    }
}

}  // namespace

uint64_t shared_modules_struct_calcsize(ol_obj_t fmt_in) {
    record_t r;
    parse_record(fmt_in, &r);
    return r.size;
}

ol_obj_t shared_modules_struct_pack(ol_obj_t fmt_in, size_t n_args, const ol_obj_t *args) {
    record_t r;
    parse_record(fmt_in, &r);
    if (r.size >= SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    size_t size = static_cast<size_t>(r.size);
    vstr_t vstr;
    vstr_init_len(&vstr, size);
    byte *p = reinterpret_cast<byte *>(vstr.buf);
    std::memset(p, 0, size);
    pack_record(&r, p, p + size, n_args, args);
    return ol_obj_new_bytes_from_vstr(&vstr);
}

void shared_modules_struct_pack_into(ol_obj_t fmt_in, byte *p, byte *end_p, size_t n_args, const ol_obj_t *args) {
    record_t r;
    parse_record(fmt_in, &r);
    pack_record(&r, p, end_p, n_args, args);
}

ol_obj_t shared_modules_struct_unpack_from(ol_obj_t fmt_in, const byte *p, const byte *end_p, bool exact_size) {
    record_t r;
    parse_record(fmt_in, &r);
    if (exact_size) {
        if (r.size != static_cast<uint64_t>(end_p - p)) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("buffer size must match format"));
        }
    } else if (!fits(p, end_p, r.size)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("buffer too small"));
    }
    ol_obj_t result = ol_obj_new_tuple(r.n_values, nullptr);
    ol_obj_t *items = ol_obj_to_ptr<ol_obj_tuple_t>(result)->items;
    const byte *p_base = p;
    bool big_endian = r.layout == OL_STRUCT_BIG;
    size_t i = 0;
    field_walk_t w = {&r, 0, r.rest};
    field_t field;
    while (walk_field(&w, &field)) {
        size_t count = field.count;
        if (field.code == 's') {
            items[i++] = ol_obj_new_bytes(p, count);
            p += count;
        } else if (field.code == 'x') {
            p += count;
        } else {
            for (size_t j = 0; j < count; j++) {
                p += padding(p_base, p, field.align);
                items[i++] = ol_binary_struct_get(field.code, field.size, big_endian, p);
                p += field.size;
            }
        }
    }
    return result;
}

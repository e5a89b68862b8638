// str and bytes objects: construction, equality, hashing and printed forms.
// The methods, operators and formatting of text build on these.
#include "py/objstr.h"

#include <cstring>

#include "py/print.h"
#include "py/runtime.h"

static constexpr byte empty_data[1] = {0};
constexpr ol_obj_str_t ol_const_empty_bytes_obj = {{&ol_type_bytes}, 0, 0, empty_data};

const byte *ol_obj_str_get_data(ol_obj_t self_in, size_t *len) {
    if (ol_obj_is_qstr(self_in)) {
        return qstr_data(ol_obj_qstr_value(self_in), len);
    }
    const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(self_in);
    *len = s->len;
    return s->data;
}

// The record and its text in one block, so that the text starts at a block head
// only when shared; here it follows the record.
static ol_obj_t new_str_of_type(const ol_obj_type_t *type, const byte *data, size_t len) {
    ol_obj_str_t *o = static_cast<ol_obj_str_t *>(ol_obj_malloc_helper(sizeof(ol_obj_str_t), type));
    byte *text = static_cast<byte *>(m_malloc_helper(len + 1, OL_MALLOC_RAISE));
    if (data != nullptr) {
        std::memcpy(text, data, len);
    }
    text[len] = 0;
    o->len = len;
    o->hash = qstr_compute_hash(text, len);
    o->data = text;
    return ol_obj_from_ptr(o);
}

ol_obj_t ol_obj_new_str(const char *data, size_t len) {
    // Short texts that are already interned are given as the interned word.
    qstr q = qstr_find_strn(data, len);
    if (q != OL_QSTRnull) {
        return ol_obj_new_qstr(q);
    }
    return new_str_of_type(&ol_type_str, reinterpret_cast<const byte *>(data), len);
}

ol_obj_t ol_obj_new_bytes(const byte *data, size_t len) {
    if (len == 0) {
        return ol_obj_from_ptr(&ol_const_empty_bytes_obj);
    }
    return new_str_of_type(&ol_type_bytes, data, len);
}

bool ol_obj_str_equal(ol_obj_t a, ol_obj_t b) {
    if (ol_obj_is_qstr(a) && ol_obj_is_qstr(b)) {
        return a == b;
    }
    size_t la, lb;
    const byte *da = ol_obj_str_get_data(a, &la);
    const byte *db = ol_obj_str_get_data(b, &lb);
    if (la != lb) {
        return false;
    }
    // Texts of equal hash only; a hash of 0 is not computed yet.
    if (!ol_obj_is_qstr(a) && !ol_obj_is_qstr(b)) {
        size_t ha = ol_obj_to_ptr<ol_obj_str_t>(a)->hash;
        size_t hb = ol_obj_to_ptr<ol_obj_str_t>(b)->hash;
        if (ha != 0 && hb != 0 && ha != hb) {
            return false;
        }
    }
    return std::memcmp(da, db, la) == 0;
}

ol_obj_t ol_obj_str_hash(ol_obj_t o) {
    if (ol_obj_is_qstr(o)) {
        return ol_obj_new_small_int(qstr_hash(ol_obj_qstr_value(o)));
    }
    const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(o);
    size_t h = s->hash ? s->hash : qstr_compute_hash(s->data, s->len);
    return ol_obj_new_small_int(static_cast<ol_int_t>(h));
}

size_t ol_obj_bytes_len(ol_obj_t o) { return ol_obj_to_ptr<const ol_obj_str_t>(o)->len; }

// Decodes one UTF-8 character; malformed input yields its bytes one by one.
static uint32_t utf8_next(const byte **p, const byte *end) {
    const byte *s = *p;
    uint32_t c = *s++;
    int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    if (extra && end - s >= extra) {
        c &= 0x3f >> extra;
        for (int i = 0; i < extra; i++) {
            c = (c << 6) | (*s++ & 0x3f);
        }
    }
    *p = s;
    return c;
}

void ol_str_print_quoted(const ol_print_t *print, const byte *data, size_t len, bool is_bytes) {
    bool has_single = std::memchr(data, '\'', len) != nullptr;
    bool has_double = std::memchr(data, '"', len) != nullptr;
    char quote = (has_single && !has_double) ? '"' : '\'';
    ol_printf(print, "%c", quote);
    const byte *p = data;
    const byte *end = data + len;
    while (p < end) {
        const byte *start = p;
        uint32_t c = is_bytes ? *p++ : utf8_next(&p, end);
        if (c == static_cast<uint32_t>(quote) || c == '\\') {
            ol_printf(print, "\\%c", static_cast<int>(c));
        } else if (c >= 0x20 && c < 0x7f) {
            ol_printf(print, "%c", static_cast<int>(c));
        } else if (c == '\n') {
            ol_print_str(print, "\\n");
        } else if (c == '\r') {
            ol_print_str(print, "\\r");
        } else if (c == '\t') {
            ol_print_str(print, "\\t");
        } else if (is_bytes || c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) {
            ol_printf(print, "\\x%02x", c);
        } else if ((c >= 0x2000 && c <= 0x200f) || c == 0x2028 || c == 0x2029 || c == 0xffff) {
            ol_printf(print, "\\u%04x", c);
        } else if (c == 0x1ffff) {
            ol_printf(print, "\\U%08x", c);
        } else {
            print->print_strn(print->data, reinterpret_cast<const char *>(start), p - start);
        }
    }
    ol_printf(print, "%c", quote);
}

void ol_str_print_json(const ol_print_t *print, const byte *data, size_t len) {
    ol_print_str(print, "\"");
    for (size_t i = 0; i < len; i++) {
        byte c = data[i];
        if (c == '"' || c == '\\') {
            ol_printf(print, "\\%c", c);
        } else if (c == '\n') {
            ol_print_str(print, "\\n");
        } else if (c == '\r') {
            ol_print_str(print, "\\r");
        } else if (c == '\t') {
            ol_print_str(print, "\\t");
        } else if (c < 0x20) {
            ol_printf(print, "\\u%04x", c);
        } else {
            print->print_strn(print->data, reinterpret_cast<const char *>(&data[i]), 1);
        }
    }
    ol_print_str(print, "\"");
}

static void str_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    size_t len;
    const byte *data = ol_obj_str_get_data(self_in, &len);
    if (kind == PRINT_JSON) {
        ol_str_print_json(print, data, len);
    } else if (kind == PRINT_STR || kind == PRINT_RAW || (kind & ~PRINT_EXC_SUBCLASS) == PRINT_EXC) {
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else {
        ol_str_print_quoted(print, data, len, false);
    }
}

static void bytes_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    size_t len;
    const byte *data = ol_obj_str_get_data(self_in, &len);
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else if (kind == PRINT_JSON) {
        ol_str_print_json(print, data, len);
    } else {
        ol_print_str(print, "b");
        ol_str_print_quoted(print, data, len, true);
    }
}

// The length of a str counts characters, not bytes.
static ol_obj_t str_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    size_t len;
    const byte *data = ol_obj_str_get_data(self_in, &len);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(len != 0);
        case OL_UNARY_OP_LEN: {
            size_t chars = 0;
            for (size_t i = 0; i < len; i++) {
                chars += !utf8_is_continuation(data[i]);
            }
            return ol_obj_new_small_int(static_cast<ol_int_t>(chars));
        }
        case OL_UNARY_OP_HASH: return ol_obj_str_hash(self_in);
        default: return OL_OBJ_NULL;
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_str, OL_QSTR_str, OL_TYPE_FLAG_JSON,
                         print, str_print,
                         unary_op, str_unary_op);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_bytes, OL_QSTR_bytes, OL_TYPE_FLAG_NONE,
                         print, bytes_print);

// str and bytes objects: construction (with interning and shared data), access,
// equality and hashing, printed forms, subscription, iteration, buffers and the
// operators. The methods and the two formatting languages live beside this file.
#include "py/objstr.h"

#include "py/objslice.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/objarray_impl.h"
#include "py/objstr_impl.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/unicode.h"
#include "py/vstr.h"

// Builds str and bytes values and carries out their operations. Both types share one record of
// length, hash and data pointer and one binary operator function, but a str can also be a qstr, an
// interned string named by the object word itself, so code that reads text tests for that form
// first. The usual ways to make a str look the text up among the interned strings and carry the
// hash from that lookup into a new record. Records may share a text block, so text must not change
// once a record points at it, and a stored hash of 0 means not yet known.
static constexpr byte empty_data[1] = {0};
constexpr ol_obj_str_t ol_const_empty_bytes_obj = {{&ol_type_bytes}, 0, 0, empty_data};

static ol_obj_t str_binary_op(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in);
static inline const byte *str_text(ol_obj_t o, size_t *len);

// ---------------------------------------------------------------------------
// Type checks and access.

// qstr_data inlined: the text of an interned string, in its constant pool or
// found by walking back from the newest pool.
static inline const byte *interned_data(qstr q, size_t *len) {
    const qstr_pool_t *pool;
    // Ids below OL_QSTRnumber_of belong to two constant pools, the static one holding the lower
    // ids; later ids are in the pools chained from last_pool.
    if (q < OL_QSTRnumber_of) {
        pool = q < OL_QSTRnumber_of_static ? ol_qstr_const_pool_static.as_pool() : ol_qstr_const_pool.as_pool();
    } else {
        pool = OL_STATE_VM(last_pool);
        // A pool's first id is its total_prev_len, so the walk ends at the newest pool that starts
        // at or below q. With pools starting at 340 and 300, id 310 skips the first and is entry
        // 10 of the second.
        while (q < pool->total_prev_len) {
            pool = qstr_pool_prev(pool);
        }
    }
    size_t at = q - pool->total_prev_len;
    *len = pool->lengths[at];
    return reinterpret_cast<const byte *>(pool->qstrs[at]);
}

bool ol_obj_is_str_or_bytes(ol_obj_t o) {
    if (ol_obj_is_qstr(o)) {
        return true;
    }
    // Immediate values and the null object have no type record to read, so they are turned away
    // before the type is fetched.
    if (!ol_obj_is_obj(o) || o == OL_OBJ_NULL) {
        return false;
    }
    const ol_obj_type_t *t = ol_obj_get_type(o);
    // The shared operator function serves as the mark of both types. Giving str or bytes a
    // binary_op of its own would make this test fail for it.
    return OL_TYPE_HAS_SLOT(t, binary_op) && OL_TYPE_GET_SLOT(t, binary_op) == str_binary_op;
}

bool ol_str_type_is_bytes_like(const ol_obj_type_t *type) {
    return type == &ol_type_bytes || type == &ol_type_bytearray;
}

// Extends ol_obj_str_get_data_no_check to bytearray, whose record has another layout. The caller
// must already know that the object is one of the three types.
const byte *str_bytes_like_data(ol_obj_t o, size_t *len) {
    if (ol_obj_is_qstr(o)) {
        return interned_data(ol_obj_qstr_value(o), len);
    }
    if (ol_obj_is_type(o, &ol_type_bytearray)) {
        const ol_obj_array_t *a = ol_obj_to_ptr<const ol_obj_array_t>(o);
        *len = a->len;
        // An array without storage yields the static byte, so callers get a usable pointer even
        // with length 0.
        return a->items != nullptr ? static_cast<const byte *>(a->items) : empty_data;
    }
    return ol_obj_str_get_data_no_check(o, len);
}

// The target is chosen from the object alone: a str is reported as not convertible to bytes,
// anything else as not convertible to str. Callers rely on control not coming back from here.
void bad_implicit_conversion(ol_obj_t self_in) {
    qstr target = ol_obj_is_str(self_in) ? OL_QSTR_bytes : OL_QSTR_str;
    ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                            ol_obj_get_type_qstr(self_in), target);
}

void str_check_arg_type(const ol_obj_type_t *self_type, ol_obj_t arg) {
    const ol_obj_type_t *arg_type = ol_obj_get_type(arg);
    // bytes and bytearray may be mixed freely as method arguments; str accepts only str.
    if (ol_str_type_is_bytes_like(self_type) && ol_str_type_is_bytes_like(arg_type)) {
        return;
    }
    if (self_type != arg_type) {
        bad_implicit_conversion(arg);
    }
}

// No type check is made: anything but a qstr or a str or bytes record, a bytearray included, would
// be read through the wrong layout.
const byte *ol_obj_str_get_data_no_check(ol_obj_t self_in, size_t *len) {
    if (ol_obj_is_qstr(self_in)) {
        return interned_data(ol_obj_qstr_value(self_in), len);
    }
    const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(self_in);
    *len = s->len;
    return s->data;
}

const byte *ol_obj_str_get_data(ol_obj_t self_in, size_t *len) {
    if (!ol_obj_is_str_or_bytes(self_in)) {
        bad_implicit_conversion(self_in);
    }
    return ol_obj_str_get_data_no_check(self_in, len);
}

// The length is dropped, so a caller that reads up to the zero byte sees a text with an embedded
// zero end early.
const char *ol_obj_str_get_str(ol_obj_t self_in) {
    size_t len;
    return reinterpret_cast<const char *>(ol_obj_str_get_data(self_in, &len));
}

// Accepts str only, so a bytes object raises here although its record looks the same. A text not
// yet interned is added to the interned strings.
qstr ol_obj_str_get_qstr(ol_obj_t self_in) {
    if (ol_obj_is_qstr(self_in)) {
        return ol_obj_qstr_value(self_in);
    }
    if (!ol_obj_is_type(self_in, &ol_type_str)) {
        bad_implicit_conversion(self_in);
    }
    const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(self_in);
    return qstr_from_strn(reinterpret_cast<const char *>(s->data), s->len);
}

// The check is the wider one of ol_obj_str_get_data, so bytes are accepted too; the result is an
// interned str in either case.
ol_obj_t ol_obj_str_intern_checked(ol_obj_t obj) {
    size_t len;
    const byte *data = ol_obj_str_get_data(obj, &len);
    return ol_obj_new_qstr(qstr_from_strn(reinterpret_cast<const char *>(data), len));
}

// ---------------------------------------------------------------------------
// Creation.

// The record and its text are two blocks: the text must start at a block head
// because a str and a bytes made from each other share it.
static ol_obj_t new_str_copy_hashed(const ol_obj_type_t *type, const byte *data, size_t len, size_t hash);

ol_obj_t ol_obj_new_str_copy(const ol_obj_type_t *type, const byte *data, size_t len) {
    return new_str_copy_hashed(type, data, len, 0);
}

// A new text keeps the hash its lookup among the interned strings computed;
// one answered without it (too long to be interned, or not in the interned
// strings' filter) has 0 and gets it when first asked (ol_obj_str_hash), so
// making a text reads it at most once.
static ol_obj_t new_str_copy_hashed(const ol_obj_type_t *type, const byte *data, size_t len, size_t hash) {
    // One more byte is needed for the terminator, and SIZE_MAX + 1 would wrap to an allocation of
    // 0 bytes.
    if (len == SIZE_MAX) {
        m_malloc_fail(len);
    }
    byte *text = static_cast<byte *>(m_malloc_helper(len + 1, OL_MALLOC_RAISE));
    // ol_obj_new_bytes_of_zeros arrives here with null data, so the contents of its text are
    // whatever m_malloc_helper hands out.
    if (data != nullptr) {
        std::memcpy(text, data, len);
    }
    // The terminator lies outside len; it is there for users of ol_obj_str_get_str, who get no
    // length.
    text[len] = 0;
    ol_obj_str_t *o = static_cast<ol_obj_str_t *>(ol_obj_malloc_helper(sizeof(ol_obj_str_t), type));
    o->len = len;
    o->hash = hash;
    o->data = text;
    return ol_obj_from_ptr(o);
}

// A record over data that already lives in its own block (taken over or shared).
static ol_obj_t new_str_over(const ol_obj_type_t *type, const byte *data, size_t len, size_t hash) {
    // Nothing is copied, so whoever passed data must not write to it or free it afterwards.
    ol_obj_str_t *o = static_cast<ol_obj_str_t *>(ol_obj_malloc_helper(sizeof(ol_obj_str_t), type));
    o->len = len;
    o->hash = hash;
    o->data = data;
    return ol_obj_from_ptr(o);
}

[[noreturn]] static void raise_unicode_error() { ol_raise_msg(&ol_type_UnicodeError, nullptr); }

ol_obj_t ol_obj_new_str(const char *data, size_t len) {
    const byte *d = reinterpret_cast<const byte *>(data);
    // Checked before the lookup, so malformed text raises and never becomes a str through this
    // function.
    if (!utf8_check(d, len)) {
        raise_unicode_error();
    }
    qstr_hash_t hash;
    // A hit returns the interned object and allocates nothing; a miss still yields the hash, which
    // the new record keeps.
    qstr q = qstr_find_strn_hashed(data, len, &hash);
    if (q != OL_QSTRnull) {
        return ol_obj_new_qstr(q);
    }
    return new_str_copy_hashed(&ol_type_str, d, len, hash);
}

// Interns the text even when it is new, and does not check it as UTF-8. In this code it serves
// single characters cut from an existing str.
ol_obj_t ol_obj_new_str_via_qstr(const char *data, size_t len) {
    return ol_obj_new_qstr(qstr_from_strn(data, len));
}

ol_obj_t ol_obj_new_str_from_cstr(const char *s) { return ol_obj_new_str(s, std::strlen(s)); }

// Makes the vstr's own buffer the text of the new object where possible, and leaves the vstr empty
// so that its owner can no longer write to or free that text. UTF-8 is not checked here; callers
// with unchecked text go through ol_obj_new_str_from_vstr.
ol_obj_t ol_obj_new_str_type_from_vstr(const ol_obj_type_t *type, vstr_t *vstr) {
    if (type == &ol_type_bytearray) {
        return ol_obj_new_bytearray_from_vstr(vstr);
    }
    size_t len = vstr->len;
    qstr_hash_t hash = 0;
    if (type == &ol_type_str) {
        qstr q = qstr_find_strn_hashed(vstr->buf, len, &hash);
        if (q != OL_QSTRnull) {
            // The interned object replaces the buffer, so the buffer is released and the sizes are
            // zeroed to match.
            vstr_clear(vstr);
            vstr->len = 0;
            vstr->alloc = 0;
            return ol_obj_new_qstr(q);
        }
    }
    // Empty bytes are always the one constant object on this path, so the buffer has no further
    // use.
    if (type == &ol_type_bytes && len == 0) {
        vstr_clear(vstr);
        vstr->alloc = 0;
        return ol_const_empty_bytes();
    }
    if (vstr->fixed_buf) {
        // Caller storage cannot be taken over.
        ol_obj_t o = new_str_copy_hashed(type, reinterpret_cast<const byte *>(vstr->buf), len, hash);
        vstr->len = 0;
        return o;
    }
    byte *data = reinterpret_cast<byte *>(vstr->buf);
    // The block is fitted to the text and its terminator: 5 bytes in a buffer of 16 shrink to 6,
    // and a completely full buffer grows by one. The vstr is updated at once, so it still
    // describes the live block if allocating the record raises.
    if (vstr->alloc != len + 1) {
        data = static_cast<byte *>(m_realloc(data, len + 1));
        vstr->buf = reinterpret_cast<char *>(data);
        vstr->alloc = len + 1;
    }
    data[len] = 0;
    ol_obj_t o = new_str_over(type, data, len, hash);
    // The record owns the block from here on; a pointer left in the vstr would give the text two
    // owners.
    vstr->buf = nullptr;
    vstr->alloc = 0;
    vstr->len = 0;
    return o;
}

// A failed check raises before the vstr is touched, so the buffer still belongs to the caller's
// vstr at that point.
ol_obj_t ol_obj_new_str_from_vstr(vstr_t *vstr) {
    if (!utf8_check(reinterpret_cast<const byte *>(vstr->buf), vstr->len)) {
        raise_unicode_error();
    }
    return ol_obj_new_str_type_from_vstr(&ol_type_str, vstr);
}

// For callers who know their text is UTF-8; nothing is verified.
ol_obj_t ol_obj_new_str_from_utf8_vstr(vstr_t *vstr) { return ol_obj_new_str_type_from_vstr(&ol_type_str, vstr); }

ol_obj_t ol_obj_new_bytes(const byte *data, size_t len) {
    // Every empty result of this function is the same constant, so no record or text block is
    // allocated for it.
    if (len == 0) {
        return ol_const_empty_bytes();
    }
    return ol_obj_new_str_copy(&ol_type_bytes, data, len);
}

ol_obj_t ol_obj_new_bytes_from_vstr(vstr_t *vstr) { return ol_obj_new_str_type_from_vstr(&ol_type_bytes, vstr); }

ol_obj_t ol_obj_new_bytes_of_zeros(size_t len) { return ol_obj_new_bytes(nullptr, len); }

// Differs from ol_obj_new_str_of_type in skipping the UTF-8 check for str. The data must therefore
// be valid already, such as a run of whole characters of an existing str or plain digits.
ol_obj_t str_new_piece(const ol_obj_type_t *type, const byte *data, size_t len) {
    if (type != &ol_type_str) {
        return ol_obj_new_str_of_type(type, data, len);
    }
    qstr_hash_t hash;
    qstr q = qstr_find_strn_hashed(reinterpret_cast<const char *>(data), len, &hash);
    if (q != OL_QSTRnull) {
        return ol_obj_new_qstr(q);
    }
    return new_str_copy_hashed(&ol_type_str, data, len, hash);
}

// For str this validates the data and can raise UnicodeError. A type other than str and bytearray
// is treated as bytes.
ol_obj_t ol_obj_new_str_of_type(const ol_obj_type_t *type, const byte *data, size_t len) {
    if (type == &ol_type_str) {
        return ol_obj_new_str(reinterpret_cast<const char *>(data), len);
    }
    if (type == &ol_type_bytearray) {
        return ol_obj_new_bytearray(len, data);
    }
    return ol_obj_new_bytes(data, len);
}

// ---------------------------------------------------------------------------
// Equality and hashing.

bool ol_obj_str_equal(ol_obj_t a, ol_obj_t b) {
    // A text is interned once only, so two interned strings are equal exactly when their ids are.
    if (ol_obj_is_qstr(a) && ol_obj_is_qstr(b)) {
        return a == b;
    }
    size_t ha = ol_obj_is_qstr(a) ? qstr_hash(ol_obj_qstr_value(a)) : ol_obj_to_ptr<ol_obj_str_t>(a)->hash;
    size_t hb = ol_obj_is_qstr(b) ? qstr_hash(ol_obj_qstr_value(b)) : ol_obj_to_ptr<ol_obj_str_t>(b)->hash;
    // Differing hashes prove the texts differ only when both are known, since 0 may stand for a
    // hash not computed yet. Equal hashes prove nothing, so the bytes are still compared below.
    if (ha != 0 && hb != 0 && ha != hb) {
        return false;
    }
    size_t la, lb;
    const byte *da = ol_obj_str_get_data_no_check(a, &la);
    const byte *db = ol_obj_str_get_data_no_check(b, &lb);
    return la == lb && std::memcmp(da, db, la) == 0;
}

ol_obj_t ol_obj_str_hash(ol_obj_t o) {
    if (ol_obj_is_qstr(o)) {
        return ol_obj_new_small_int(qstr_hash(ol_obj_qstr_value(o)));
    }
    const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(o);
    size_t h = s->hash;
    if (h == 0) {
        // This must give the same value as qstr_hash for the same text; ol_obj_str_equal compares
        // the hash of a record directly with that of an interned string.
        h = qstr_compute_hash(s->data, s->len);
        // Kept for the next time, unless the record is constant data.
        if (gc_ptr_on_heap(s)) {
            const_cast<ol_obj_str_t *>(s)->hash = h;
        }
    }
    return ol_obj_new_small_int(static_cast<ol_int_t>(h));
}

// Reads the record without testing for a qstr, which holds for bytes objects but not for an
// interned str.
size_t ol_obj_bytes_len(ol_obj_t o) { return ol_obj_to_ptr<const ol_obj_str_t>(o)->len; }

// ---------------------------------------------------------------------------
// Printed forms.

char ol_str_quote_for(const byte *data, size_t len) {
    if (len == 0) {
        return '\'';
    }
    bool has_single = std::memchr(data, '\'', len) != nullptr;
    bool has_double = std::memchr(data, '"', len) != nullptr;
    // Double quotes are used only where they save escaping: it's prints as "it's", but a text with
    // both kinds of quote gets single quotes and escapes the single ones inside.
    return (has_single && !has_double) ? '"' : '\'';
}

void ol_str_print_quoted_byte(const ol_print_t *print, byte c, char quote) {
    // The quote and the backslash are themselves printable, so they must be caught before the
    // range test below would print them bare.
    if (c == static_cast<byte>(quote) || c == '\\') {
        ol_printf(print, "\\%c", c);
    } else if (c >= 0x20 && c < 0x7f) {
        ol_printf(print, "%c", c);
    } else if (c == '\n') {
        ol_print_str(print, "\\n");
    } else if (c == '\r') {
        ol_print_str(print, "\\r");
    } else if (c == '\t') {
        ol_print_str(print, "\\t");
    } else {
        ol_printf(print, "\\x%02x", c);
    }
}

void ol_str_print_quoted(const ol_print_t *print, const byte *data, size_t len, bool is_bytes) {
    char quote = ol_str_quote_for(data, len);
    ol_printf(print, "%c", quote);
    // bytes are shown one byte at a time, so 0xc3 0xa9 gives \xc3\xa9; a str holding the same
    // bytes is decoded below and shows the single character é.
    if (is_bytes) {
        for (size_t i = 0; i < len; i++) {
            ol_str_print_quoted_byte(print, data[i], quote);
        }
        ol_printf(print, "%c", quote);
        return;
    }
    const byte *p = data;
    const byte *end = data + len;
    while (p < end) {
        const byte *start = p;
        // Decoding makes no check of its own and counts on the text being valid UTF-8; a broken
        // sequence at the end could carry p past end.
        unichar c = utf8_get_char(p);
        p = utf8_next_char(p);
        if (c == static_cast<unichar>(quote) || c == '\\') {
            ol_printf(print, "\\%c", static_cast<int>(c));
        } else if (c >= 0x20 && c < 0x7f) {
            ol_printf(print, "%c", static_cast<int>(c));
        } else if (c == '\n') {
            ol_print_str(print, "\\n");
        } else if (c == '\r') {
            ol_print_str(print, "\\r");
        } else if (c == '\t') {
            ol_print_str(print, "\\t");
        } else if (c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad) {
            // Two hex digits are enough for this group: 0xa0 prints as \xa0.
            ol_printf(print, "\\x%02x", c);
        } else if ((c >= 0x2000 && c <= 0x200f) || c == 0x2028 || c == 0x2029 || c == 0xffff) {
            ol_printf(print, "\\u%04x", c);
        } else if (c == 0x1ffff) {
            ol_printf(print, "\\U%08x", c);
        } else {
            // Other characters go out as the bytes they are stored in, from start up to p, with no
            // encoding step.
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

// The str print operation.
static void uni_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    size_t len;
    const byte *data = ol_obj_str_get_data_no_check(self_in, &len);
    if (kind == PRINT_JSON) {
        ol_str_print_json(print, data, len);
    } else if (kind == PRINT_STR || kind == PRINT_RAW || (kind & ~PRINT_EXC_SUBCLASS) == PRINT_EXC) {
        // PRINT_EXC_SUBCLASS is masked off in the test so that exception text is printed bare with
        // or without that flag.
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else {
        ol_str_print_quoted(print, data, len, false);
    }
}

// The bytes print operation.
static void str_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    size_t len;
    const byte *data = ol_obj_str_get_data_no_check(self_in, &len);
    if (kind == PRINT_RAW) {
        print->print_strn(print->data, reinterpret_cast<const char *>(data), len);
    } else if (kind == PRINT_JSON) {
        ol_str_print_json(print, data, len);
    } else {
        // There is no plain form for PRINT_STR here, so str() of a bytes object gives the quoted
        // form with its b prefix.
        ol_print_str(print, "b");
        ol_str_print_quoted(print, data, len, true);
    }
}

// ---------------------------------------------------------------------------
// Constructors.

static ol_obj_t str_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    (void)type;
    if (n_kw != 0) {
        ol_arg_error_unimpl_kw();
    }
    ol_arg_check_num(n_args, n_kw, 0, 3, false);
    if (n_args == 0) {
        return ol_obj_new_qstr(OL_QSTR_);
    }
    if (n_args == 1 && ol_obj_is_small_int(args[0])) {
        // The digits of a small int, written backwards into a word-sized buffer.
        char digits[12];
        // Twelve bytes hold a sign and the ten digits a 32-bit value can have. p starts one past
        // the end and moves down, so no reversal is needed.
        char *p = digits + sizeof(digits);
        ol_int_t v = ol_obj_small_int_value(args[0]);
        // The magnitude is taken in unsigned arithmetic, where negating the lowest value cannot
        // overflow. For -45, u is 45, the loop writes 5 and then 4, and the sign goes in front.
        uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
        // The body runs before the test so that zero still gets its one digit.
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) {
            *--p = '-';
        }
        return str_new_piece(&ol_type_str, reinterpret_cast<const byte *>(p),
                             static_cast<size_t>(digits + sizeof(digits) - p));
    }
    if (n_args == 1) {
        vstr_t vstr;
        ol_print_t print;
        // Output sent to print collects in vstr, which grows past the first 16 bytes as needed;
        // its buffer then becomes the text without a UTF-8 check.
        vstr_init_print(&vstr, 16, &print);
        ol_obj_print_helper(&print, args[0], PRINT_STR);
        return ol_obj_new_str_from_utf8_vstr(&vstr);
    }
    // str(b, encoding[, errors]): the encoding is not examined.
    if (ol_obj_is_type(args[0], &ol_type_bytes)) {
        const ol_obj_str_t *b = ol_obj_to_ptr<const ol_obj_str_t>(args[0]);
        if (!utf8_check(b->data, b->len)) {
            raise_unicode_error();
        }
        qstr q = qstr_find_strn(reinterpret_cast<const char *>(b->data), b->len);
        if (q != OL_QSTRnull) {
            return ol_obj_new_qstr(q);
        }
        // Both objects are immutable, so the str can share the text of the bytes object once it
        // has passed the check. The hash depends on the text alone and carries over as well.
        return new_str_over(&ol_type_str, b->data, b->len, b->hash);
    }
    ol_buffer_info_t bufinfo;
    // A buffer of another type may change later, so its text is never shared: the call below
    // copies it or finds it among the interned strings.
    ol_get_buffer_raise(args[0], &bufinfo, OL_BUFFER_READ);
    return ol_obj_new_str(static_cast<const char *>(bufinfo.buf), bufinfo.len);
}

static ol_obj_t bytes_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    (void)type;
    if (n_kw != 0) {
        ol_arg_error_unimpl_kw();
    }
    if (n_args == 0) {
        return ol_const_empty_bytes();
    }
    ol_obj_t arg = args[0];
    // bytes are immutable, so the argument itself can serve as the result.
    if (ol_obj_is_type(arg, &ol_type_bytes)) {
        return arg;
    }
    if (ol_obj_is_str(arg)) {
        if (n_args < 2 || n_args > 3) {
            ol_raise_TypeError(OL_ERROR_TEXT("string argument without an encoding"));
        }
        if (ol_obj_is_qstr(arg)) {
            // Interned text stays where it is for the whole run.
            qstr q = ol_obj_qstr_value(arg);
            size_t len;
            const byte *data = qstr_data(q, &len);
            if (len == 0) {
                return ol_const_empty_bytes();
            }
            // The new record points straight at the interned text and takes over its hash, so only
            // the record is allocated.
            return new_str_over(&ol_type_bytes, data, len, qstr_hash(q));
        }
        const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(arg);
        return new_str_over(&ol_type_bytes, s->data, s->len, s->hash);
    }
    // From here on the argument is no string, and an encoding would have no meaning.
    if (n_args > 1) {
        ol_raise_TypeError(OL_ERROR_TEXT("wrong number of arguments"));
    }
    // An integer is a length, not a value: bytes(3) has three bytes.
    if (ol_obj_is_small_int(arg)) {
        ol_int_t n = ol_obj_small_int_value(arg);
        if (n < 0) {
            ol_raise_ValueError(nullptr);
        }
        return ol_obj_new_bytes_of_zeros(static_cast<size_t>(n));
    }
    ol_obj_t dest[2];
    // A __bytes__ method is tried before the buffer and before iteration, so a type that offers
    // several of these is converted by its own method.
    ol_load_method_maybe(arg, OL_QSTR___bytes__, dest);
    if (dest[0] != OL_OBJ_NULL) {
        return ol_call_method_n_kw(0, 0, dest);
    }
    ol_buffer_info_t bufinfo;
    if (ol_get_buffer(arg, &bufinfo, OL_BUFFER_READ)) {
        return ol_obj_new_bytes(static_cast<const byte *>(bufinfo.buf), bufinfo.len);
    }
    ol_obj_t len_in = ol_obj_len_maybe(arg);
    vstr_t vstr;
    // The length is only a first size for the buffer; an argument that cannot tell its length
    // starts with 16, and adding bytes grows it when needed.
    vstr_init(&vstr, len_in == OL_OBJ_NULL ? 16 : static_cast<size_t>(ol_obj_small_int_value(len_in)));
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(arg, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        ol_int_t v = ol_obj_get_int(item);
        // Must come before the cast, which would turn 256 into 0 without notice.
        if (v < 0 || v > 255) {
            ol_raise_ValueError(OL_ERROR_TEXT("bytes value out of range"));
        }
        vstr_add_byte(&vstr, static_cast<byte>(v));
    }
    return ol_obj_new_bytes_from_vstr(&vstr);
}

// ---------------------------------------------------------------------------
// Subscription.

static ol_obj_t str_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    // The sentinel marks a load. A store or delete is answered with null as unsupported, because
    // the text is immutable.
    if (value != OL_OBJ_SENTINEL) {
        return OL_OBJ_NULL;
    }
    const ol_obj_type_t *type =
        ol_obj_is_qstr(self_in) ? &ol_type_str : ol_obj_to_ptr<const ol_obj_base_t>(self_in)->type;
    size_t len;
    const byte *data = str_text(self_in, &len);
    if (ol_obj_is_type(index, &ol_type_slice)) {
        const ol_obj_slice_t *slice = ol_obj_to_ptr<const ol_obj_slice_t>(index);
        // A piece is one unbroken run of the text, so any step other than None or 1 is refused
        // before the bounds are looked at.
        if (slice->step != ol_const_none && slice->step != ol_obj_new_small_int(1)) {
            ol_raise_NotImplementedError(OL_ERROR_TEXT("only slices with step=1 (aka None) are supported"));
        }
        const byte *start = slice->start == ol_const_none ? data : str_index_to_ptr(type, data, len, slice->start, true);
        const byte *stop = slice->stop == ol_const_none ? data + len : str_index_to_ptr(type, data, len, slice->stop, true);
        // Crossed bounds give an empty piece: for [3:1], stop moves up from data + 1 to data + 3.
        // Otherwise the negative difference would become a huge size_t.
        if (stop < start) {
            stop = start;
        }
        return str_new_piece(type, start, stop - start);
    }
    const byte *p = str_index_to_ptr(type, data, len, index, false);
    // One item of bytes is an integer, so b'a'[0] is 97, while one item of a str is again a str.
    if (type != &ol_type_str) {
        return ol_obj_new_small_int(*p);
    }
    if (*p < 0x80) {
        return ol_obj_new_qstr(qstr_from_ascii_char(*p));
    }
    return ol_obj_new_str_via_qstr(reinterpret_cast<const char *>(p), utf8_next_char(p) - p);
}

// ---------------------------------------------------------------------------
// Iteration: {type, string, byte offset} in the caller's iterator storage.

static ol_obj_t str_it_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *it = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    size_t len;
    const byte *data = ol_obj_str_get_data_no_check(it->buf[0], &len);
    // The position is a byte offset, not a character index, so each step finds its character
    // without counting from the start. For "aé" the offsets are 0, 1 and 3, and 3 equals the byte
    // length and ends the loop.
    size_t pos = static_cast<size_t>(ol_obj_small_int_value(it->buf[1]));
    if (pos >= len) {
        return OL_OBJ_STOP_ITERATION;
    }
    const byte *p = data + pos;
    if (*p < 0x80) {
        it->buf[1] = ol_obj_new_small_int(static_cast<ol_int_t>(pos + 1));
        return ol_obj_new_qstr(qstr_from_ascii_char(*p));
    }
    size_t n = utf8_next_char(p) - p;
    it->buf[1] = ol_obj_new_small_int(static_cast<ol_int_t>(pos + n));
    return ol_obj_new_str_via_qstr(reinterpret_cast<const char *>(p), n);
}

static ol_obj_t bytes_it_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *it = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    size_t len;
    const byte *data = ol_obj_str_get_data_no_check(it->buf[0], &len);
    size_t pos = static_cast<size_t>(ol_obj_small_int_value(it->buf[1]));
    if (pos >= len) {
        return OL_OBJ_STOP_ITERATION;
    }
    // Each item is a single byte, so the offset advances by one whatever the value.
    it->buf[1] = ol_obj_new_small_int(static_cast<ol_int_t>(pos + 1));
    return ol_obj_new_small_int(data[pos]);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_str_iterator, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, str_it_iternext);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_bytes_iterator, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, bytes_it_iternext);

static ol_obj_t start_iter(const ol_obj_type_t *it_type, ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    iter_buf->base.type = it_type;
    // The iterator keeps the string itself rather than a pointer into its text, so each step
    // fetches data and length again and the string stays referenced while the iteration runs.
    iter_buf->buf[0] = self_in;
    iter_buf->buf[1] = ol_obj_new_small_int(0);
    iter_buf->buf[2] = OL_OBJ_NULL;
    return ol_obj_from_ptr(iter_buf);
}
static ol_obj_t str_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return start_iter(&ol_type_str_iterator, self_in, iter_buf);
}
static ol_obj_t bytes_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return start_iter(&ol_type_bytes_iterator, self_in, iter_buf);
}

// ---------------------------------------------------------------------------
// Buffer export: read-only.

static ol_int_t str_get_buffer(ol_obj_t self_in, ol_buffer_info_t *bufinfo, ol_uint_t flags) {
    // A nonzero result refuses the request. Writable access would let a caller alter text that
    // other records share and whose hash may already be stored.
    if (flags & OL_BUFFER_WRITE) {
        return 1;
    }
    size_t len;
    bufinfo->buf = const_cast<byte *>(ol_obj_str_get_data_no_check(self_in, &len));
    bufinfo->len = len;
    bufinfo->typecode = 'B';
    return 0;
}

// ---------------------------------------------------------------------------
// Operators.

// The length of a str counts characters, not bytes.
static ol_obj_t str_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    size_t len;
    const byte *data = ol_obj_str_get_data_no_check(self_in, &len);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(len != 0);
        // Counting walks the whole text: "é" has length 1 although it holds two bytes. The truth
        // test above needs no count and uses the byte length.
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(utf8_charlen(data, len)));
        case OL_UNARY_OP_HASH: return ol_obj_str_hash(self_in);
        default: return OL_OBJ_NULL;
    }
}

// Candidates are the places of the needle's first byte (memchr over long
// runs); only those are compared further.
const byte *find_subbytes(const byte *haystack, size_t hlen, const byte *needle, size_t nlen,
                          int direction) {
    // Must precede the subtraction below, which would wrap for a needle longer than the haystack.
    if (nlen > hlen) {
        return nullptr;
    }
    // The last place a match can start: 5 bytes and a needle of 2 give 3.
    size_t last = hlen - nlen;
    if (nlen == 0) {
        // An empty needle matches at once, at the start when searching forwards and at the very
        // end, where last equals hlen, when searching backwards.
        return haystack + (direction > 0 ? 0 : last);
    }
    byte first = needle[0];
    if (direction > 0) {
        for (size_t k = 0; k <= last; k++) {
            if (haystack[k] != first) {
                // Near the end, stepping byte by byte takes the place of a memchr call.
                if (last - k < 16) {
                    continue;
                }
                // The range covers just the possible starts k to last, so a hit always leaves room
                // for the rest of the needle in the comparison below.
                const void *at = std::memchr(haystack + k, first, last - k + 1);
                if (at == nullptr) {
                    return nullptr;
                }
                // k jumps to the hit and is compared in this same pass; if that fails, the loop
                // goes on from the next byte.
                k = static_cast<size_t>(static_cast<const byte *>(at) - haystack);
            }
            if (nlen == 1 || std::memcmp(haystack + k + 1, needle + 1, nlen - 1) == 0) {
                return haystack + k;
            }
        }
        return nullptr;
    }
    // Testing before the decrement lets the unsigned index reach 0 without wrapping: with last at
    // 3, the body sees 3, 2, 1, 0.
    for (size_t k = last + 1; k-- > 0;) {
        if (haystack[k] == first && (nlen == 1 || std::memcmp(haystack + k + 1, needle + 1, nlen - 1) == 0)) {
            return haystack + k;
        }
    }
    return nullptr;
}

static ol_obj_t str_repeat(const ol_obj_type_t *type, const byte *data, size_t len, ol_obj_t count) {
    ol_int_t n;
    // A count that is no integer makes the operation unsupported, not an error raised here.
    if (!ol_obj_get_int_maybe(count, &n)) {
        return OL_OBJ_NULL;
    }
    // Also shields the division below from a zero count and from a negative one that would become
    // huge as size_t.
    if (n < 1 || len == 0) {
        return type == &ol_type_str ? ol_obj_new_qstr(OL_QSTR_) : ol_const_empty_bytes();
    }
    // Dividing the limit avoids a product that could itself overflow: len * n stays at or below
    // OL_SMALL_INT_MAX exactly when len is at most the quotient.
    if (len > OL_SMALL_INT_MAX / static_cast<size_t>(n)) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("small int overflow"));
    }
    vstr_t vstr;
    vstr_init_len(&vstr, len * static_cast<size_t>(n));
    for (ol_int_t i = 0; i < n; i++) {
        std::memcpy(vstr.buf + i * len, data, len);
    }
    // Repeating valid UTF-8 keeps it valid, so no check is needed; the buffer is taken over, or
    // dropped if the result is already interned.
    return ol_obj_new_str_type_from_vstr(type, &vstr);
}

// Copies a few bytes without a library call (two overlapping fixed-size
// moves); long runs go to memcpy. The two texts never overlap.
static inline void copy_text(byte *dest, const byte *src, size_t n) {
    if (n >= 8) {
        if (n > 16) {
            std::memcpy(dest, src, n);
            return;
        }
        // For n = 11 the moves cover bytes 0 to 7 and 3 to 10; bytes 3 to 7 are written twice with
        // the same values. Each fixed size stays within both texts because n is at least that
        // size.
        std::memcpy(dest, src, 8);
        std::memcpy(dest + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dest, src, 4);
        std::memcpy(dest + n - 4, src + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; i++) {
            dest[i] = src[i];
        }
    }
}

// The text of a str operand: interned or a heap record of exact type str.
static inline const byte *str_text(ol_obj_t o, size_t *len) {
    if (ol_obj_is_qstr(o)) {
        return interned_data(ol_obj_qstr_value(o), len);
    }
    const ol_obj_str_t *s = ol_obj_to_ptr<const ol_obj_str_t>(o);
    *len = s->len;
    return s->data;
}

// lhs + rhs of two objects of one string type (str or bytes): the text is
// written once, straight into the block the new object keeps, and looked up
// among the interned strings where it read (a str of an interned text is the
// interned object).
__attribute__((always_inline)) static inline ol_obj_t concat_texts(const ol_obj_type_t *type, ol_obj_t lhs, const byte *lhs_data, size_t lhs_len,
                             ol_obj_t rhs, const byte *rhs_data, size_t rhs_len) {
    // An empty side returns the other operand itself, which is right only if both have the type of
    // the result; str_binary_op settles other cases before calling.
    if (lhs_len == 0) {
        return rhs;
    }
    if (rhs_len == 0) {
        return lhs;
    }
    size_t len = lhs_len + rhs_len;
    // The first test catches a sum that wrapped, the second a length that leaves no room for the
    // terminator.
    if (len < lhs_len || len == SIZE_MAX) {
        m_malloc_fail(SIZE_MAX);
    }
    // The operands' data stays reachable through lhs and rhs.
    byte *text = static_cast<byte *>(m_malloc_without_collect(len + 1));
    copy_text(text, lhs_data, lhs_len);
    copy_text(text + lhs_len, rhs_data, rhs_len);
    text[len] = 0;
    qstr_hash_t hash = 0;
    if (type == &ol_type_str) {
        qstr q = qstr_find_strn_hashed(reinterpret_cast<const char *>(text), len, &hash);
        if (q != OL_QSTRnull) {
            // Nothing refers to the new block yet, so it can be freed at once in favour of the
            // interned object.
            m_free(text);
            return ol_obj_new_qstr(q);
        }
    }
    // The block just written becomes the text of the record without another copy. For bytes the
    // hash is still 0 and is left to be computed later.
    return new_str_over(type, text, len, hash);
}

// Both operands must be str, as nothing is checked. Searching bytes is enough, because in UTF-8
// the first byte of a character can never match the inside of another.
ol_obj_t ol_obj_str_contains(ol_obj_t haystack, ol_obj_t needle) {
    size_t hlen, nlen;
    const byte *h = str_text(haystack, &hlen);
    const byte *n = str_text(needle, &nlen);
    return ol_obj_new_bool(find_subbytes(h, hlen, n, nlen, 1) != nullptr);
}

ol_obj_t ol_obj_str_concat(ol_obj_t lhs, ol_obj_t rhs) {
    size_t lhs_len, rhs_len;
    const byte *lhs_data = str_text(lhs, &lhs_len);
    const byte *rhs_data = str_text(rhs, &rhs_len);
    return concat_texts(&ol_type_str, lhs, lhs_data, lhs_len, rhs, rhs_data, rhs_len);
}

static int compare_bytes(const byte *a, size_t la, const byte *b, size_t lb) {
    // memcmp compares unsigned bytes, which for UTF-8 gives the order of the code points, so one
    // comparison serves str and bytes. If the common part is equal the shorter text comes first:
    // "ab" before "abc".
    int c = std::memcmp(a, b, la < lb ? la : lb);
    if (c != 0) {
        return c;
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}

static ol_obj_t str_binary_op(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in) {
    // Handled before any look at the right operand, which holds the values to format and may be of
    // any type.
    if (op == OL_BINARY_OP_MODULO || op == OL_BINARY_OP_INPLACE_MODULO) {
        return str_modulo_format(lhs_in, rhs_in);
    }
    const ol_obj_type_t *lhs_type = ol_obj_get_type(lhs_in);
    size_t lhs_len;
    const byte *lhs_data = ol_obj_str_get_data_no_check(lhs_in, &lhs_len);
    // The right operand is a count here, so this too must come before the code below that expects
    // text.
    if (op == OL_BINARY_OP_MULTIPLY || op == OL_BINARY_OP_INPLACE_MULTIPLY ||
        op == OL_BINARY_OP_REVERSE_MULTIPLY) {
        return str_repeat(lhs_type, lhs_data, lhs_len, rhs_in);
    }
    const byte *rhs_data;
    size_t rhs_len;
    if (lhs_type == ol_obj_get_type(rhs_in)) {
        rhs_data = ol_obj_str_get_data_no_check(rhs_in, &rhs_len);
    } else if (lhs_type == &ol_type_bytes) {
        ol_buffer_info_t bufinfo;
        if (!ol_get_buffer(rhs_in, &bufinfo, OL_BUFFER_READ)) {
            return OL_OBJ_NULL;
        }
        rhs_data = static_cast<const byte *>(bufinfo.buf);
        rhs_len = bufinfo.len;
    } else {
        // A containment test with an unsuitable operand raises at once; for the other operators
        // null leaves the outcome to the caller.
        if (op == OL_BINARY_OP_CONTAINS) {
            bad_implicit_conversion(rhs_in);
        }
        return OL_OBJ_NULL;
    }
    switch (op) {
        case OL_BINARY_OP_ADD:
        case OL_BINARY_OP_INPLACE_ADD: {
            // The right operand can be the result only if its type matches: empty bytes plus a
            // bytearray must still give bytes.
            if (lhs_len == 0 && ol_obj_get_type(rhs_in) == lhs_type) {
                return rhs_in;
            }
            if (rhs_len == 0) {
                return lhs_in;
            }
            if (lhs_len == 0) {
                // Empty bytes + a buffer of another type: a new bytes object.
                return ol_obj_new_bytes(rhs_data, rhs_len);
            }
            // Both lengths are nonzero by now, so concat_texts cannot return an operand unchanged,
            // and rhs_in may be of another type.
            return concat_texts(lhs_type, lhs_in, lhs_data, lhs_len, rhs_in, rhs_data, rhs_len);
        }
        case OL_BINARY_OP_CONTAINS:
            return ol_obj_new_bool(find_subbytes(lhs_data, lhs_len, rhs_data, rhs_len, 1) != nullptr);
        case OL_BINARY_OP_EQUAL:
            // The lengths are compared first, so memcmp reads neither text past its end.
            return ol_obj_new_bool(lhs_len == rhs_len && std::memcmp(lhs_data, rhs_data, lhs_len) == 0);
        case OL_BINARY_OP_LESS:
            return ol_obj_new_bool(compare_bytes(lhs_data, lhs_len, rhs_data, rhs_len) < 0);
        case OL_BINARY_OP_LESS_EQUAL:
            return ol_obj_new_bool(compare_bytes(lhs_data, lhs_len, rhs_data, rhs_len) <= 0);
        case OL_BINARY_OP_MORE:
            return ol_obj_new_bool(compare_bytes(lhs_data, lhs_len, rhs_data, rhs_len) > 0);
        case OL_BINARY_OP_MORE_EQUAL:
            return ol_obj_new_bool(compare_bytes(lhs_data, lhs_len, rhs_data, rhs_len) >= 0);
        default: return OL_OBJ_NULL;
    }
}

// The binary_op entry is also what ol_obj_is_str_or_bytes looks for, here and in the bytes type
// below.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_str, OL_QSTR_str, OL_TYPE_FLAG_JSON,
                         make_new, str_make_new,
                         print, uni_print,
                         unary_op, str_unary_op,
                         binary_op, str_binary_op,
                         subscr, str_subscr,
                         getiter, str_getiter,
                         buffer, str_get_buffer,
                         locals_dict, &ol_obj_str_locals_dict);

// Unlike str, this type fills no unary_op slot: str_unary_op counts characters, which would be the
// wrong length for bytes.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_bytes, OL_QSTR_bytes, OL_TYPE_FLAG_NONE,
                         make_new, bytes_make_new,
                         print, str_print,
                         binary_op, str_binary_op,
                         subscr, str_subscr,
                         getiter, bytes_getiter,
                         buffer, str_get_buffer,
                         locals_dict, &ol_obj_bytes_locals_dict);

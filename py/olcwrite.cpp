// The precompiled-module writer of the host compiler: header, string table
// (static strings by number, the others as text), constant table, then the
// raw-code tree depth first. Numbers are written as the decimal text the
// loader parses, and each float is checked to read back as the same value.
#include "py/olcwrite.h"

#include <cstring>

#include "py/bc.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/olcformat.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

namespace {

// Counts, lengths and flagged numbers pass through here. ol_encode_uint returns how many bytes of
// the fixed stack buffer it filled, so small values take less room in the file.
void write_uint(vstr_t *out, ol_uint_t v) {
    byte buf[OL_ENCODE_UINT_MAX_BYTES];
    size_t n = ol_encode_uint(buf, v);
    vstr_add_strn(out, reinterpret_cast<const char *>(buf), n);
}

void write_text(vstr_t *out, const byte *data, size_t len) {
    vstr_add_strn(out, reinterpret_cast<const char *>(data), len);
}

// The value is shifted left by one so that the low bit can tell the two forms apart. A five-byte
// string outside the static set writes 10, then its five bytes and a zero; a static one writes its
// number alone and no text.
void write_qstr(vstr_t *out, qstr q) {
    if (q < OL_QSTRnumber_of_static) {
        write_uint(out, (static_cast<ol_uint_t>(q) << 1) | OL_OLC_QSTR_STATIC_BIT);
        return;
    }
    size_t len;
    const byte *data = qstr_data(q, &len);
    write_uint(out, static_cast<ol_uint_t>(len) << 1);
    write_text(out, data, len);
    // The closing zero is not part of the length written above.
    vstr_add_byte(out, 0);
}

// The repr of obj, as the firmware prints it.
void repr_into(vstr_t *text, ol_obj_t obj) {
    ol_print_t print;
    // This initialises text, so callers pass an uninitialised vstr_t and must release it with
    // vstr_clear.
    vstr_init_print(text, 16, &print);
    ol_obj_print_helper(&print, obj, PRINT_REPR);
}

// Whatever was appended to out before the raise stays there, so a caller that catches the error
// holds a partial file.
[[noreturn]] void raise_unwritable(ol_obj_t obj) {
    ol_raise_ValueError_varg(OL_ERROR_TEXT("can't write constant of type %q to .olc"), ol_obj_get_type_qstr(obj));
}

// Unlike strings, number text has no closing zero: the length alone marks its end.
void write_number_text(vstr_t *out, ol_persistent_obj_kind_t kind, vstr_t *text) {
    vstr_add_byte(out, kind);
    write_uint(out, text->len);
    write_text(out, reinterpret_cast<const byte *>(text->buf), text->len);
}

// The byte comparison comes first because == would call 0.0 and -0.0 equal. The second test
// accepts any pair of NaNs, whose bits may differ.
bool same_float(ol_float_t a, ol_float_t b) { return std::memcmp(&a, &b, sizeof(a)) == 0 || (a != a && b != b); }

void write_obj(vstr_t *out, ol_obj_t obj) {
    if (obj == ol_const_none) {
        vstr_add_byte(out, OL_PERSISTENT_OBJ_NONE);
    } else if (obj == ol_const_false) {
        vstr_add_byte(out, OL_PERSISTENT_OBJ_FALSE);
    } else if (obj == ol_const_true) {
        vstr_add_byte(out, OL_PERSISTENT_OBJ_TRUE);
    } else if (obj == ol_const_ellipsis()) {
        vstr_add_byte(out, OL_PERSISTENT_OBJ_ELLIPSIS);
    } else if (ol_obj_is_str(obj) || ol_obj_is_type(obj, &ol_type_bytes)) {
        // str and bytes share one layout and differ only in the kind byte. The explicit length
        // lets the data contain zero bytes.
        size_t len;
        const byte *data = ol_obj_str_get_data(obj, &len);
        vstr_add_byte(out, ol_obj_is_str(obj) ? OL_PERSISTENT_OBJ_STR : OL_PERSISTENT_OBJ_BYTES);
        write_uint(out, len);
        write_text(out, data, len);
        vstr_add_byte(out, 0);
    } else if (ol_obj_is_int(obj)) {
        vstr_t text;
        repr_into(&text, obj);
        write_number_text(out, OL_PERSISTENT_OBJ_INT, &text);
        vstr_clear(&text);
    } else if (ol_obj_is_float(obj)) {
        vstr_t text;
        repr_into(&text, obj);
        // The text is parsed back before anything is appended, so a float that would change raises
        // without leaving a half-written entry.
        ol_obj_t back = ol_parse_num_decimal(text.buf, text.len, false, false, nullptr);
        if (!same_float(ol_obj_float_get(back), ol_obj_float_get(obj))) {
            raise_unwritable(obj);
        }
        write_number_text(out, OL_PERSISTENT_OBJ_FLOAT, &text);
        vstr_clear(&text);
    } else if (ol_obj_is_type(obj, &ol_type_complex)) {
        // real+imagj, which the loader reads back as one complex literal.
        ol_float_t real, imag;
        ol_obj_get_complex(obj, &real, &imag);
        vstr_t text;
        repr_into(&text, ol_obj_new_float(real));
        vstr_t imag_text;
        repr_into(&imag_text, ol_obj_new_float(imag));
        // A negative imaginary part brings its own sign. 1.5 and 2.0 give "1.5+2.0j", while 1.5
        // and -2.0 give "1.5-2.0j".
        if (imag_text.buf[0] != '-') {
            vstr_add_byte(&text, '+');
        }
        vstr_add_strn(&text, imag_text.buf, imag_text.len);
        vstr_add_byte(&text, 'j');
        vstr_clear(&imag_text);
        ol_float_t real_back, imag_back;
        // The joined text is parsed as a whole, so a sign lost in joining the parts is caught as
        // well as a changed digit.
        ol_obj_get_complex(ol_parse_num_decimal(text.buf, text.len, true, true, nullptr), &real_back, &imag_back);
        if (!same_float(real, real_back) || !same_float(imag, imag_back)) {
            raise_unwritable(obj);
        }
        write_number_text(out, OL_PERSISTENT_OBJ_COMPLEX, &text);
        vstr_clear(&text);
    } else if (ol_obj_is_type(obj, &ol_type_tuple)) {
        size_t len;
        ol_obj_t *items;
        ol_obj_get_array(obj, &len, &items);
        vstr_add_byte(out, OL_PERSISTENT_OBJ_TUPLE);
        write_uint(out, len);
        // Each item carries its own kind byte, so tuples nest by plain recursion and an
        // unsupported item inside one raises as it would outside.
        for (size_t i = 0; i < len; i++) {
            write_obj(out, items[i]);
        }
    } else {
        raise_unwritable(obj);
    }
}

void write_raw_code(vstr_t *out, const ol_raw_code_t *rc) {
    // Body length, kind and the child flag share one number. The child count is written only when
    // the flag is set, so a leaf ends right after its body.
    ol_uint_t kind_len = (static_cast<ol_uint_t>(rc->fun_data_len) << OL_OLC_RC_LEN_SHIFT) | OL_OLC_RC_KIND_BYTECODE;
    if (rc->n_children > 0) {
        kind_len |= OL_OLC_RC_HAS_CHILDREN;
    }
    write_uint(out, kind_len);
    write_text(out, rc->fun_data, rc->fun_data_len);
    if (rc->n_children > 0) {
        write_uint(out, rc->n_children);
        for (size_t i = 0; i < rc->n_children; i++) {
            write_raw_code(out, rc->children[i]);
        }
    }
}

}  // namespace

void velmora_olc_write(vstr_t *out, const ol_compiled_module_t *cm) {
    const ol_module_constants_t *c = &cm->context->constants;
    vstr_add_byte(out, OL_OLC_MAGIC);
    vstr_add_byte(out, OL_OLC_VERSION);
    vstr_add_byte(out, OL_OLC_FEATURES);
    vstr_add_byte(out, OL_OLC_SMALL_INT_BITS);
    // Both counts come before either table, so a reader can size the tables before it meets the
    // first entry.
    write_uint(out, c->n_qstr);
    write_uint(out, c->n_obj);
    // Entries go out in table order, which keeps each index the same after loading.
    for (size_t i = 0; i < c->n_qstr; i++) {
        write_qstr(out, c->qstr_table[i]);
    }
    for (size_t i = 0; i < c->n_obj; i++) {
        write_obj(out, c->obj_table[i]);
    }
    write_raw_code(out, cm->rc);
}

// The precompiled-module loader. Everything in a file is outside input: every
// length is read byte by byte into storage that grows as it fills (a length
// past the end of the file meets the end first), every table index and every
// body's code is checked, and nesting is bounded by the machine-stack check.
#include "py/olcload.h"

#include <cstring>

#include "py/bcverify.h"
#include "py/bc.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/olcformat.h"
#include "py/parsenum.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/unicode.h"
#include "py/vstr.h"

namespace {

[[noreturn]] void raise_incompatible() { ol_raise_ValueError(OL_ERROR_TEXT("incompatible .olc file")); }

struct loader_t {
    ol_reader_t *reader;
    ol_module_constants_t *constants;
};

byte read_byte(loader_t *ld) {
    ol_uint_t c = ld->reader->readbyte(ld->reader->data);
    if (c == OL_READER_EOF) {
        raise_incompatible();
    }
    return static_cast<byte>(c);
}

// Values beyond 32 bits cannot be lengths or counts of anything.
ol_uint_t read_uint(loader_t *ld) {
    ol_uint_t v = 0;
    byte b;
    do {
        b = read_byte(ld);
        if (v >> 25) {
            raise_incompatible();
        }
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    return v;
}

void read_into_vstr(loader_t *ld, vstr_t *v, size_t n) {
    for (size_t i = 0; i < n; i++) {
        vstr_add_byte(v, read_byte(ld));
    }
}

qstr load_qstr(loader_t *ld) {
    ol_uint_t v = read_uint(ld);
    if (v & OL_OLC_QSTR_STATIC_BIT) {
        ol_uint_t n = v >> 1;
        // Number 0 is no string and cannot name anything.
        if (n == 0 || n >= OL_QSTRnumber_of_static) {
            raise_incompatible();
        }
        return static_cast<qstr>(n);
    }
    size_t len = v >> 1;
    if (len > QSTR_MAX_LEN) {
        raise_incompatible();
    }
    char text[QSTR_MAX_LEN];
    for (size_t i = 0; i < len; i++) {
        text[i] = static_cast<char>(read_byte(ld));
    }
    read_byte(ld);  // the terminating byte
    if (!utf8_check(reinterpret_cast<const byte *>(text), len)) {
        raise_incompatible();
    }
    return qstr_from_strn(text, len);
}

ol_obj_t load_obj(loader_t *ld) {
    ol_stack_check();
    byte kind = read_byte(ld);
    switch (kind) {
        case OL_PERSISTENT_OBJ_NONE: return ol_const_none;
        case OL_PERSISTENT_OBJ_FALSE: return ol_const_false;
        case OL_PERSISTENT_OBJ_TRUE: return ol_const_true;
        case OL_PERSISTENT_OBJ_ELLIPSIS: return ol_const_ellipsis();
        case OL_PERSISTENT_OBJ_TUPLE: {
            // Items gather in a list, so a count past the end of the file
            // reserves nothing.
            size_t n = read_uint(ld);
            ol_obj_t items = ol_obj_new_list(0, nullptr);
            for (size_t i = 0; i < n; i++) {
                ol_obj_list_append(items, load_obj(ld));
            }
            size_t len;
            ol_obj_t *data;
            ol_obj_get_array(items, &len, &data);
            return ol_obj_new_tuple(len, data);
        }
        case OL_PERSISTENT_OBJ_STR:
        case OL_PERSISTENT_OBJ_BYTES:
        case OL_PERSISTENT_OBJ_INT:
        case OL_PERSISTENT_OBJ_FLOAT:
        case OL_PERSISTENT_OBJ_COMPLEX:
            break;
        default:
            // The function table of native code, or a kind this firmware
            // does not know.
            raise_incompatible();
    }
    size_t len = read_uint(ld);
    vstr_t v;
    vstr_init(&v, len < 64 ? len + 1 : 64);
    read_into_vstr(ld, &v, len);
    if (ol_persistent_obj_has_terminator(kind)) {
        read_byte(ld);
    }
    switch (kind) {
        case OL_PERSISTENT_OBJ_STR:
            return ol_obj_new_str_from_vstr(&v);
        case OL_PERSISTENT_OBJ_BYTES:
            if (len == 0) {
                vstr_clear(&v);
                return ol_const_empty_bytes();
            }
            return ol_obj_new_str_type_from_vstr(&ol_type_bytes, &v);
        case OL_PERSISTENT_OBJ_INT: {
            ol_obj_t o = ol_parse_num_integer(v.buf, v.len, 10, nullptr);
            vstr_clear(&v);
            return o;
        }
        default: {
            bool complex = kind == OL_PERSISTENT_OBJ_COMPLEX;
            ol_obj_t o = ol_parse_num_decimal(v.buf, v.len, complex, complex, nullptr);
            vstr_clear(&v);
            return o;
        }
    }
}

// The code bytes in a heap block of their own whose spare tail is zero: code
// offsets the interpreter is handed at run time are checked against it.
// Up to this size the block is taken at once; beyond it, it grows as it
// fills and is trimmed at the end.
constexpr size_t CODE_FIRST_ALLOC = 4096;

byte *load_code(loader_t *ld, size_t len) {
    vstr_t v;
    vstr_init(&v, (len < CODE_FIRST_ALLOC ? len : CODE_FIRST_ALLOC) + 1);
    read_into_vstr(ld, &v, len);
    byte *code = reinterpret_cast<byte *>(v.alloc > len + 1 ? m_renew(v.buf, len + 1) : v.buf);
    size_t block = gc_nbytes(code);
    if (block > len) {
        std::memset(code + len, 0, block - len);
    }
    return code;
}

ol_raw_code_t *load_raw_code(loader_t *ld) {
    ol_stack_check();
    ol_uint_t kind_len = read_uint(ld);
    if ((kind_len & OL_OLC_RC_KIND_MASK) != OL_OLC_RC_KIND_BYTECODE) {
        raise_incompatible();
    }
    size_t len = kind_len >> OL_OLC_RC_LEN_SHIFT;
    byte *code = load_code(ld, len);
    size_t n_children = 0;
    ol_raw_code_t **children = nullptr;
    if (kind_len & OL_OLC_RC_HAS_CHILDREN) {
        n_children = read_uint(ld);
        if (n_children > OL_OLC_MAX_TABLE_ENTRIES) {
            raise_incompatible();
        }
        // Filled one by one: a count past the end of the file meets the end
        // before the array grows far.
        size_t alloc = n_children < 8 ? n_children : 8;
        children = static_cast<ol_raw_code_t **>(m_malloc0(sizeof(ol_raw_code_t *) * (alloc ? alloc : 1)));
        for (size_t i = 0; i < n_children; i++) {
            if (i == alloc) {
                alloc = alloc * 2 < n_children ? alloc * 2 : n_children;
                children = m_renew(children, alloc);
            }
            children[i] = load_raw_code(ld);
        }
        if (alloc > n_children) {
            children = m_renew(children, n_children);
        }
    }
    ol_bc_verify_limits_t limits = {ld->constants->n_qstr, ld->constants->n_obj, n_children};
    if (!ol_bc_verify(code, len, &limits)) {
        raise_incompatible();
    }
    const byte *p = code;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&p, &sig);
    ol_raw_code_t *rc = ol_emit_glue_new_raw_code();
    ol_emit_glue_assign_bytecode(rc, code, len, children, n_children, sig.scope_flags);
    return rc;
}

void check_header(loader_t *ld) {
    byte header[OL_OLC_HEADER_SIZE];
    for (byte &b : header) {
        b = read_byte(ld);
    }
    if (header[0] == OL_OLC_MAGIC_OTHER) {
        ol_raise_ValueError(OL_ERROR_TEXT("Ostrel .olc file; use Velmora olc-cross"));
    }
    unsigned arch = (header[2] >> OL_OLC_FEATURE_ARCH_SHIFT) & OL_OLC_FEATURE_ARCH_MASK;
    if (header[0] != OL_OLC_MAGIC || header[1] != OL_OLC_VERSION ||
        (arch != 0 && (header[2] & OL_OLC_FEATURE_SUB_VERSION_MASK) != OL_OLC_SUB_VERSION) ||
        header[3] > OL_OLC_SMALL_INT_BITS) {
        raise_incompatible();
    }
    if (arch != 0) {
        ol_raise_ValueError(OL_ERROR_TEXT("native code in .olc unsupported"));
    }
    if (header[2] & OL_OLC_FEATURE_ARCH_FLAGS) {
        raise_incompatible();
    }
}

void load_tables(loader_t *ld) {
    ol_uint_t n_qstr = read_uint(ld);
    ol_uint_t n_obj = read_uint(ld);
    if (n_qstr > OL_OLC_MAX_TABLE_ENTRIES || n_obj > OL_OLC_MAX_TABLE_ENTRIES) {
        raise_incompatible();
    }
    // One block: the string table rounded up to whole words, then the
    // constants. Entries not read yet stay zero, which the collector skips.
    size_t qstr_words = (n_qstr * sizeof(uint16_t) + 3) / 4;
    uint32_t *block = static_cast<uint32_t *>(m_malloc0(sizeof(uint32_t) * (qstr_words + n_obj + 1)));
    uint16_t *qstr_table = reinterpret_cast<uint16_t *>(block);
    ol_obj_t *obj_table = reinterpret_cast<ol_obj_t *>(block + qstr_words);
    ol_module_constants_t *c = ld->constants;
    c->qstr_table = qstr_table;
    c->obj_table = obj_table;
    // The counts grow with the entries read, so a table never claims an
    // entry it does not hold.
    c->n_qstr = 0;
    c->n_obj = 0;
    for (size_t i = 0; i < n_qstr; i++) {
        qstr_table[i] = static_cast<uint16_t>(load_qstr(ld));
        c->n_qstr = static_cast<uint16_t>(i + 1);
    }
    for (size_t i = 0; i < n_obj; i++) {
        obj_table[i] = load_obj(ld);
        c->n_obj = static_cast<uint16_t>(i + 1);
    }
}

struct close_node_t {
    nlr_jump_callback_node_t node;
    ol_reader_t *reader;
};

void close_reader(void *ctx) {
    ol_reader_t *r = static_cast<close_node_t *>(ctx)->reader;
    r->close(r->data);
}

}  // namespace

void ol_raw_code_load(ol_reader_t *reader, ol_compiled_module_t *cm) {
    close_node_t close = {{nullptr, nullptr}, reader};
    nlr_push_jump_callback(&close.node, close_reader);
    loader_t ld = {reader, &cm->context->constants};
    check_header(&ld);
    load_tables(&ld);
    cm->rc = load_raw_code(&ld);
    nlr_pop_jump_callback(true);
}

void ol_raw_code_load_file(qstr filename, ol_compiled_module_t *cm) {
    ol_reader_t reader;
    ol_reader_new_file(&reader, filename);
    ol_raw_code_load(&reader, cm);
}

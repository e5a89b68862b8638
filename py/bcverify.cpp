// The check of code bytes from a precompiled file: one walk over the prelude
// and the instructions with bounded decoders, marking where each instruction
// starts, then a second walk that checks every jump against those marks.
#include "py/bcverify.h"

#include <cstring>

#include "py/bc.h"

namespace {

constexpr size_t MAX_FRAME_SLOTS = 0xFFFF;  // frames count their slots in 16 bits

struct cursor_t {
    const byte *p;
    const byte *end;
};

// As the interpreter's decoder (the same wrap-around), but never past end.
bool read_uint(cursor_t *c, ol_uint_t *out) {
    ol_uint_t v = 0;
    byte b;
    do {
        if (c->p >= c->end) {
            return false;
        }
        b = *c->p++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    *out = v;
    return true;
}

bool read_index(cursor_t *c, size_t limit) {
    ol_uint_t v;
    return read_uint(c, &v) && v < limit;
}

// A field whose bytes carry bit 7 while more follow must end before end.
bool field_ends(const byte *p, const byte *end) {
    while (p < end) {
        if (!(*p++ & 0x80)) {
            return true;
        }
    }
    return false;
}

// Reads a jump operand; target is where it lands.
bool read_label(cursor_t *c, bool is_signed, const byte **target) {
    if (c->p >= c->end) {
        return false;
    }
    ol_int_t offset;
    byte b0 = *c->p;
    if ((b0 & 0x80) && c->p + 1 >= c->end) {
        return false;
    }
    if (is_signed) {
        offset = ol_decode_slabel(&c->p);
    } else {
        offset = static_cast<ol_int_t>(ol_decode_ulabel(&c->p));
    }
    *target = c->p + offset;
    return true;
}

bool is_terminator(byte op) {
    return op == OL_BC_JUMP || op == OL_BC_UNWIND_JUMP || op == OL_BC_RETURN_VALUE ||
           op == OL_BC_RAISE_LAST || op == OL_BC_RAISE_OBJ || op == OL_BC_RAISE_FROM;
}

struct walk_t {
    const byte *bytecode;
    const byte *end;
    const ol_bc_verify_limits_t *limits;
    bool is_generator;
    byte *starts;  // one bit per bytecode byte: an instruction starts here
};

bool marked(const walk_t *w, const byte *at) {
    if (at < w->bytecode || at >= w->end) {
        return false;
    }
    size_t i = static_cast<size_t>(at - w->bytecode);
    return (w->starts[i >> 3] >> (i & 7)) & 1;
}

// One instruction at c->p; with check_jumps its jump targets are tested
// against the marks, otherwise its start is marked.
bool step(walk_t *w, cursor_t *c, bool check_jumps) {
    const byte *start = c->p;
    byte op = *c->p++;
    const ol_bc_opcode_info_t *info = ol_bc_opcode_info(op);
    if (info->name == nullptr) {
        return false;
    }
    if (!check_jumps) {
        size_t i = static_cast<size_t>(start - w->bytecode);
        w->starts[i >> 3] |= static_cast<byte>(1 << (i & 7));
    }
    if ((op == OL_BC_YIELD_VALUE || op == OL_BC_YIELD_FROM) && !w->is_generator) {
        return false;
    }
    const byte *target = nullptr;
    ol_uint_t v;
    switch (info->format) {
        case OL_BC_FORMAT_NONE:
            break;
        case OL_BC_FORMAT_QSTR:
            if (!read_index(c, w->limits->n_qstr)) {
                return false;
            }
            break;
        case OL_BC_FORMAT_CONST:
            if (!read_index(c, w->limits->n_obj)) {
                return false;
            }
            break;
        case OL_BC_FORMAT_CHILD:
        case OL_BC_FORMAT_CHILD_BYTE:
            if (!read_index(c, w->limits->n_children)) {
                return false;
            }
            if (info->format == OL_BC_FORMAT_CHILD_BYTE) {
                if (c->p >= c->end) {
                    return false;
                }
                c->p++;
            }
            break;
        case OL_BC_FORMAT_SINT:
        case OL_BC_FORMAT_UINT:
            if (!read_uint(c, &v)) {
                return false;
            }
            break;
        case OL_BC_FORMAT_SLABEL:
        case OL_BC_FORMAT_ULABEL:
        case OL_BC_FORMAT_SLABEL_BYTE:
            if (!read_label(c, info->format != OL_BC_FORMAT_ULABEL, &target)) {
                return false;
            }
            if (info->format == OL_BC_FORMAT_SLABEL_BYTE) {
                if (c->p >= c->end) {
                    return false;
                }
                c->p++;
            }
            break;
    }
    if (check_jumps && target != nullptr && !marked(w, target)) {
        return false;
    }
    // The last instruction must not fall through past the end.
    return c->p < c->end || is_terminator(op);
}

}  // namespace

bool ol_bc_verify(const byte *code, size_t len, const ol_bc_verify_limits_t *limits) {
    const byte *end = code + len;
    // Signature.
    if (!field_ends(code, end)) {
        return false;
    }
    const byte *p = code;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&p, &sig);
    if (sig.n_state > MAX_FRAME_SLOTS || sig.n_exc_stack > MAX_FRAME_SLOTS) {
        return false;
    }
    // Size field, code info and cells.
    if (!field_ends(p, end)) {
        return false;
    }
    size_t n_info, n_cell;
    ol_bc_decode_size(&p, &n_info, &n_cell);
    if (n_info > static_cast<size_t>(end - p) || n_cell > static_cast<size_t>(end - p) - n_info) {
        return false;
    }
    cursor_t info = {p, p + n_info};
    if (!read_index(&info, limits->n_qstr)) {
        return false;
    }
    for (size_t i = 0; i < sig.n_pos_args + sig.n_kwonly_args; i++) {
        if (!read_index(&info, limits->n_qstr)) {
            return false;
        }
    }
    const byte *cells = p + n_info;
    for (size_t i = 0; i < n_cell; i++) {
        if (cells[i] >= sig.n_state) {
            return false;
        }
    }
    walk_t w = {cells + n_cell, end, limits, (sig.scope_flags & OL_SCOPE_FLAG_GENERATOR) != 0, nullptr};
    if (w.bytecode >= end) {
        return false;  // no instruction at all
    }
    size_t n_bytes = static_cast<size_t>(end - w.bytecode);
    w.starts = m_new<byte>(n_bytes / 8 + 1);
    std::memset(w.starts, 0, n_bytes / 8 + 1);
    bool ok = true;
    for (int pass = 0; pass < 2 && ok; pass++) {
        cursor_t c = {w.bytecode, end};
        while (ok && c.p < end) {
            ok = step(&w, &c, pass == 1);
        }
    }
    m_del(w.starts);
    return ok && ol_bc_verify_stack_kinds(w.bytecode, end, sig.n_state, sig.n_exc_stack);
}

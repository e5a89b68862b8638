// Readers and writers of the code format's operands, prelude and line table.
// The bit layouts here are shared with precompiled files, so both directions
// live side by side and the tests check them against each other.
#include "py/bc.h"

// Writes and skips the variable-length fields of compiled code, splits a prelude into its parts
// and maps a bytecode offset to a source line. Integers are stored highest group first, so their
// encoders collect groups in a local buffer and write them reversed; the signature and size fields
// are stored lowest bits first and need no buffer. Each encoder returns its length even when out
// is null, so a caller can measure before writing. No function here keeps state between calls.
size_t ol_encode_uint(byte *out, ol_uint_t val) {
    byte groups[OL_ENCODE_UINT_MAX_BYTES];
    size_t n = 0;
    do {
        groups[n++] = val & 0x7f;
        val >>= 7;
    } while (val != 0);
    if (out != nullptr) {
        for (size_t i = 0; i < n; i++) {
            out[i] = groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0);
        }
    }
    return n;
}


ol_uint_t ol_decode_uint_value(const byte *ptr) { return ol_decode_uint(&ptr); }

const byte *ol_decode_uint_skip(const byte *ptr) {
    while (*ptr++ & 0x80) {
    }
    return ptr;
}

size_t ol_encode_sint(byte *out, ol_int_t val) {
    byte groups[OL_ENCODE_SINT_MAX_BYTES];
    size_t n = 0;
    for (;;) {
        byte g = val & 0x7f;
        groups[n++] = g;
        val >>= 7;  // arithmetic: the sign stays
        // Stops once the remaining bits are pure sign and bit 6 of this group agrees, because the
        // decoder extends the sign from that bit. So -64 fits in the single byte 0x40, while 64
        // needs a leading zero group: 0x80 0x40.
        if ((val == 0 && !(g & 0x40)) || (val == -1 && (g & 0x40))) {
            break;
        }
    }
    if (out != nullptr) {
        for (size_t i = 0; i < n; i++) {
            out[i] = groups[n - 1 - i] | (i + 1 < n ? 0x80 : 0);
        }
    }
    return n;
}




// n_state must be at least 1, since 0 would wrap here. With n_state 20 and the other fields 0, S
// is 19: the first byte takes its low four bits, the second the 1 that is left, giving 0x98 0x10.
size_t ol_bc_encode_signature(byte *out, const ol_bc_signature_t *sig) {
    size_t S = sig->n_state - 1;
    size_t E = sig->n_exc_stack;
    size_t F = sig->scope_flags;
    size_t A = sig->n_pos_args;
    size_t K = sig->n_kwonly_args;
    size_t D = sig->n_def_pos_args;
    size_t n = 0;
    byte z = static_cast<byte>(((S & 0xf) << 3) | ((E & 1) << 2) | (A & 3));
    S >>= 4;
    E >>= 1;
    A >>= 2;
    // F, K and D have no bits in the first byte, so a nonzero one forces a second. Each byte is
    // held back a round because its bit 7 depends on what remains.
    while (S | E | F | A | K | D) {
        if (out != nullptr) {
            out[n] = z | 0x80;
        }
        n++;
        z = static_cast<byte>(((F & 1) << 6) | ((S & 3) << 4) | ((K & 1) << 3) | ((A & 1) << 2) |
                              ((E & 1) << 1) | (D & 1));
        S >>= 2;
        E >>= 1;
        F >>= 1;
        A >>= 1;
        K >>= 1;
        D >>= 1;
    }
    if (out != nullptr) {
        out[n] = z;
    }
    return n + 1;
}


// Each byte carries six bits of n_info but one of n_cell: 70 and 1 become 0x8D 0x02.
size_t ol_bc_encode_size(byte *out, size_t n_info, size_t n_cell) {
    size_t n = 0;
    for (;;) {
        byte z = static_cast<byte>(((n_info & 0x3f) << 1) | (n_cell & 1));
        n_info >>= 6;
        n_cell >>= 1;
        bool more = (n_info | n_cell) != 0;
        if (out != nullptr) {
            out[n] = z | (more ? 0x80 : 0);
        }
        n++;
        if (!more) {
            return n;
        }
    }
}


void ol_bc_decode_prelude(const byte *code, ol_bc_prelude_t *prelude) {
    const byte *ip = code;
    ol_bc_decode_signature(&ip, &prelude->sig);
    ol_bc_decode_size(&ip, &prelude->n_info, &prelude->n_cell);
    prelude->code_info = ip;
    const byte *p = ol_decode_uint_skip(ip);
    for (size_t i = 0; i < prelude->sig.n_pos_args + prelude->sig.n_kwonly_args; i++) {
        p = ol_decode_uint_skip(p);
    }
    prelude->line_info = p;
    // n_info counts from the end of the size field, so it spans the name indexes as well as the
    // line table.
    prelude->line_info_top = ip + prelude->n_info;
    prelude->cells = prelude->line_info_top;
    prelude->bytecode = prelude->cells + prelude->n_cell;
}

ol_uint_t ol_bc_prelude_name_index(const ol_bc_prelude_t *prelude) {
    return ol_decode_uint_value(prelude->code_info);
}

// i must be below the parameter count, or line-table bytes would be decoded as an index.
ol_uint_t ol_bc_prelude_arg_name_index(const ol_bc_prelude_t *prelude, size_t i) {
    const byte *p = ol_decode_uint_skip(prelude->code_info);
    while (i-- > 0) {
        p = ol_decode_uint_skip(p);
    }
    return ol_decode_uint_value(p);
}

size_t ol_bc_get_line(const byte *line_info, const byte *line_info_top, size_t bc_offset) {
    size_t line = 1;
    const byte *p = line_info;
    while (p < line_info_top) {
        size_t skip_bytes;
        size_t skip_lines;
        byte b0 = *p;
        if (!(b0 & 0x80)) {
            skip_bytes = b0 & 0x1f;
            skip_lines = (b0 >> 5) & 3;
            p += 1;
        } else {
            if (p + 1 >= line_info_top) {
                break;  // a truncated entry ends the table
            }
            skip_bytes = b0 & 0xf;
            skip_lines = (static_cast<size_t>(b0 & 0x70) << 4) | p[1];
            p += 2;
        }
        if (bc_offset < skip_bytes) {
            break;
        }
        bc_offset -= skip_bytes;
        line += skip_lines;
    }
    return line;
}

size_t ol_bc_opcode_size(const byte *ip) {
    const ol_bc_opcode_info_t *info = ol_bc_opcode_info(*ip);
    if (info->name == nullptr) {
        return 0;
    }
    const byte *p = ip + 1;
    switch (info->format) {
        case OL_BC_FORMAT_NONE:
            break;
        case OL_BC_FORMAT_QSTR:
        case OL_BC_FORMAT_SINT:
        case OL_BC_FORMAT_CONST:
        case OL_BC_FORMAT_UINT:
        case OL_BC_FORMAT_CHILD:
            p = ol_decode_uint_skip(p);
            break;
        case OL_BC_FORMAT_CHILD_BYTE:
            p = ol_decode_uint_skip(p) + 1;
            break;
        case OL_BC_FORMAT_SLABEL:
        case OL_BC_FORMAT_ULABEL:
            // A jump's second byte is eight plain bits, so its bit 7 must not be taken as a
            // continuation.
            p += (*p & 0x80) ? 2 : 1;
            break;
        case OL_BC_FORMAT_SLABEL_BYTE:
            p += ((*p & 0x80) ? 2 : 1) + 1;
            break;
    }
    return static_cast<size_t>(p - ip);
}

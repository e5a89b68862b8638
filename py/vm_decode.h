// The interpreter's readers of the code format: variable-length operands, jump
// operands, the bit-interleaved signature, the size field and the line table.
// All are inline because the dispatch loop decodes an operand per instruction.
// Oversized fields of hostile code saturate instead of shifting out of range.
#pragma once

#include "py/misc.h"

inline ol_uint_t ol_vm_decode_uint(const byte **ptr) {
    const byte *p = *ptr;
    ol_uint_t v = 0;
    byte b;
    do {
        b = *p++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    *ptr = p;
    return v;
}

inline ol_int_t ol_vm_decode_sint(const byte **ptr) {
    const byte *p = *ptr;
    // The first group's bit 6 is the sign.
    ol_uint_t v = (*p & 0x40) ? ~0u : 0u;
    byte b;
    do {
        b = *p++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    *ptr = p;
    return static_cast<ol_int_t>(v);
}

inline ol_int_t ol_vm_decode_slabel(const byte **ptr) {
    const byte *p = *ptr;
    ol_int_t v = p[0];
    if (v & 0x80) {
        v = ((p[1] << 7) | (v & 0x7f)) - 0x4000;
        *ptr = p + 2;
    } else {
        v -= 64;
        *ptr = p + 1;
    }
    return v;
}

inline ol_uint_t ol_vm_decode_ulabel(const byte **ptr) {
    const byte *p = *ptr;
    ol_uint_t v = p[0];
    if (v & 0x80) {
        v = (static_cast<ol_uint_t>(p[1]) << 7) | (v & 0x7f);
        *ptr = p + 2;
    } else {
        *ptr = p + 1;
    }
    return v;
}

// Signature fields as decoded: n_state is the slot count (stored minus one).
struct ol_vm_signature_t {
    size_t n_state;
    size_t n_exc_stack;
    uint8_t scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_def_pos_args;
};

// Each further byte adds one bit of F, K, A, E, D and two of S; after 14 bytes
// S would pass 32 bits, so later bytes are skipped.
inline void ol_vm_decode_signature(const byte **ptr, ol_vm_signature_t *sig) {
    const byte *p = *ptr;
    byte z = *p++;
    ol_uint_t s = (z >> 3) & 0xf, e = (z >> 2) & 1, a = z & 3, f = 0, k = 0, d = 0;
    for (unsigned n = 0; z & 0x80; n++) {
        z = *p++;
        if (n < 14) {
            f |= ((z >> 6) & 1u) << n;
            s |= ((z >> 4) & 3u) << (4 + 2 * n);
            k |= ((z >> 3) & 1u) << n;
            a |= ((z >> 2) & 1u) << (2 + n);
            e |= ((z >> 1) & 1u) << (1 + n);
            d |= (z & 1u) << n;
        }
    }
    *ptr = p;
    sig->n_state = s + 1;
    sig->n_exc_stack = e;
    sig->scope_flags = static_cast<uint8_t>(f);
    sig->n_pos_args = a;
    sig->n_kwonly_args = k;
    sig->n_def_pos_args = d;
}

// Skips the signature without keeping it (only the last byte has bit 7 clear).
inline const byte *ol_vm_skip_signature(const byte *p) {
    while (*p++ & 0x80) {
    }
    return p;
}

inline void ol_vm_decode_size(const byte **ptr, size_t *n_info, size_t *n_cell) {
    const byte *p = *ptr;
    size_t info = 0, cell = 0;
    byte z;
    unsigned n = 0;
    do {
        z = *p++;
        if (n < 5) {
            cell |= static_cast<size_t>(z & 1) << n;
            info |= static_cast<size_t>((z >> 1) & 0x3f) << (6 * n);
        }
        n++;
    } while (z & 0x80);
    *ptr = p;
    *n_info = info;
    *n_cell = cell;
}

inline const byte *ol_vm_skip_uint(const byte *p) {
    while (*p++ & 0x80) {
    }
    return p;
}

// Line of the instruction at bytecode offset bc_offset: the table runs from
// line_info to line_info_top and starts at offset 0, line 1.
inline size_t ol_vm_line_of(const byte *line_info, const byte *line_info_top, size_t bc_offset) {
    size_t line = 1;
    while (line_info < line_info_top) {
        size_t b, l;
        byte c = *line_info;
        if ((c & 0x80) == 0) {
            b = c & 0x1f;
            l = (c >> 5) & 3;
            line_info += 1;
        } else {
            if (line_info + 1 >= line_info_top) {
                break;
            }
            b = c & 0xf;
            l = (static_cast<size_t>(c & 0x70) << 4) | line_info[1];
            line_info += 2;
        }
        if (bc_offset < b) {
            break;
        }
        bc_offset -= b;
        line += l;
    }
    return line;
}

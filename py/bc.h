// Readers and writers of the code format: variable-length operands, jump
// operands, the bit-interleaved signature, the size field, the prelude as a
// whole and the line-number table. The emitter writes with these and the
// interpreter, the precompiled-file loader and the disassembler read with them.
#pragma once

#include "py/bc0.h"
#include "py/misc.h"
#include "py/qstr.h"

// Scope flags as they appear in the signature.
constexpr uint8_t OL_SCOPE_FLAG_GENERATOR = 0x01;
constexpr uint8_t OL_SCOPE_FLAG_VARKEYWORDS = 0x02;
constexpr uint8_t OL_SCOPE_FLAG_VARARGS = 0x04;
constexpr uint8_t OL_SCOPE_FLAG_DEFKWARGS = 0x08;
constexpr uint8_t OL_SCOPE_FLAG_ASYNC = 0x10;

// Longest encodings: a 32-bit uint takes 5 groups of 7 bits, a sint one more
// for the sign group.
constexpr size_t OL_ENCODE_UINT_MAX_BYTES = 5;
constexpr size_t OL_ENCODE_SINT_MAX_BYTES = 6;

// Unsigned: most significant 7-bit group first, bit 7 set on all but the last.
// A null out only counts.
size_t ol_encode_uint(byte *out, ol_uint_t val);
inline ol_uint_t ol_decode_uint(const byte **ptr) {
    ol_uint_t v = 0;
    byte b;
    do {
        b = *(*ptr)++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    return v;
}
ol_uint_t ol_decode_uint_value(const byte *ptr);
const byte *ol_decode_uint_skip(const byte *ptr);

// Signed: the fewest groups whose first group's bit 6 is the sign.
size_t ol_encode_sint(byte *out, ol_int_t val);
inline ol_int_t ol_decode_sint(const byte **ptr) {
    byte b = **ptr;
    ol_uint_t v = (b & 0x40) ? ~ol_uint_t{0} : 0;
    do {
        b = *(*ptr)++;
        v = (v << 7) | (b & 0x7f);
    } while (b & 0x80);
    return static_cast<ol_int_t>(v);
}

// Jump operands: the offset relative to the byte after the operand.
inline ol_int_t ol_decode_slabel(const byte **ptr) {
    ol_uint_t b0 = *(*ptr)++;
    if (!(b0 & 0x80)) {
        return static_cast<ol_int_t>(b0) - 0x40;
    }
    ol_uint_t b1 = *(*ptr)++;
    return static_cast<ol_int_t>((b1 << 7) | (b0 & 0x7f)) - 0x4000;
}

inline ol_uint_t ol_decode_ulabel(const byte **ptr) {
    ol_uint_t b0 = *(*ptr)++;
    if (!(b0 & 0x80)) {
        return b0;
    }
    ol_uint_t b1 = *(*ptr)++;
    return (b1 << 7) | (b0 & 0x7f);
}

// The signature fields, as stored (n_state is the slot count, stored minus one).
struct ol_bc_signature_t {
    size_t n_state;
    size_t n_exc_stack;
    uint8_t scope_flags;
    size_t n_pos_args;
    size_t n_kwonly_args;
    size_t n_def_pos_args;
};

size_t ol_bc_encode_signature(byte *out, const ol_bc_signature_t *sig);
inline void ol_bc_decode_signature(const byte **ptr, ol_bc_signature_t *sig) {
    byte z = *(*ptr)++;
    size_t S = (z >> 3) & 0xf;
    size_t E = (z >> 2) & 1;
    size_t F = 0;
    size_t A = z & 3;
    size_t K = 0;
    size_t D = 0;
    // The second byte, peeled off the loop: its shifts are constants. Methods
    // with three or more parameters and generators need it.
    if (z & 0x80) {
        z = *(*ptr)++;
        F = (z >> 6) & 1;
        S |= static_cast<size_t>((z >> 4) & 3) << 4;
        K = (z >> 3) & 1;
        A |= static_cast<size_t>((z >> 2) & 1) << 2;
        E |= static_cast<size_t>((z >> 1) & 1) << 1;
        D = z & 1;
    }
    // Bits beyond a word cannot be set in valid code and are dropped.
    for (unsigned n = 1; (z & 0x80) && n < 14; n++) {
        z = *(*ptr)++;
        F |= static_cast<size_t>((z >> 6) & 1) << n;
        S |= static_cast<size_t>((z >> 4) & 3) << (4 + 2 * n);
        K |= static_cast<size_t>((z >> 3) & 1) << n;
        A |= static_cast<size_t>((z >> 2) & 1) << (2 + n);
        E |= static_cast<size_t>((z >> 1) & 1) << (1 + n);
        D |= static_cast<size_t>(z & 1) << n;
    }
    while (z & 0x80) {
        z = *(*ptr)++;
    }
    sig->n_state = S + 1;
    sig->n_exc_stack = E;
    sig->scope_flags = static_cast<uint8_t>(F);
    sig->n_pos_args = A;
    sig->n_kwonly_args = K;
    sig->n_def_pos_args = D;
}

// The exception-stack entries of a signature, read in place when it is one or
// two bytes long (every frame but very large ones).
inline size_t ol_bc_signature_n_exc_stack(const byte *code) {
    byte z0 = code[0];
    if (!(z0 & 0x80)) {
        return (z0 >> 2) & 1;
    }
    byte z1 = code[1];
    if (!(z1 & 0x80)) {
        return ((z0 >> 2) & 1) | (((z1 >> 1) & 1) << 1);
    }
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&code, &sig);
    return sig.n_exc_stack;
}

// The size field: code-info bytes and cell count.
// Skips the signature without keeping it (only its last byte has bit 7 clear).
inline const byte *ol_bc_skip_signature(const byte *p) {
    while (*p++ & 0x80) {
    }
    return p;
}

size_t ol_bc_encode_size(byte *out, size_t n_info, size_t n_cell);
inline void ol_bc_decode_size(const byte **ptr, size_t *n_info, size_t *n_cell) {
    size_t I = 0;
    size_t C = 0;
    byte z;
    unsigned n = 0;
    do {
        z = *(*ptr)++;
        // Bits beyond a word cannot be set in valid code; a long run of
        // continuation bytes is simply read through.
        if (n < 32) {
            C |= static_cast<size_t>(z & 1) << n;
        }
        if (6 * n < 32) {
            I |= static_cast<size_t>((z >> 1) & 0x3f) << (6 * n);
        }
        n++;
    } while (z & 0x80);
    *n_info = I;
    *n_cell = C;
}

// Everything before the bytecode proper, located in one code array.
struct ol_bc_prelude_t {
    ol_bc_signature_t sig;
    size_t n_info;
    size_t n_cell;
    const byte *code_info;  // the name index, then one index per parameter
    const byte *line_info;  // start of the line-number table
    const byte *line_info_top;  // end of the code info
    const byte *cells;
    const byte *bytecode;
};

void ol_bc_decode_prelude(const byte *code, ol_bc_prelude_t *prelude);
// String-table index of the function's name and of parameter i.
ol_uint_t ol_bc_prelude_name_index(const ol_bc_prelude_t *prelude);
ol_uint_t ol_bc_prelude_arg_name_index(const ol_bc_prelude_t *prelude, size_t i);

// Line of the instruction at bytecode offset bc_offset (lines start at 1).
size_t ol_bc_get_line(const byte *line_info, const byte *line_info_top, size_t bc_offset);

// Bytes taken by the instruction at ip with its operands; 0 for a byte that is
// not an instruction.
size_t ol_bc_opcode_size(const byte *ip);

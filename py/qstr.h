// Interned strings: each distinct text is stored once and named by a small
// integer, the qstr. The pools form a chain, newest first: two constant pools
// generated at build time (static order, then sorted), then pools made at run
// time on the collected heap, which are forgotten when the heap is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

typedef size_t qstr;
typedef uint8_t qstr_hash_t;
typedef uint8_t qstr_len_t;

#include "genhdr/qstrdefs.generated.h"

// Longest text that can be interned: its length must fit a qstr_len_t.
constexpr size_t QSTR_MAX_LEN = 255;

// `prev` is untyped so that the constant pools, whose text arrays are sized, can
// link to each other in constant initialisers.
struct qstr_pool_t {
    const void *prev;
    size_t total_prev_len : 31;
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    const qstr_hash_t *hashes;
    const qstr_len_t *lengths;
    const char *qstrs[];
};

// The constant pools have the layout of qstr_pool_t with a sized text array, so
// that they can be constant-initialised in C++.
template <size_t N>
struct qstr_const_pool_t {
    const void *prev;
    size_t total_prev_len : 31;
    size_t is_sorted : 1;
    size_t alloc;
    size_t len;
    const qstr_hash_t *hashes;
    const qstr_len_t *lengths;
    const char *qstrs[N];
    const qstr_pool_t *as_pool() const { return reinterpret_cast<const qstr_pool_t *>(this); }
};

inline const qstr_pool_t *qstr_pool_prev(const qstr_pool_t *pool) {
    return static_cast<const qstr_pool_t *>(pool->prev);
}

extern const qstr_const_pool_t<OL_QSTRnumber_of_static> ol_qstr_const_pool_static;
extern const qstr_const_pool_t<OL_QSTRnumber_of - OL_QSTRnumber_of_static> ol_qstr_const_pool;

// The full-width hash of a text: h = 5, then h = h * 33 ^ c in 32 bits. Its low
// byte is the one-byte hash before the zero rule, so one pass over the text
// gives both the hash a string keeps and the one that places it in the index.
constexpr uint32_t qstr_compute_wide_hash(const uint8_t *data, size_t len) {
    uint32_t h = 5;
    const uint8_t *end = data + len;
    // Four bytes per round: the loop's own cost is then a fraction of the hash's.
    for (; end - data >= 4; data += 4) {
        h = (h * 33) ^ data[0];
        h = (h * 33) ^ data[1];
        h = (h * 33) ^ data[2];
        h = (h * 33) ^ data[3];
    }
    for (; data < end; data++) {
        h = (h * 33) ^ *data;
    }
    return h;
}

constexpr qstr_hash_t qstr_hash_from_wide(uint32_t wide) {
    qstr_hash_t h = static_cast<qstr_hash_t>(wide);
    return h == 0 ? 1 : h;
}

// The one-byte hash of a text; also the hash of str and bytes objects, so that a
// heap string and an interned string with equal text hash alike.
constexpr qstr_hash_t qstr_compute_hash(const uint8_t *data, size_t len) {
    return qstr_hash_from_wide(qstr_compute_wide_hash(data, len));
}

// Every constant text but the empty one by its mixed wide hash (generated with
// the pools): entries tag << 16 | number, 0 for an empty slot.
extern const uint32_t ol_qstr_const_index[size_t{1} << OL_QSTRconst_index_bits];

// A filter of the texts that may be interned (generated for the constant
// ones): two of its bits per text, placed by the text's length and its first,
// second and last bytes. A text with either bit clear is not interned.
constexpr size_t QSTR_FILTER_BITS = 8192;
extern const uint32_t ol_qstr_const_filter[QSTR_FILTER_BITS / 32];
struct qstr_filter_bits_t {
    uint32_t a, b;
};
constexpr qstr_filter_bits_t qstr_filter_bits(const uint8_t *data, size_t len) {
    uint32_t key = static_cast<uint32_t>(len & 0xff) | (uint32_t{data[0]} << 8) |
                   (uint32_t{len > 1 ? data[1] : uint8_t{0}} << 16) | (uint32_t{data[len - 1]} << 24);
    uint32_t m1 = key * 0x9e3779b1u;
    uint32_t m2 = m1 * 0x85ebca77u;
    return {m1 >> 19, m2 >> 19};
}

void qstr_init();
void qstr_reset();
qstr qstr_find_strn(const char *str, size_t len);
// The same, also giving the text's hash when it was computed (0 when the
// answer came without it), so that a new string need not hash again.
qstr qstr_find_strn_hashed(const char *str, size_t len, qstr_hash_t *hash);
qstr qstr_from_str(const char *str);
qstr qstr_from_strn(const char *str, size_t len);
qstr_hash_t qstr_hash(qstr q);
size_t qstr_len(qstr q);
const char *qstr_str(qstr q);
const uint8_t *qstr_data(qstr q, size_t *len);

// The number of each interned one-byte ASCII text met so far in this run, or
// 0: what s[i] and iterating over a text ask for most.
extern uint32_t qstr_ascii_chars[128];
inline qstr qstr_from_ascii_char(uint8_t c) {
    qstr q = qstr_ascii_chars[c];
    if (q == 0) {
        char text = static_cast<char>(c);
        q = qstr_from_strn(&text, 1);
    }
    return q;
}

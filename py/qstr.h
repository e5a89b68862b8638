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

// The one-byte hash of a text; also the hash of str and bytes objects, so that a
// heap string and an interned string with equal text hash alike.
constexpr qstr_hash_t qstr_compute_hash(const uint8_t *data, size_t len) {
    size_t h = 5;
    for (size_t i = 0; i < len; i++) {
        h = ((h * 33) ^ data[i]) & 0xff;
    }
    return h == 0 ? 1 : static_cast<qstr_hash_t>(h);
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

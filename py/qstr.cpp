// Interned strings: lookup through the chain of pools, newest first. The two
// constant pools come from the build's generator; run-time pools and the text
// chunks they point into live on the collected heap.
#include "py/qstr.h"

#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"
#include "py/state.h"

static inline const qstr_pool_t *find_pool(qstr q) {
    const qstr_pool_t *pool = OL_STATE_VM(last_pool);
    while (q < pool->total_prev_len) {
        pool = qstr_pool_prev(pool);
    }
    OL_ASSERT(q - pool->total_prev_len < pool->len);
    return pool;
}

namespace {

// Each constant pool's entries grouped by hash (in pool order within a hash),
// so that finding a text scans one bucket of about four entries instead of
// every entry of the static pool or ten comparisons of the sorted one. The
// texts of a pool are distinct, so the bucket's match is the one the pool's
// own search would find. Built once from the constant pools, together with
// the longest constant text.
constexpr size_t N_SORTED = OL_QSTRnumber_of - OL_QSTRnumber_of_static;
struct const_buckets_t {
    uint16_t static_start[257];
    uint16_t sorted_start[257];
    uint16_t static_order[OL_QSTRnumber_of_static];
    uint16_t sorted_order[N_SORTED];
    size_t longest_const;
    bool built;
};
const_buckets_t buckets;

void group_by_hash(const qstr_pool_t *pool, uint16_t *start, uint16_t *order) {
    uint16_t count[256] = {};
    for (size_t i = 0; i < pool->len; i++) {
        count[pool->hashes[i]]++;
    }
    uint16_t at = 0;
    for (size_t h = 0; h < 256; h++) {
        start[h] = at;
        at = static_cast<uint16_t>(at + count[h]);
        count[h] = start[h];
    }
    start[256] = at;
    for (size_t i = 0; i < pool->len; i++) {
        order[count[pool->hashes[i]]++] = static_cast<uint16_t>(i);
    }
}

void build_buckets() {
    group_by_hash(ol_qstr_const_pool_static.as_pool(), buckets.static_start, buckets.static_order);
    group_by_hash(ol_qstr_const_pool.as_pool(), buckets.sorted_start, buckets.sorted_order);
    size_t longest = 0;
    for (const qstr_pool_t *p = ol_qstr_const_pool.as_pool(); p != nullptr; p = qstr_pool_prev(p)) {
        for (size_t i = 0; i < p->len; i++) {
            longest = p->lengths[i] > longest ? p->lengths[i] : longest;
        }
    }
    buckets.longest_const = longest;
    buckets.built = true;
}

// The position of the text in a constant pool through its buckets, or -1.
long find_in_buckets(const qstr_pool_t *pool, const uint16_t *start, const uint16_t *order, qstr_hash_t h,
                     const char *str, size_t len) {
    for (size_t b = start[h]; b < start[h + 1]; b++) {
        size_t at = order[b];
        if (pool->lengths[at] == len && std::memcmp(pool->qstrs[at], str, len) == 0) {
            return static_cast<long>(at);
        }
    }
    return -1;
}

// The longest interned text of this run: longer texts are not interned.
size_t longest_interned;

}  // namespace

void qstr_init() {
    if (!buckets.built) {
        build_buckets();
    }
    longest_interned = buckets.longest_const;
    OL_STATE_VM(last_pool) = ol_qstr_const_pool.as_pool();
    OL_STATE_VM(qstr_last_chunk) = nullptr;
    OL_STATE_VM(qstr_last_alloc) = 0;
    OL_STATE_VM(qstr_last_used) = 0;
}

void qstr_reset() { qstr_init(); }

qstr qstr_find_strn(const char *str, size_t len) {
    qstr_hash_t hash;
    return qstr_find_strn_hashed(str, len, &hash);
}

qstr qstr_find_strn_hashed(const char *str, size_t len, qstr_hash_t *hash) {
    *hash = 0;
    if (len == 0) {
        return OL_QSTR_;
    }
    if (len > longest_interned) {
        return OL_QSTRnull;
    }
    qstr_hash_t h = qstr_compute_hash(reinterpret_cast<const byte *>(str), len);
    *hash = h;
    const qstr_pool_t *static_pool = ol_qstr_const_pool_static.as_pool();
    const qstr_pool_t *sorted_pool = ol_qstr_const_pool.as_pool();
    for (const qstr_pool_t *pool = OL_STATE_VM(last_pool); pool != nullptr; pool = qstr_pool_prev(pool)) {
        if (pool->len == 0) {
            continue;
        }
        if (pool == static_pool || pool == sorted_pool) {
            bool is_static = pool == static_pool;
            long at = find_in_buckets(pool, is_static ? buckets.static_start : buckets.sorted_start,
                                      is_static ? buckets.static_order : buckets.sorted_order, h, str, len);
            if (at >= 0) {
                return pool->total_prev_len + static_cast<size_t>(at);
            }
            continue;
        }
        // Run-time pools are in the order their texts came.
        for (size_t at = 0; at < pool->len; at++) {
            if (pool->hashes[at] == h && pool->lengths[at] == len &&
                std::memcmp(pool->qstrs[at], str, len) == 0) {
                return pool->total_prev_len + at;
            }
        }
    }
    return OL_QSTRnull;
}

qstr qstr_from_str(const char *str) { return qstr_from_strn(str, std::strlen(str)); }

// Chunks of text are at least this long, so that most names share one block.
constexpr size_t QSTR_BYTES_IN_CHUNK = 128;

// Finds room for n bytes of text in the current chunk, enlarging it in place or
// starting a new one.
static char *qstr_text_room(size_t n) {
    char *chunk = OL_STATE_VM(qstr_last_chunk);
    if (chunk != nullptr && OL_STATE_VM(qstr_last_used) + n > OL_STATE_VM(qstr_last_alloc)) {
        size_t grown = OL_STATE_VM(qstr_last_alloc) + n;
        if (m_realloc_maybe(chunk, grown, false) != nullptr) {
            OL_STATE_VM(qstr_last_alloc) = grown;
        } else {
            m_realloc_maybe(chunk, OL_STATE_VM(qstr_last_used), false);
            OL_STATE_VM(qstr_last_chunk) = chunk = nullptr;
        }
    }
    if (chunk == nullptr) {
        size_t al = n > QSTR_BYTES_IN_CHUNK ? n : QSTR_BYTES_IN_CHUNK;
        chunk = static_cast<char *>(m_malloc_maybe_without_collect(al));
        if (chunk == nullptr) {
            al = n;
            chunk = static_cast<char *>(m_malloc_maybe_without_collect(al));
            if (chunk == nullptr) {
                m_malloc_fail(n);
            }
        }
        OL_STATE_VM(qstr_last_chunk) = chunk;
        OL_STATE_VM(qstr_last_alloc) = al;
        OL_STATE_VM(qstr_last_used) = 0;
    }
    char *room = chunk + OL_STATE_VM(qstr_last_used);
    OL_STATE_VM(qstr_last_used) += n;
    return room;
}

// A run-time pool is one block: the header, the text pointers, then the hashes
// and lengths.
static qstr_pool_t *qstr_new_pool() {
    const qstr_pool_t *last = OL_STATE_VM(last_pool);
    size_t alloc = last->alloc * 2;
    size_t bytes = sizeof(qstr_pool_t) + alloc * (sizeof(const char *) + sizeof(qstr_hash_t) + sizeof(qstr_len_t));
    qstr_pool_t *pool = static_cast<qstr_pool_t *>(m_malloc_maybe(bytes));
    if (pool == nullptr) {
        OL_STATE_VM(qstr_last_chunk) = nullptr;
        m_malloc_fail(alloc);
    }
    pool->prev = last;
    pool->total_prev_len = last->total_prev_len + last->len;
    pool->is_sorted = 0;
    pool->alloc = alloc;
    pool->len = 0;
    byte *tail = reinterpret_cast<byte *>(&pool->qstrs[alloc]);
    pool->hashes = tail;
    pool->lengths = tail + alloc;
    OL_STATE_VM(last_pool) = pool;
    return pool;
}

qstr qstr_from_strn(const char *str, size_t len) {
    qstr q = qstr_find_strn(str, len);
    if (q != OL_QSTRnull) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        ol_raise_msg(&ol_type_RuntimeError, OL_ERROR_TEXT("name too long"));
    }
    char *text = qstr_text_room(len + 1);
    if (len > longest_interned) {
        longest_interned = len;
    }
    std::memcpy(text, str, len);
    text[len] = '\0';
    qstr_hash_t hash = qstr_compute_hash(reinterpret_cast<const byte *>(text), len);
    const qstr_pool_t *last = OL_STATE_VM(last_pool);
    qstr_pool_t *pool = last->len >= last->alloc ? qstr_new_pool() : const_cast<qstr_pool_t *>(last);
    size_t at = pool->len++;
    const_cast<qstr_hash_t *>(pool->hashes)[at] = hash;
    const_cast<qstr_len_t *>(pool->lengths)[at] = static_cast<qstr_len_t>(len);
    pool->qstrs[at] = text;
    return pool->total_prev_len + at;
}

qstr_hash_t qstr_hash(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->hashes[q - pool->total_prev_len];
}

size_t qstr_len(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->lengths[q - pool->total_prev_len];
}

const char *qstr_str(qstr q) {
    const qstr_pool_t *pool = find_pool(q);
    return pool->qstrs[q - pool->total_prev_len];
}

const byte *qstr_data(qstr q, size_t *len) {
    const qstr_pool_t *pool = find_pool(q);
    *len = pool->lengths[q - pool->total_prev_len];
    return reinterpret_cast<const byte *>(pool->qstrs[q - pool->total_prev_len]);
}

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

// The static pool is not sorted: its entries grouped by hash (in pool order
// within a hash) make its search one bucket instead of every entry. Built
// once from the constant pool, together with the longest constant text.
static_assert(OL_QSTRnumber_of_static <= 256, "bucket entries are bytes");
struct static_buckets_t {
    uint16_t start[257];
    uint8_t order[OL_QSTRnumber_of_static];
    size_t longest_const;
    bool built;
};
static_buckets_t buckets;

void build_buckets() {
    const qstr_pool_t *pool = ol_qstr_const_pool_static.as_pool();
    uint16_t count[256] = {};
    for (size_t i = 0; i < pool->len; i++) {
        count[pool->hashes[i]]++;
    }
    uint16_t at = 0;
    for (size_t h = 0; h < 256; h++) {
        buckets.start[h] = at;
        at = static_cast<uint16_t>(at + count[h]);
        count[h] = buckets.start[h];
    }
    buckets.start[256] = at;
    for (size_t i = 0; i < pool->len; i++) {
        buckets.order[count[pool->hashes[i]]++] = static_cast<uint8_t>(i);
    }
    size_t longest = 0;
    for (const qstr_pool_t *p = ol_qstr_const_pool.as_pool(); p != nullptr; p = qstr_pool_prev(p)) {
        for (size_t i = 0; i < p->len; i++) {
            longest = p->lengths[i] > longest ? p->lengths[i] : longest;
        }
    }
    buckets.longest_const = longest;
    buckets.built = true;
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

// Compares the text with a pool string over the text's length, stopping at a
// NUL, as the sorted pool's binary search requires.
static int compare_prefix(const char *text, size_t len, const char *pool_str) {
    for (size_t i = 0; i < len; i++) {
        byte a = static_cast<byte>(text[i]);
        byte b = static_cast<byte>(pool_str[i]);
        if (a != b) {
            return a < b ? -1 : 1;
        }
        if (a == 0) {
            break;
        }
    }
    return 0;
}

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
    for (const qstr_pool_t *pool = OL_STATE_VM(last_pool); pool != nullptr; pool = qstr_pool_prev(pool)) {
        if (pool->len == 0) {
            continue;
        }
        if (pool == static_pool) {
            for (size_t b = buckets.start[h]; b < buckets.start[h + 1]; b++) {
                size_t at = buckets.order[b];
                if (pool->lengths[at] == len && std::memcmp(pool->qstrs[at], str, len) == 0) {
                    return at;
                }
            }
            continue;
        }
        size_t low = 0;
        size_t high = pool->len - 1;
        if (pool->is_sorted) {
            while (high - low > 1) {
                size_t mid = (low + high) / 2;
                if (compare_prefix(str, len, pool->qstrs[mid]) > 0) {
                    low = mid;
                } else {
                    high = mid;
                }
            }
        }
        for (size_t at = low; at <= high; at++) {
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

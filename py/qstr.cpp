// Interned strings: lookup through the chain of pools, newest first. The two
// constant pools come from the build's generator; run-time pools and the text
// chunks they point into live on the collected heap.
#include "py/qstr.h"

#include <cstring>

#include "py/misc.h"
#include "py/runtime.h"
#include "py/state.h"

// The firmware's own names go straight to their constant pool; a run-time
// name walks back from the newest pool.
static inline const qstr_pool_t *find_pool(qstr q) {
    if (q < OL_QSTRnumber_of) {
        return q < OL_QSTRnumber_of_static ? ol_qstr_const_pool_static.as_pool() : ol_qstr_const_pool.as_pool();
    }
    const qstr_pool_t *pool = OL_STATE_VM(last_pool);
    while (q < pool->total_prev_len) {
        pool = qstr_pool_prev(pool);
    }
    OL_ASSERT(q - pool->total_prev_len < pool->len);
    return pool;
}

uint32_t qstr_ascii_chars[128];

namespace {

constexpr uint32_t MIX = 0x9e3779b1u;
constexpr uint32_t mixed(uint32_t wide) { return wide * MIX; }

// Byte-wise equality of short texts without a library call; the index has
// already matched 16 or 12 bits of their hashes, so most calls succeed.
inline bool same_text(const char *a, const char *b, size_t len) {
    if (len > 16) {
        return std::memcmp(a, b, len) == 0;
    }
    for (size_t i = 0; i < len; i++) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The constant pools through the generated index.
qstr find_const(uint32_t m, const char *str, size_t len) {
    constexpr uint32_t bits = OL_QSTRconst_index_bits;
    constexpr size_t mask = (size_t{1} << bits) - 1;
    size_t slot = m >> (32 - bits);
    uint32_t tag = m & 0xffff;
    for (;;) {
        uint32_t e = ol_qstr_const_index[slot];
        if (e == 0) {
            return OL_QSTRnull;
        }
        if ((e >> 16) == tag) {
            qstr q = e & 0xffff;
            const qstr_pool_t *pool = q < OL_QSTRnumber_of_static ? ol_qstr_const_pool_static.as_pool()
                                                                  : ol_qstr_const_pool.as_pool();
            size_t at = q - pool->total_prev_len;
            if (pool->lengths[at] == len && same_text(pool->qstrs[at], str, len)) {
                return q;
            }
        }
        slot = (slot + 1) & mask;
    }
}

// The index of the run-time pools: one leaf block on the collected heap, reached
// through the interpreter state. While it exists it holds every run-time
// string: entries (tag << 20) | (number - first run-time number + 1), linear
// probing, at most half the slots used. Without it (no run-time string yet, no
// heap for it, or more strings than an entry can number) the run-time pools
// are searched one by one.
struct rt_index_t {
    uint32_t bits;  // 1 << bits slots
    uint32_t used;
    uint32_t slots[];
};
constexpr uint32_t RT_NUMBER_BITS = 20;
constexpr uint32_t RT_NUMBER_MASK = (uint32_t{1} << RT_NUMBER_BITS) - 1;
constexpr uint32_t RT_MIN_BITS = 5;

rt_index_t *rt_index() { return static_cast<rt_index_t *>(OL_STATE_VM(qstr_index)); }

// Set when the index could not be built; cleared by the next new pool, which
// tries again.
bool rt_index_off;

bool rt_insert(rt_index_t *ix, qstr q, uint32_t m) {
    size_t size = size_t{1} << ix->bits;
    if (ix->used + 1 >= size) {
        return false;
    }
    size_t slot = m >> (32 - ix->bits);
    while (ix->slots[slot] != 0) {
        slot = (slot + 1) & (size - 1);
    }
    ix->slots[slot] = ((m & 0xfff) << RT_NUMBER_BITS) | static_cast<uint32_t>(q - OL_QSTRnumber_of + 1);
    ix->used++;
    return true;
}

qstr find_rt(const rt_index_t *ix, uint32_t m, const char *str, size_t len) {
    size_t mask = (size_t{1} << ix->bits) - 1;
    size_t slot = m >> (32 - ix->bits);
    uint32_t tag = m & 0xfff;
    for (;;) {
        uint32_t e = ix->slots[slot];
        if (e == 0) {
            return OL_QSTRnull;
        }
        if ((e >> RT_NUMBER_BITS) == tag) {
            qstr q = (e & RT_NUMBER_MASK) + OL_QSTRnumber_of - 1;
            const qstr_pool_t *pool = find_pool(q);
            size_t at = q - pool->total_prev_len;
            if (pool->lengths[at] == len && same_text(pool->qstrs[at], str, len)) {
                return q;
            }
        }
        slot = (slot + 1) & mask;
    }
}

// The run-time pools one by one, in the order their texts came.
qstr find_rt_linear(qstr_hash_t h, const char *str, size_t len) {
    const qstr_pool_t *first_const = ol_qstr_const_pool.as_pool();
    for (const qstr_pool_t *pool = OL_STATE_VM(last_pool); pool != first_const; pool = qstr_pool_prev(pool)) {
        for (size_t at = 0; at < pool->len; at++) {
            if (pool->hashes[at] == h && pool->lengths[at] == len &&
                std::memcmp(pool->qstrs[at], str, len) == 0) {
                return pool->total_prev_len + at;
            }
        }
    }
    return OL_QSTRnull;
}

void rt_index_drop() {
    rt_index_t *ix = rt_index();
    OL_STATE_VM(qstr_index) = nullptr;
    if (ix != nullptr) {
        m_free(ix);
    }
}

// A new index of every run-time string, with room to grow to twice their
// number; false if the heap has no block for it.
bool rt_index_rebuild() {
    const qstr_pool_t *last = OL_STATE_VM(last_pool);
    size_t n = last->total_prev_len + last->len - OL_QSTRnumber_of;
    uint32_t bits = RT_MIN_BITS;
    while ((size_t{1} << bits) < 4 * n) {
        bits++;
    }
    size_t bytes = sizeof(rt_index_t) + (size_t{1} << bits) * sizeof(uint32_t);
    // A leaf block: the collector need not read numbers.
    rt_index_t *fresh = static_cast<rt_index_t *>(m_malloc_maybe_without_collect(bytes));
    if (fresh == nullptr) {
        return false;
    }
    // The allocation may have collected, and a finaliser may have interned.
    std::memset(fresh, 0, bytes);
    fresh->bits = bits;
    const qstr_pool_t *first_const = ol_qstr_const_pool.as_pool();
    for (const qstr_pool_t *pool = OL_STATE_VM(last_pool); pool != first_const; pool = qstr_pool_prev(pool)) {
        for (size_t at = 0; at < pool->len; at++) {
            const byte *text = reinterpret_cast<const byte *>(pool->qstrs[at]);
            uint32_t m = mixed(qstr_compute_wide_hash(text, pool->lengths[at]));
            if (!rt_insert(fresh, pool->total_prev_len + at, m)) {
                m_free(fresh);
                return false;
            }
        }
    }
    rt_index_drop();
    OL_STATE_VM(qstr_index) = fresh;
    rt_index_off = false;
    return true;
}

// Adds a string just appended to the newest pool.
void rt_index_add(qstr q, uint32_t m) {
    if (rt_index_off) {
        return;
    }
    if (q - OL_QSTRnumber_of + 1 > RT_NUMBER_MASK) {
        rt_index_drop();
        rt_index_off = true;
        return;
    }
    rt_index_t *ix = rt_index();
    if (ix == nullptr || 2 * (ix->used + 1) > (size_t{1} << ix->bits)) {
        if (rt_index_rebuild()) {
            return;
        }
        ix = rt_index();
    }
    if (ix == nullptr || !rt_insert(ix, q, m)) {
        rt_index_drop();
        rt_index_off = true;
    }
}

// The longest interned text of this run: longer texts are not interned.
size_t longest_interned;
size_t longest_const;

// The filter's bits of the run-time strings; the constant ones are generated.
uint32_t rt_filter[QSTR_FILTER_BITS / 32];

inline bool filter_has(uint32_t bit) {
    uint32_t word = bit / 32, mask = uint32_t{1} << (bit % 32);
    return ((ol_qstr_const_filter[word] | rt_filter[word]) & mask) != 0;
}

void filter_add(const char *str, size_t len) {
    qstr_filter_bits_t f = qstr_filter_bits(reinterpret_cast<const byte *>(str), len);
    rt_filter[f.a / 32] |= uint32_t{1} << (f.a % 32);
    rt_filter[f.b / 32] |= uint32_t{1} << (f.b % 32);
}

// The search proper, for a text that passed the filter: hashes it into *wide.
__attribute__((noinline)) qstr lookup_hashed(const char *str, size_t len, uint32_t *wide) {
    uint32_t w = qstr_compute_wide_hash(reinterpret_cast<const byte *>(str), len);
    *wide = w;
    uint32_t m = mixed(w);
    qstr q = find_const(m, str, len);
    if (q == OL_QSTRnull && OL_STATE_VM(last_pool) != ol_qstr_const_pool.as_pool()) {
        const rt_index_t *ix = rt_index();
        q = ix != nullptr ? find_rt(ix, m, str, len) : find_rt_linear(qstr_hash_from_wide(w), str, len);
    }
    if (len == 1 && static_cast<byte>(str[0]) < 128) {
        qstr_ascii_chars[static_cast<byte>(str[0])] = static_cast<uint32_t>(q);
    }
    return q;
}

// The number of a text, or null. *hashed tells whether *wide got the text's
// wide hash: not when the answer came first (empty, too long, a known
// character, not in the filter), which is the common case of a new text.
inline qstr lookup(const char *str, size_t len, uint32_t *wide, bool *hashed) {
    *hashed = false;
    if (len == 0) {
        return OL_QSTR_;
    }
    if (len > longest_interned) {
        return OL_QSTRnull;
    }
    if (len == 1 && static_cast<byte>(str[0]) < 128 && qstr_ascii_chars[static_cast<byte>(str[0])] != 0) {
        return qstr_ascii_chars[static_cast<byte>(str[0])];
    }
    qstr_filter_bits_t f = qstr_filter_bits(reinterpret_cast<const byte *>(str), len);
    if (!filter_has(f.a) || !filter_has(f.b)) {
        return OL_QSTRnull;
    }
    *hashed = true;
    return lookup_hashed(str, len, wide);
}

}  // namespace

void qstr_init() {
    if (longest_const == 0) {
        for (const qstr_pool_t *p = ol_qstr_const_pool.as_pool(); p != nullptr; p = qstr_pool_prev(p)) {
            for (size_t i = 0; i < p->len; i++) {
                longest_const = p->lengths[i] > longest_const ? p->lengths[i] : longest_const;
            }
        }
    }
    longest_interned = longest_const;
    rt_index_off = false;
    std::memset(qstr_ascii_chars, 0, sizeof(qstr_ascii_chars));
    std::memset(rt_filter, 0, sizeof(rt_filter));
    OL_STATE_VM(last_pool) = ol_qstr_const_pool.as_pool();
    OL_STATE_VM(qstr_index) = nullptr;
    OL_STATE_VM(qstr_last_chunk) = nullptr;
    OL_STATE_VM(qstr_last_alloc) = 0;
    OL_STATE_VM(qstr_last_used) = 0;
}

void qstr_reset() { qstr_init(); }

qstr qstr_find_strn(const char *str, size_t len) {
    uint32_t wide;
    bool hashed;
    return lookup(str, len, &wide, &hashed);
}

qstr qstr_find_strn_hashed(const char *str, size_t len, qstr_hash_t *hash) {
    uint32_t wide = 0;
    bool hashed;
    qstr q = lookup(str, len, &wide, &hashed);
    *hash = hashed ? qstr_hash_from_wide(wide) : 0;
    return q;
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
    rt_index_off = false;
    return pool;
}

qstr qstr_from_strn(const char *str, size_t len) {
    uint32_t wide = 0;
    bool hashed;
    qstr q = lookup(str, len, &wide, &hashed);
    if (q != OL_QSTRnull) {
        return q;
    }
    if (len > QSTR_MAX_LEN) {
        ol_raise_msg(&ol_type_RuntimeError, OL_ERROR_TEXT("name too long"));
    }
    char *text = qstr_text_room(len + 1);
    std::memcpy(text, str, len);
    text[len] = '\0';
    if (!hashed) {
        wide = qstr_compute_wide_hash(reinterpret_cast<const byte *>(text), len);
    }
    const qstr_pool_t *last = OL_STATE_VM(last_pool);
    qstr_pool_t *pool = last->len >= last->alloc ? qstr_new_pool() : const_cast<qstr_pool_t *>(last);
    size_t at = pool->len++;
    const_cast<qstr_hash_t *>(pool->hashes)[at] = qstr_hash_from_wide(wide);
    const_cast<qstr_len_t *>(pool->lengths)[at] = static_cast<qstr_len_t>(len);
    pool->qstrs[at] = text;
    if (len > longest_interned) {
        longest_interned = len;
    }
    q = pool->total_prev_len + at;
    if (len == 1 && static_cast<byte>(text[0]) < 128) {
        qstr_ascii_chars[static_cast<byte>(text[0])] = static_cast<uint32_t>(q);
    }
    if (len != 0) {
        filter_add(text, len);
    }
    rt_index_add(q, mixed(wide));
    return q;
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

// Interned strings: the generated constant pools (static order, sorted pool,
// hashes and lengths), lookup versus interning, run-time pool and chunk growth,
// the length limit, and forgetting a run's strings on reset.
#include <cstring>
#include <string>

#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/test_support.h"

// The static indices are part of the precompiled-file format.
static_assert(OL_QSTRnull == 0 && OL_QSTR_ == 1);
static_assert(OL_QSTR___dir__ == 2 && OL_QSTR__0x0a_ == 3 && OL_QSTR__space_ == 4);
static_assert(OL_QSTR__lt_module_gt_ == 7 && OL_QSTR___class__ == 10);
static_assert(OL_QSTR_index == 92 && OL_QSTR_ostrel == 115 && OL_QSTR_utf_dash_8 == 161);
static_assert(OL_QSTR___xor__ == 216 && OL_QSTRnumber_of_static == 217);

template <size_t N>
consteval qstr_hash_t hash_of(const char (&text)[N]) {
    uint8_t bytes[N] = {};
    for (size_t i = 0; i < N; i++) {
        bytes[i] = static_cast<uint8_t>(text[i]);
    }
    return qstr_compute_hash(bytes, N - 1);
}
// h = 5, then h = (h * 33) ^ c in 8 bits; a final 0 becomes 1.
static_assert(hash_of("") == 5);
static_assert(hash_of("a") == 196);  // 5 * 33 = 165 = 0xa5; 0xa5 ^ 0x61 = 0xc4
static_assert(hash_of("index") == 123 && hash_of("json") == 253 && hash_of("__cause__") == 68);

class Qstr : public InterpreterTest {
   protected:
    static std::string text_of(qstr q) {
        size_t len;
        const byte *data = qstr_data(q, &len);
        return std::string(reinterpret_cast<const char *>(data), len);
    }
    static const qstr_pool_t *last_pool() { return OL_STATE_VM(last_pool); }
    // A name that no source uses, so interning it always adds it.
    static std::string fresh(int i) { return "zq_fresh_" + std::to_string(i); }
    static qstr intern(const std::string &s) { return qstr_from_strn(s.data(), s.size()); }
};

TEST_F(Qstr, StaticPoolStartsInTheFileFormatOrder) {
    const char *first[] = {"", "__dir__", "\n", " ", "*", "/", "<module>", "_", "__call__", "__class__"};
    for (size_t i = 0; i < OL_ARRAY_SIZE(first); i++) {
        EXPECT_EQ(text_of(i + 1), first[i]) << i + 1;
    }
    EXPECT_EQ(text_of(OL_QSTR_index), "index");
    EXPECT_EQ(text_of(OL_QSTR___xor__), "__xor__");
    EXPECT_EQ(qstr_hash(OL_QSTRnull), 0);
    EXPECT_EQ(qstr_len(OL_QSTRnull), 0u);
}

TEST_F(Qstr, HashExamplesFromTheTables) {
    EXPECT_EQ(qstr_hash(OL_QSTR_index), 123);
    EXPECT_EQ(qstr_hash(OL_QSTR_json), 253);
    EXPECT_EQ(qstr_hash(OL_QSTR___cause__), 68);
    EXPECT_EQ(qstr_hash(OL_QSTR_), 5);
}

// Every constant entry: the generated hash and length agree with the text, the
// second pool is strictly sorted byte-wise, and lookup finds each entry at its
// own index (which exercises the binary search at every position).
TEST_F(Qstr, EveryConstantEntryIsConsistentAndFound) {
    ASSERT_GT(OL_QSTRnumber_of, OL_QSTRnumber_of_static + 2);
    for (qstr q = 1; q < OL_QSTRnumber_of; q++) {
        size_t len;
        const byte *data = qstr_data(q, &len);
        ASSERT_EQ(qstr_hash(q), qstr_compute_hash(data, len)) << q;
        ASSERT_EQ(std::strlen(qstr_str(q)), len) << q;
        ASSERT_EQ(qstr_find_strn(reinterpret_cast<const char *>(data), len), q) << text_of(q);
        if (q > OL_QSTRnumber_of_static) {
            ASSERT_LT(text_of(q - 1), text_of(q)) << q;
        }
    }
}

TEST_F(Qstr, FindNeverInternsButFromDoes) {
    const qstr_pool_t *pool = last_pool();
    EXPECT_EQ(qstr_find_strn("", 0), OL_QSTR_);
    EXPECT_EQ(qstr_from_strn("", 0), OL_QSTR_);
    EXPECT_EQ(qstr_from_str("index"), static_cast<qstr>(OL_QSTR_index));
    EXPECT_EQ(qstr_from_str("json"), static_cast<qstr>(OL_QSTR_json));
    // Prefixes and extensions of constant names are different texts.
    EXPECT_EQ(qstr_find_strn("inde", 4), OL_QSTRnull);
    EXPECT_EQ(qstr_find_strn("indexx", 6), OL_QSTRnull);
    EXPECT_EQ(qstr_find_strn("zq_never", 8), OL_QSTRnull);
    EXPECT_EQ(last_pool(), pool) << "constant texts must not grow the table";

    qstr q = qstr_from_str("zq_never");
    EXPECT_EQ(q, static_cast<qstr>(OL_QSTRnumber_of));
    EXPECT_EQ(qstr_find_strn("zq_never", 8), q);
    EXPECT_EQ(qstr_from_str("zq_never"), q);
    EXPECT_EQ(last_pool()->len, 1u);
    EXPECT_EQ(qstr_hash(q), hash_of("zq_never"));
    EXPECT_STREQ(qstr_str(q), "zq_never");

    // Any byte may appear, including bytes that are not UTF-8.
    const char odd[] = {'\xff', '\x01', ' ', '\x80'};
    qstr o = qstr_from_strn(odd, sizeof(odd));
    EXPECT_EQ(qstr_find_strn(odd, sizeof(odd)), o);
    EXPECT_EQ(qstr_len(o), sizeof(odd));
}

TEST_F(Qstr, RunTimePoolsHold20Then40Then80) {
    // Index 0 of the test's names is the first run-time index.
    struct Case {
        int name;
        size_t alloc, first_index;
    };
    const Case cases[] = {
        {0, 20, OL_QSTRnumber_of},       {19, 20, OL_QSTRnumber_of},
        {20, 40, OL_QSTRnumber_of + 20}, {59, 40, OL_QSTRnumber_of + 20},
        {60, 80, OL_QSTRnumber_of + 60}, {139, 80, OL_QSTRnumber_of + 60},
        {140, 160, OL_QSTRnumber_of + 140},
    };
    int next = 0;
    for (const Case &c : cases) {
        while (next <= c.name) {
            ASSERT_EQ(intern(fresh(next)), OL_QSTRnumber_of + next);
            next++;
        }
        EXPECT_EQ(last_pool()->alloc, c.alloc) << c.name;
        EXPECT_EQ(last_pool()->total_prev_len, c.first_index) << c.name;
        EXPECT_FALSE(last_pool()->is_sorted);
    }
    // Lookups walk back through every pool.
    for (int i = 0; i < next; i++) {
        std::string s = fresh(i);
        ASSERT_EQ(qstr_find_strn(s.data(), s.size()), OL_QSTRnumber_of + i);
        ASSERT_EQ(text_of(OL_QSTRnumber_of + i), s);
    }
    EXPECT_EQ(qstr_find_strn("index", 5), static_cast<qstr>(OL_QSTR_index));
}

// The run-time pools are found through a hash index that grows with them: every
// name keeps its number across the growths, texts that differ slightly are
// not found, and the index outlives collections that reuse freed blocks.
TEST_F(Qstr, RunTimeIndexFindsEveryNameAcrossGrowthAndCollections) {
    constexpr int N = 600;
    for (int i = 0; i < N; i++) {
        ASSERT_EQ(intern(fresh(i)), OL_QSTRnumber_of + i);
        // The newest, one from an earlier growth and a near miss.
        std::string s = fresh(i), old = fresh(i / 3), miss = fresh(i) + "x";
        ASSERT_EQ(qstr_find_strn(s.data(), s.size()), OL_QSTRnumber_of + i);
        ASSERT_EQ(qstr_find_strn(old.data(), old.size()), OL_QSTRnumber_of + i / 3);
        ASSERT_EQ(qstr_find_strn(miss.data(), miss.size()), OL_QSTRnull);
    }
    EXPECT_NE(OL_STATE_VM(qstr_index), nullptr);
    // Garbage churn after a collection: a freed index block would be reused.
    gc_collect();
    for (int round = 0; round < 200; round++) {
        std::memset(m_malloc(64), 0x5a, 64);
    }
    for (int i = 0; i < N; i++) {
        std::string s = fresh(i);
        ASSERT_EQ(qstr_find_strn(s.data(), s.size()), OL_QSTRnumber_of + i) << s;
        ASSERT_EQ(intern(s), OL_QSTRnumber_of + i) << s;
    }
    // One- and two-byte texts, the shortest hashes, and constant names.
    qstr a = intern("\x01");
    qstr b = intern("\x01\x01");
    EXPECT_NE(a, b);
    EXPECT_EQ(qstr_find_strn("\x01", 1), a);
    EXPECT_EQ(qstr_find_strn("\x01\x01", 2), b);
    EXPECT_EQ(qstr_find_strn("\x01\x01\x01", 3), OL_QSTRnull);
    EXPECT_EQ(qstr_find_strn("index", 5), static_cast<qstr>(OL_QSTR_index));
}

#if VELMORA_GC_FAULT_INJECTION
// Without heap for the index the pools are searched one by one; the next
// pool tries again and indexes every name made meanwhile.
TEST_F(Qstr, RunTimeIndexMissingOrRebuiltGivesTheSameAnswers) {
    // The first name takes a text chunk and a pool; the index block fails.
    gc_fail_alloc_after(2);
    ASSERT_EQ(intern(fresh(0)), static_cast<qstr>(OL_QSTRnumber_of));
    EXPECT_EQ(OL_STATE_VM(qstr_index), nullptr);
    for (int i = 1; i < 20; i++) {
        ASSERT_EQ(intern(fresh(i)), OL_QSTRnumber_of + i);
    }
    EXPECT_EQ(OL_STATE_VM(qstr_index), nullptr);
    for (int i = 0; i < 20; i++) {
        std::string s = fresh(i);
        ASSERT_EQ(qstr_find_strn(s.data(), s.size()), OL_QSTRnumber_of + i);
    }
    EXPECT_EQ(qstr_find_strn("zq_fresh_20", 11), OL_QSTRnull);
    // Name 20 starts the second pool.
    ASSERT_EQ(intern(fresh(20)), OL_QSTRnumber_of + 20);
    EXPECT_NE(OL_STATE_VM(qstr_index), nullptr);
    for (int i = 0; i <= 20; i++) {
        std::string s = fresh(i);
        ASSERT_EQ(qstr_find_strn(s.data(), s.size()), OL_QSTRnumber_of + i);
    }
    EXPECT_EQ(qstr_find_strn("zq_fresh_21", 11), OL_QSTRnull);
}
#endif

TEST_F(Qstr, TextsShareChunksOfAtLeast128Bytes) {
    qstr a = intern("zq_a");
    char *chunk = OL_STATE_VM(qstr_last_chunk);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(OL_STATE_VM(qstr_last_alloc), 128u);
    EXPECT_EQ(OL_STATE_VM(qstr_last_used), 5u);
    EXPECT_EQ(qstr_str(a), chunk);
    qstr b = intern("zq_bb");
    EXPECT_EQ(qstr_str(b), chunk + 5);
    EXPECT_EQ(OL_STATE_VM(qstr_last_used), 11u);

    // Fill the chunk to its last byte: 11 + 116 + 1 = 128.
    qstr fill = intern(std::string(116, 'f'));
    EXPECT_EQ(qstr_str(fill), chunk + 11);
    EXPECT_EQ(OL_STATE_VM(qstr_last_used), 128u);
    EXPECT_EQ(OL_STATE_VM(qstr_last_chunk), chunk);

    // The next text grows the chunk in place when the heap can, else it starts
    // a new chunk; either way the earlier texts stay where they were.
    qstr c = intern("zq_ccc");
    if (OL_STATE_VM(qstr_last_chunk) == chunk) {
        EXPECT_EQ(OL_STATE_VM(qstr_last_alloc), 135u);
        EXPECT_EQ(OL_STATE_VM(qstr_last_used), 135u);
        EXPECT_EQ(qstr_str(c), chunk + 128);
    } else {
        EXPECT_EQ(OL_STATE_VM(qstr_last_alloc), 128u);
        EXPECT_EQ(OL_STATE_VM(qstr_last_used), 7u);
        EXPECT_EQ(qstr_str(c), OL_STATE_VM(qstr_last_chunk));
    }
    EXPECT_STREQ(qstr_str(a), "zq_a");
    EXPECT_STREQ(qstr_str(b), "zq_bb");
    EXPECT_EQ(text_of(fill), std::string(116, 'f'));
    EXPECT_STREQ(qstr_str(c), "zq_ccc");
}

TEST_F(Qstr, ALongTextGetsAChunkOfItsOwnSize) {
    std::string big(200, 'b');
    qstr q = intern(big);
    EXPECT_EQ(OL_STATE_VM(qstr_last_alloc), 201u);
    EXPECT_EQ(OL_STATE_VM(qstr_last_used), 201u);
    EXPECT_EQ(text_of(q), big);
}

TEST_F(Qstr, NamesOfMoreThan255BytesAreRefused) {
    std::string longest(255, 'x');
    qstr q = intern(longest);
    EXPECT_EQ(qstr_len(q), 255u);
    EXPECT_EQ(text_of(q), longest);

    size_t len_before = last_pool()->len;
    std::string too_long(256, 'y');
    ol_obj_t exc = raised_by([&] { intern(too_long); });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_EQ(ol_obj_get_type(exc), &ol_type_RuntimeError);
    EXPECT_EQ(str_of(exc), "name too long");
    EXPECT_EQ(last_pool()->len, len_before);
    EXPECT_EQ(qstr_find_strn(too_long.data(), too_long.size()), OL_QSTRnull);
}

TEST_F(Qstr, ResetForgetsTheRunsStrings) {
    for (int i = 0; i < 30; i++) {
        intern(fresh(i));
    }
    ASSERT_NE(qstr_find_strn("zq_fresh_3", 10), OL_QSTRnull);
    qstr_reset();
    EXPECT_EQ(last_pool(), ol_qstr_const_pool.as_pool());
    EXPECT_EQ(OL_STATE_VM(qstr_last_chunk), nullptr);
    EXPECT_EQ(OL_STATE_VM(qstr_index), nullptr);
    EXPECT_EQ(qstr_find_strn("zq_fresh_3", 10), OL_QSTRnull);
    EXPECT_EQ(qstr_find_strn("index", 5), static_cast<qstr>(OL_QSTR_index));
    // Numbering starts again after the constant pools.
    EXPECT_EQ(intern(fresh(7)), static_cast<qstr>(OL_QSTRnumber_of));
}

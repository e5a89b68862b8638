// Small helpers shared by the whole core: scalar types, assertions and the
// compressed-message handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/olconfig.h"

static_assert(sizeof(void *) == 4, "the firmware's words and records are 32-bit");

typedef int32_t ol_int_t;
typedef uint32_t ol_uint_t;
typedef float ol_float_t;
typedef uint8_t byte;

[[noreturn]] void ol_assert_fail(const char *expr, const char *file, int line);

#if VELMORA_DEBUG_ASSERT
#define OL_ASSERT(e) ((e) ? (void)0 : ol_assert_fail(#e, __FILE__, __LINE__))
#else
// Unevaluated, but the names in it still count as used: a build without the
// checks has no unused-variable warnings from them.
#define OL_ASSERT(e) ((void)sizeof((e) ? 1 : 0))
#endif

// A user-visible message text as stored in flash: compressed at build time
// (its first byte is the expanded length). OL_ERROR_TEXT("text") looks the
// text up among the messages the build collected from the sources and becomes
// a pointer to its compressed form; a text the build did not collect does not
// compile. ol_rom_error_text_expand gives the text back, and %S prints it.
struct ol_rom_error_text_s {
    uint8_t byte;
};
typedef const ol_rom_error_text_s *ol_rom_error_text_t;
size_t ol_rom_error_text_len(ol_rom_error_text_t msg);
void ol_rom_error_text_expand(ol_rom_error_text_t msg, char *out);

#include "genhdr/compressed_messages.generated.h"

extern const ol_rom_error_text_s ol_compressed_message_pool[ol_compressed_messages::pool_size];

// Not constexpr: reaching it while compiling reports a message the build's
// collector did not see (a text built by a macro, say).
void ol_error_text_not_collected_by_the_build();

consteval int ol_error_text_compare(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(static_cast<unsigned char>(*a)) - static_cast<int>(static_cast<unsigned char>(*b));
}

consteval unsigned ol_error_text_offset(const char *text) {
    unsigned lo = 0, hi = ol_compressed_messages::count;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        int c = ol_error_text_compare(text, ol_compressed_messages::texts[mid]);
        if (c == 0) {
            return ol_compressed_messages::offsets[mid];
        }
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    ol_error_text_not_collected_by_the_build();
    return 0;
}

#define OL_ERROR_TEXT(s) (&ol_compressed_message_pool[ol_error_text_offset(s)])

template <typename T, size_t N>
constexpr size_t OL_ARRAY_SIZE(const T (&)[N]) { return N; }

// UTF-8 helpers used by the printers and the buffer.
inline bool utf8_is_nonascii(byte c) { return c >= 0x80; }
inline bool utf8_is_continuation(byte c) { return (c & 0xc0) == 0x80; }

// Allocation on the collected heap (raising forms raise MemoryError; a zero size
// gives null). Blocks are zero-filled.
void *m_malloc(size_t num_bytes);
void *m_malloc0(size_t num_bytes);
void *m_malloc_maybe(size_t num_bytes);
void *m_malloc_without_collect(size_t num_bytes);
void *m_malloc_maybe_without_collect(size_t num_bytes);
void *m_malloc_helper(size_t num_bytes, uint8_t flags);
void *m_realloc(void *ptr, size_t new_num_bytes);
void *m_realloc_maybe(void *ptr, size_t new_num_bytes, bool allow_move);
void m_free(void *ptr);
[[noreturn]] void m_malloc_fail(size_t num_bytes);

// Flags of m_malloc_helper.
constexpr uint8_t OL_MALLOC_RAISE = 2;
constexpr uint8_t OL_MALLOC_SCAN = 4;
constexpr uint8_t OL_MALLOC_FINALISER = 8;

template <typename T>
inline T *m_new(size_t n) { return static_cast<T *>(m_malloc(sizeof(T) * n)); }
template <typename T>
inline T *m_new_maybe(size_t n) { return static_cast<T *>(m_malloc_maybe(sizeof(T) * n)); }
template <typename T>
inline T *m_renew(T *ptr, size_t n) { return static_cast<T *>(m_realloc(ptr, sizeof(T) * n)); }
template <typename T>
inline void m_del(T *ptr) { m_free(ptr); }

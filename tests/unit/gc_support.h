// Helpers of the heap tests: pointers kept where the collector cannot see
// them, a collection that starts from a cleaned stack, and a fixture whose
// port heap is small enough to run out.
#pragma once

#include <cstdint>

#include "tests/unit/test_support.h"

// A pointer as a word that addresses nothing, so holding it retains nothing.
constexpr uintptr_t HIDE_MASK = 0xa5a5a5a5u;
inline uintptr_t hide(const void *p) { return reinterpret_cast<uintptr_t>(p) ^ HIDE_MASK; }
template <typename T = void>
inline T *unhide(uintptr_t h) { return reinterpret_cast<T *>(h ^ HIDE_MASK); }

// Overwrites the dead stack below the caller, so that stale copies of
// pointers left by finished calls do not keep their blocks alive. Not
// instrumented, so that no sanitizer redzone is left unwritten in the frame.
__attribute__((noinline, no_sanitize("address"))) inline void scrub_stack() {
    volatile char area[16 * 1024];
    for (size_t i = 0; i < sizeof(area); i++) {
        area[i] = 0;
    }
}

inline void collect() {
    scrub_stack();
    gc_collect();
}

// Whether ptr heads a live allocation.
inline bool is_live(const void *ptr) { return gc_nbytes(ptr) != 0; }
// The same for a hidden pointer, which is revealed only inside this call so
// that no register of the caller is left holding it.
__attribute__((noinline)) inline bool is_live_hidden(uintptr_t h) { return is_live(unhide(h)); }

// The port heap limited to `port_heap_size_` bytes for the test.
class LimitedPortHeapTest : public InterpreterTest {
   protected:
    void SetUp() override {
        ASSERT_TRUE(port_heap_set_size(port_heap_size_));
        InterpreterTest::SetUp();
    }
    void TearDown() override {
        InterpreterTest::TearDown();
        EXPECT_TRUE(port_heap_set_size(0));
    }
    size_t port_heap_size_ = 48 * 1024;
};

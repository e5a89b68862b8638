// Helpers of the unit tests: an interpreter state for each test, printing into
// a std::string, and running code under a handler to see what it raises.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>

#include "ports/zephyr-vl/supervisor/port_heap.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/qstr.h"
#include "py/stackctrl.h"
#include "py/state.h"

inline void string_print_strn(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

struct string_sink_t {
    std::string text;
    ol_print_t print{&text, string_print_strn};
};

// The highest address of the calling thread's stack: the collector scans up
// to it, so every frame of the test runner is covered.
inline void *test_stack_top() {
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &addr, &size);
        pthread_attr_destroy(&attr);
    }
    return static_cast<char *>(addr) + size;
}

// Sets up a run as the supervisor does: the Python stack and the first heap
// area taken from the port heap, the machine-stack bounds, interned strings.
// Tears it down after and checks that the port heap got everything back.
class InterpreterTest : public ::testing::Test {
   protected:
    void SetUp() override {
        port_heap_init();
        port_blocks_before_ = port_heap_get_block_count();
        ol_stack_set_top(test_stack_top());
        ol_stack_set_limit(1024 * 1024);
        pystack_ = port_malloc(pystack_size_, false);
        ASSERT_NE(pystack_, nullptr);
        ol_pystack_init(pystack_, static_cast<char *>(pystack_) + pystack_size_);
        heap_ = static_cast<char *>(port_malloc(heap_size_, false));
        ASSERT_NE(heap_, nullptr);
        gc_init(heap_, heap_ + heap_size_);
        // A fresh interpreter starts with empty roots; words left by an
        // earlier test would point into this heap and keep blocks alive.
        std::memset(ol_state_root_start(), 0,
                    reinterpret_cast<char *>(ol_state_root_end()) - reinterpret_cast<char *>(ol_state_root_start()));
        qstr_init();
    }
    void TearDown() override {
        gc_deinit();
        port_free(heap_);
        port_free(pystack_);
        ol_pystack_init(nullptr, nullptr);
        EXPECT_EQ(port_heap_get_block_count(), port_blocks_before_);
    }
    size_t heap_size_ = 64 * 1024;
    size_t pystack_size_ = 2048;
    char *heap_ = nullptr;
    void *pystack_ = nullptr;
    size_t port_blocks_before_ = 0;
};

// Runs fn under a handler; returns the exception it raised, or null. fn must
// not hold objects with destructors across a raise.
template <typename F>
ol_obj_t raised_by(F fn) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        fn();
        nlr_pop();
        return OL_OBJ_NULL;
    }
    return nlr.ret_val;
}

// The str() of an object, or of an exception's message.
inline std::string str_of(ol_obj_t o, ol_print_kind_t kind = PRINT_STR) {
    string_sink_t sink;
    ol_obj_print_helper(&sink.print, o, kind);
    return sink.text;
}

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
#include "supervisor/shared/vm_lifecycle.h"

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

// Sets up a run with the supervisor's lifecycle (memory and interned strings;
// the tests that need module state call ol_init themselves). Tears it down
// after and checks that the port heap got everything back.
class InterpreterTest : public ::testing::Test {
   protected:
    void SetUp() override {
        port_heap_init();
        port_blocks_before_ = port_heap_get_block_count();
        supervisor_vm_config_t config;
        config.pystack_size = pystack_size_;
        config.heap_start_size = heap_size_;
        config.stack_top = test_stack_top();
        config.stack_limit = 1024 * 1024;
        config.init_interpreter = false;
        ASSERT_TRUE(supervisor_vm_start(&vm_, &config));
        heap_ = static_cast<char *>(vm_.heap);
        pystack_ = vm_.pystack;
    }
    void TearDown() override {
        supervisor_vm_stop(&vm_);
        EXPECT_EQ(port_heap_get_block_count(), port_blocks_before_);
    }
    supervisor_vm_t vm_;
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

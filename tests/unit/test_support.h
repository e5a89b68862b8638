// Helpers of the unit tests: an interpreter state for each test, printing into
// a std::string, and running code under a handler to see what it raises.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/obj.h"
#include "py/print.h"
#include "py/qstr.h"

inline void string_print_strn(void *data, const char *str, size_t len) {
    static_cast<std::string *>(data)->append(str, len);
}

struct string_sink_t {
    std::string text;
    ol_print_t print{&text, string_print_strn};
};

// Sets up interned strings and a heap for each test and tears them down after.
class InterpreterTest : public ::testing::Test {
   protected:
    void SetUp() override {
        heap_ = new char[heap_size_];
        gc_init(heap_, heap_ + heap_size_);
        qstr_init();
    }
    void TearDown() override {
        gc_deinit();
        delete[] heap_;
    }
    size_t heap_size_ = 64 * 1024;
    char *heap_ = nullptr;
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

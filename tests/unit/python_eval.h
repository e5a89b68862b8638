// Running Python text inside a unit test's interpreter: a statement block
// that must not raise, and an expression whose repr (or "Type: message" of
// what it raised) comes back as a string. For native objects that scripts
// cannot make yet, such as a test's own stream or buffer.
#pragma once

#include <string>

#include "py/import.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

class PythonEvalTest : public InterpreterTest {
   protected:
    void SetUp() override {
        heap_size_ = 256 * 1024;
        InterpreterTest::SetUp();
        ol_init_reserved_exceptions();
        ol_init();
    }

    ol_obj_t exec(const std::string &src, ol_parse_input_kind_t kind) {
        ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        return ol_parse_compile_execute(lex, kind, ol_globals_get(), ol_globals_get());
    }

    void run(const std::string &src) {
        ol_obj_t exc = raised_by([&] { exec(src, OL_PARSE_FILE_INPUT); });
        if (exc != OL_OBJ_NULL) {
            ADD_FAILURE() << src << " raised " << ol_obj_get_type_str(exc) << ": " << str_of(exc);
        }
    }

    std::string eval(const std::string &expr) {
        std::string result;
        ol_obj_t exc = raised_by([&] { result = str_of(exec(expr, OL_PARSE_EVAL_INPUT), PRINT_REPR); });
        if (exc != OL_OBJ_NULL) {
            return std::string(ol_obj_get_type_str(exc)) + ": " + str_of(exc);
        }
        return result;
    }

    void set_global(const char *name, ol_obj_t value) { ol_store_global(qstr_from_str(name), value); }
};

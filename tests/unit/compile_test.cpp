// Source to bytecode: the opcode sequences of small programs, worked out from
// the code format by hand, the slot numbering of parameters and cells, and
// the compile errors with their messages and lines.
#include <cstring>
#include <vector>

#include "py/bc.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

class CompileTest : public InterpreterTest {};

namespace {

ol_compiled_module_t compile_src(const char *src) {
    ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR_main, src, std::strlen(src), 0);
    ol_parse_tree_t tree = ol_parse(lex, OL_PARSE_FILE_INPUT);
    return ol_compile_to_raw_code(&tree, OL_QSTR_main, false);
}

std::vector<byte> bytecode_of(const ol_raw_code_t *rc) {
    ol_bc_prelude_t p;
    ol_bc_decode_prelude(rc->fun_data, &p);
    return std::vector<byte>(p.bytecode, rc->fun_data + rc->fun_data_len);
}

std::vector<byte> B(std::initializer_list<int> b) { return std::vector<byte>(b.begin(), b.end()); }

bool contains(const std::vector<byte> &code, byte op) {
    for (size_t i = 0; i < code.size();) {
        if (code[i] == op) {
            return true;
        }
        size_t n = ol_bc_opcode_size(&code[i]);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return false;
}

}  // namespace

TEST_F(CompileTest, PrintOfFoldedSum) {
    ol_compiled_module_t m = compile_src("print(1+1)\n");
    // LOAD_NAME print, 2, CALL_FUNCTION 1, POP_TOP, None, RETURN. The string
    // table holds the file (#0), then print, entered by the scope pass (#1),
    // then the body's name, entered when the prelude is first written (#2).
    EXPECT_EQ(bytecode_of(m.rc), B({0x11, 0x01, 0x82, 0x34, 0x01, 0x59, 0x51, 0x63}));
    ASSERT_EQ(m.context->constants.n_qstr, 3u);
    EXPECT_EQ(m.context->constants.qstr_table[0], OL_QSTR_main);
    EXPECT_EQ(m.context->constants.qstr_table[1], OL_QSTR_print);
    EXPECT_EQ(m.context->constants.qstr_table[2], OL_QSTR__lt_module_gt_);
}

TEST_F(CompileTest, ParameterSlots) {
    ol_compiled_module_t m = compile_src("def f(a, *args, b, **kw):\n    return a, b, args, kw\n");
    ASSERT_EQ(m.rc->n_children, 1u);
    const ol_raw_code_t *f = m.rc->children[0];
    ol_bc_prelude_t p;
    ol_bc_decode_prelude(f->fun_data, &p);
    EXPECT_EQ(p.sig.n_pos_args, 1u);
    EXPECT_EQ(p.sig.n_kwonly_args, 1u);
    EXPECT_EQ(p.sig.scope_flags, OL_SCOPE_FLAG_VARARGS | OL_SCOPE_FLAG_VARKEYWORDS);
    // a 0, b 1, args 2, kw 3.
    EXPECT_EQ(bytecode_of(f), B({0xb0, 0xb1, 0xb2, 0xb3, 0x2a, 0x04, 0x63}));
}

TEST_F(CompileTest, ClosureOverOneCell) {
    ol_compiled_module_t m = compile_src("def f():\n    x = 1\n    def g():\n        return x\n    return g\n");
    const ol_raw_code_t *f = m.rc->children[0];
    // g is local 0, the cell x comes after it: store into the cell, load the
    // cell itself, MAKE_CLOSURE child 0 over 1 cell.
    EXPECT_EQ(bytecode_of(f), B({0x81, 0x27, 0x01, 0xb1, 0x20, 0x00, 0x01, 0xc0, 0xb0, 0x63}));
    ol_bc_prelude_t p;
    ol_bc_decode_prelude(f->fun_data, &p);
    ASSERT_EQ(p.n_cell, 1u);
    EXPECT_EQ(p.cells[0], 1);
    const ol_raw_code_t *g = f->children[0];
    ol_bc_decode_prelude(g->fun_data, &p);
    EXPECT_EQ(p.sig.n_pos_args, 1u);
    EXPECT_EQ(bytecode_of(g), B({0x25, 0x00, 0x63}));
}

TEST_F(CompileTest, GlobalsInModuleAndFunction) {
    ol_compiled_module_t m = compile_src("x\ndef f():\n    return x\n");
    EXPECT_EQ(bytecode_of(m.rc)[0], OL_BC_LOAD_NAME);
    EXPECT_EQ(bytecode_of(m.rc->children[0])[0], OL_BC_LOAD_GLOBAL);
}

TEST_F(CompileTest, CountingRangeLoop) {
    ol_compiled_module_t m = compile_src("def f():\n    for i in range(10, 0, -2):\n        pass\n");
    std::vector<byte> code = bytecode_of(m.rc->children[0]);
    // 10, JUMP test; top: DUP_TOP, STORE i; -2, INPLACE_ADD; test: DUP_TOP,
    // 0, MORE, POP_JUMP_IF_TRUE top; POP_TOP; None; RETURN.
    EXPECT_EQ(code, B({0x8a, 0x42, 0x40 + 4, 0x57, 0xc0, 0x7e, 0xe5, 0x57, 0x80, 0xd8, 0x43, 0x40 - 9, 0x59,
                       0x51, 0x63}));
    EXPECT_FALSE(contains(bytecode_of(m.rc->children[0]), OL_BC_CALL_FUNCTION));
    ol_compiled_module_t g = compile_src("def f(k):\n    for i in range(0, 5, k):\n        pass\n");
    EXPECT_TRUE(contains(bytecode_of(g.rc->children[0]), OL_BC_GET_ITER_STACK));
}

TEST_F(CompileTest, SameSourceSameBytes) {
    const char *src = "class A(B):\n    def m(self, *a, **k):\n        super().m(*a, **k)\n"
                      "try:\n    x = [i * 2 for i in y if i]\nexcept E as e:\n    pass\nfinally:\n    del x\n"
                      "while z:\n    with q as r:\n        break\n";
    ol_compiled_module_t a = compile_src(src);
    ol_compiled_module_t b = compile_src(src);
    ASSERT_EQ(a.rc->fun_data_len, b.rc->fun_data_len);
    EXPECT_EQ(std::memcmp(a.rc->fun_data, b.rc->fun_data, a.rc->fun_data_len), 0);
    EXPECT_EQ(a.context->constants.n_qstr, b.context->constants.n_qstr);
}

TEST_F(CompileTest, ErrorsWithMessagesAndLines) {
    struct {
        const char *src;
        const char *msg;
        size_t line;
    } cases[] = {
        {"nonlocal x\n", "can't declare nonlocal in outer code", 1},
        {"def f():\n    nonlocal y\n", "no binding for nonlocal found", 2},
        {"def f():\n    x = 1\n    global x\n", "identifier redefined as global", 3},
        {"def f(a, a):\n    pass\n", "argument name reused", 1},
        {"x = 1\nreturn x\n", "'return' outside function", 2},
        {"x = 1\nbreak\n", "'break'/'continue' outside loop", 2},
        {"f() = 1\n", "can't assign to expression", 1},
        {"a, *b, *c = d\n", "multiple *x in assignment", 1},
        {"del [a]\n", "can't delete expression", 1},
        {"yield 1\n", "'yield' outside function", 1},
        {"def f():\n    from m import *\n", "import * not at module level", 2},
        {"def f(a=1, b):\n    pass\n", "non-default argument follows default argument", 1},
        {"f(a=1, 2)\n", "positional arg after keyword arg", 1},
        {"f(**a, *b)\n", "* arg after **", 1},
        {"x = [*a]\n", "*x must be assignment target", 1},
        {"try:\n    pass\nexcept:\n    pass\nexcept E:\n    pass\n", "default 'except' must be last", 3},
        {"x = 1\nif x:\n    return 1\nreturn 2\n", "'return' outside function", 3},
    };
    for (auto &c : cases) {
        static const char *src;
        src = c.src;
        ol_obj_t exc = raised_by([] { compile_src(src); });
        ASSERT_NE(exc, OL_OBJ_NULL) << c.src;
        EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_SyntaxError)) << c.src;
        EXPECT_EQ(str_of(exc), c.msg) << c.src;
        size_t n;
        size_t *tb;
        ol_obj_exception_get_traceback(exc, &n, &tb);
        ASSERT_GE(n, 3u) << c.src;
        EXPECT_EQ(tb[1], c.line) << c.src;
    }
}

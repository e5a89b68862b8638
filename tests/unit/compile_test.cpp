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

// The opcode bytes of a code, operands skipped.
std::vector<byte> ops_of(const ol_raw_code_t *rc) {
    std::vector<byte> code = bytecode_of(rc);
    std::vector<byte> ops;
    for (size_t i = 0; i < code.size();) {
        ops.push_back(code[i]);
        size_t n = ol_bc_opcode_size(&code[i]);
        if (n == 0) {
            break;
        }
        i += n;
    }
    return ops;
}

// The operand bytes of the first instruction with opcode op.
std::vector<byte> operand_of(const ol_raw_code_t *rc, byte op) {
    std::vector<byte> code = bytecode_of(rc);
    for (size_t i = 0; i < code.size();) {
        size_t n = ol_bc_opcode_size(&code[i]);
        if (code[i] == op) {
            return std::vector<byte>(code.begin() + i + 1, code.begin() + i + n);
        }
        if (n == 0) {
            break;
        }
        i += n;
    }
    return {};
}

// A code reached from the module by child indices.
const ol_raw_code_t *code_at(const ol_raw_code_t *rc, std::initializer_list<int> path) {
    for (int i : path) {
        rc = rc->children[i];
    }
    return rc;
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
        {"def f():\n    x = 1\n    def g():\n        x = 2\n        nonlocal x\n", "identifier redefined as nonlocal", 5},
        {"def f(**k, a):\n    pass\n", "invalid syntax", 1},
        {"def f(*, *a):\n    pass\n", "invalid syntax", 1},
        {"x = 1\nawait x\n", "'await' outside function", 2},
        {"async def f():\n    yield from x\n", "'yield from' inside async function", 2},
        {"def f():\n    async for x in y:\n        pass\n", "async for/with outside async function", 2},
        {"def f():\n    async with x:\n        pass\n", "async for/with outside async function", 2},
        {"f(a.b=1)\n", "LHS of keyword arg must be an id", 1},
        {"f(**a, b)\n", "positional arg after **", 1},
        {"class A:\n    def m():\n        super()\n", "super() can't find self", 3},
        {"x = {1: 2, 3}\n", "expecting key:value for dict", 1},
        {"x = {1, 3: 4}\n", "expecting just a value for set", 1},
        {"@ostrel.native\ndef f():\n    pass\n", "invalid ostrel decorator", 1},
        {"[x for x in y] = 1\n", "can't assign to expression", 1},
        {"del ()\n", "can't delete expression", 1},
        {"x + 1 += 2\n", "can't assign to expression", 1},
        {"(a, b) += 1\n", "can't assign to expression", 1},
        {"(y := 1) = 2\n", "can't assign to expression", 1},
        // Only the first error counts, with its own line.
        {"x = 1\ndel [a]\nreturn 2\nbreak\n", "can't delete expression", 2},
        {"def g():\n    x = [*a]\n    del [b]\n", "*x must be assignment target", 2},
    };
    // A call with a star argument at position 30 has too many arguments.
    static char many[200];
    std::strcpy(many, "f(");
    for (int i = 0; i < 30; i++) {
        std::strcat(many, "a, ");
    }
    std::strcat(many, "*b)\n");
    ol_obj_t too_many = raised_by([] { compile_src(many); });
    ASSERT_NE(too_many, OL_OBJ_NULL);
    EXPECT_EQ(str_of(too_many), "too many args");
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

// Statement and expression shapes whose opcode order is fixed by the code
// generator, each in the code it appears in (module or a child by index).
TEST_F(CompileTest, OpcodeSequences) {
    struct {
        const char *src;
        std::initializer_list<int> path;
        std::initializer_list<int> ops;
    } cases[] = {
        // try/except as name/finally: the name is unbound after the clause;
        // END_FINALLY re-raises an unmatched exception.
        {"def f():\n    try:\n        a()\n    except E as e:\n        b()\n    finally:\n        c()\n",
         {0},
         {0x49, 0x48, 0x12, 0x34, 0x59, 0x4a, 0x57, 0x12, 0xdf, 0x44, 0xc0, 0x49, 0x12, 0x34, 0x59, 0x51, 0x51,
          0xc0, 0x28, 0x5d, 0x4a, 0x5d, 0x51, 0x12, 0x34, 0x59, 0x5d, 0x51, 0x63}},
        // Bare except pops the exception; else runs after POP_EXCEPT_JUMP.
        {"def f():\n    try:\n        a()\n    except:\n        b()\n    else:\n        c()\n",
         {0},
         {0x48, 0x12, 0x34, 0x59, 0x4a, 0x59, 0x12, 0x34, 0x59, 0x4a, 0x5d, 0x12, 0x34, 0x59, 0x51, 0x63}},
        // with: SETUP_WITH, store __enter__'s result, body, None, WITH_CLEANUP.
        {"def f():\n    with a as x, b:\n        c()\n",
         {0},
         {0x12, 0x47, 0xc0, 0x12, 0x47, 0x59, 0x12, 0x34, 0x59, 0x51, 0x5c, 0x5d, 0x51, 0x5c, 0x5d, 0x51, 0x63}},
        // Decorators load in source order and apply innermost first.
        {"@d1\n@d2.x(3)\ndef f():\n    pass\n", {}, {0x11, 0x11, 0x13, 0x83, 0x34, 0x32, 0x34, 0x34, 0x16, 0x51, 0x63}},
        // Imports: level, from-list, IMPORT_NAME, and the stores.
        {"import a.b.c\n", {}, {0x80, 0x51, 0x1b, 0x16, 0x51, 0x63}},
        {"import a.b.c as x\n", {}, {0x80, 0x51, 0x1b, 0x13, 0x13, 0x16, 0x51, 0x63}},
        {"from .. import p, q as r\n", {}, {0x82, 0x10, 0x10, 0x2a, 0x1b, 0x1c, 0x16, 0x1c, 0x16, 0x59, 0x51, 0x63}},
        {"from m import *\n", {}, {0x80, 0x10, 0x2a, 0x1b, 0x69, 0x51, 0x63}},
        // A list comprehension: its function over the outer iterable.
        {"z = [x * 2 for x in y if x]\n", {}, {0x32, 0x11, 0x34, 0x16, 0x51, 0x63}},
        {"z = [x * 2 for x in y if x]\n", {0}, {0x2b, 0xb0, 0x5f, 0x4b, 0xc1, 0xb1, 0x44, 0xb1, 0x82, 0xf4, 0x2f, 0x42, 0x63}},
        // A generator expression gets an iterator; its body yields.
        {"g = (x for x in y)\n", {}, {0x32, 0x11, 0x5e, 0x34, 0x16, 0x51, 0x63}},
        {"g = (x for x in y)\n", {0}, {0x53, 0xb0, 0x53, 0x53, 0x4b, 0xc1, 0xb1, 0x67, 0x59, 0x42, 0x51, 0x63}},
        // Constant conditions: while True has no entry jump, while False and
        // if 0 keep only what can run.
        {"def f():\n    while True:\n        a()\n", {0}, {0x12, 0x34, 0x59, 0x42, 0x51, 0x63}},
        {"def f():\n    while False:\n        a()\n    else:\n        b()\n", {0}, {0x12, 0x34, 0x59, 0x51, 0x63}},
        {"def f():\n    if 0:\n        a()\n    elif 1:\n        b()\n    else:\n        c()\n", {0},
         {0x12, 0x34, 0x59, 0x51, 0x63}},
        // while/else with break: break skips the else body.
        {"def f():\n    while a:\n        break\n    else:\n        b()\n", {0},
         {0x42, 0x42, 0x12, 0x43, 0x12, 0x34, 0x59, 0x51, 0x63}},
        // Breaking out of a for loop drops its four iterator slots.
        {"def f():\n    for x in a:\n        break\n", {0}, {0x12, 0x5f, 0x4b, 0xc0, 0x59, 0x59, 0x59, 0x59, 0x42, 0x51, 0x63}},
        // Subscript augmented assignment and a two-item swap.
        {"def f(a, i):\n    a[i] += 1\n", {0}, {0xb0, 0xb1, 0x58, 0x55, 0x81, 0xe5, 0x5b, 0x56, 0x51, 0x63}},
        {"def f(a, b):\n    a, b = b, a\n", {0}, {0xb1, 0xb0, 0x5a, 0xc0, 0xc1, 0x51, 0x63}},
        {"def f(a):\n    a.x -= 1\n", {0}, {0xb0, 0x57, 0x13, 0x81, 0xe6, 0x5a, 0x18, 0x51, 0x63}},
        // del of an attribute and a subscript store NULL.
        {"def f(a):\n    del a.x, a[0]\n", {0}, {0xb0, 0x53, 0x5a, 0x18, 0xb0, 0x80, 0x53, 0x5b, 0x56, 0x51, 0x63}},
        // A comparison chain keeps the middle operand.
        {"def f(a, b, c):\n    return a < b < c\n", {0},
         {0xb0, 0xb1, 0x57, 0x5b, 0xd7, 0x46, 0xb2, 0xd7, 0x42, 0x5a, 0x59, 0x63}},
        // not in and is not are IN/IS followed by NOT.
        {"def f(a, b):\n    return a not in b, a is not b\n", {0}, {0xb0, 0xb1, 0xdd, 0xd3, 0xb0, 0xb1, 0xde, 0xd3, 0x2a, 0x63}},
        // super().m(1): super, the __class__ cell's contents, self.
        {"class A:\n    def m(self):\n        super().m(1)\n", {0, 0}, {0x12, 0x25, 0xb1, 0x15, 0x81, 0x36, 0x59, 0x51, 0x63}},
        // The class body returns its __class__ cell.
        {"class A:\n    def m(self):\n        super().m(1)\n", {0}, {0x11, 0x16, 0x10, 0x16, 0xb0, 0x20, 0x16, 0xb0, 0x63}},
        // Class with a base and a metaclass keyword.
        {"class A(B, metaclass=M):\n    pass\n", {}, {0x54, 0x32, 0x10, 0x11, 0x10, 0x11, 0x34, 0x16, 0x51, 0x63}},
        // OrderedDict({...}) stores the entries into the new object.
        {"d = OrderedDict({'a': 1, 'b': 2})\n", {}, {0x11, 0x34, 0x81, 0x10, 0x62, 0x82, 0x10, 0x62, 0x16, 0x51, 0x63}},
        // await x.
        {"async def f():\n    await x\n", {0}, {0x12, 0x14, 0x36, 0x51, 0x68, 0x59, 0x51, 0x63}},
        // Keyword-only defaults: positional defaults tuple, then the dict.
        {"def f(a=1, *, b=2):\n    pass\n", {}, {0x81, 0x2a, 0x2c, 0x82, 0x10, 0x62, 0x33, 0x16, 0x51, 0x63}},
        {"def f(a=1):\n    pass\n", {}, {0x81, 0x2a, 0x53, 0x33, 0x16, 0x51, 0x63}},
        // assert with a message.
        {"def f(a):\n    assert a, 'm'\n", {0}, {0xb0, 0x43, 0x12, 0x10, 0x34, 0x65, 0x51, 0x63}},
    };
    for (auto &c : cases) {
        ol_compiled_module_t m = compile_src(c.src);
        EXPECT_EQ(ops_of(code_at(m.rc, c.path)), B(c.ops)) << c.src;
    }
}

// Operands whose values the code generator fixes.
TEST_F(CompileTest, Operands) {
    // STORE_COMP: (collection depth << 2) | kind; the collection lies below
    // the element and four iterator slots per loop level, a dict element is
    // two slots.
    EXPECT_EQ(operand_of(code_at(compile_src("z = [x for x in y]\n").rc, {0}), OL_BC_STORE_COMP), B({5 << 2 | 0}));
    EXPECT_EQ(operand_of(code_at(compile_src("z = {k: 1 for k in y}\n").rc, {0}), OL_BC_STORE_COMP), B({6 << 2 | 1}));
    EXPECT_EQ(operand_of(code_at(compile_src("z = {x for x in y}\n").rc, {0}), OL_BC_STORE_COMP), B({5 << 2 | 2}));
    EXPECT_EQ(operand_of(code_at(compile_src("z = [a for b in c for a in b]\n").rc, {0}), OL_BC_STORE_COMP),
              B({9 << 2 | 0}));
    // f(*a, *b, c=1): star bitmap bits 0 and 1, one positional count per
    // star argument and one keyword.
    ol_compiled_module_t call = compile_src("f(*a, *b, c=1)\n");
    EXPECT_EQ(ops_of(call.rc), B({0x11, 0x11, 0x11, 0x10, 0x81, 0x83, 0x35, 0x59, 0x51, 0x63}));
    EXPECT_EQ(operand_of(call.rc, OL_BC_CALL_FUNCTION_VAR_KW), B({0x82, 0x02}));
    // (a, *b, c) = s: UNPACK_EX with one before and one after.
    EXPECT_EQ(operand_of(compile_src("(a, *b, c) = s\n").rc, OL_BC_UNPACK_EX), B({0x82, 0x01}));
    EXPECT_EQ(operand_of(compile_src("[] = s\n").rc, OL_BC_UNPACK_SEQUENCE), B({0x00}));
    // The class call passes the base positionally, the metaclass by keyword.
    EXPECT_EQ(operand_of(compile_src("class A(B, metaclass=M):\n    pass\n").rc, OL_BC_CALL_FUNCTION),
              B({0x82, 0x03}));
    // Import levels: two periods, and an ellipsis token counting three.
    EXPECT_EQ(ops_of(compile_src("from ... import x\n").rc)[0], 0x83);
    // The whole dotted name is one string.
    ol_compiled_module_t imp = compile_src("import a.b.c\n");
    std::vector<byte> idx = operand_of(imp.rc, OL_BC_IMPORT_NAME);
    ASSERT_EQ(idx.size(), 1u);
    EXPECT_EQ(imp.context->constants.qstr_table[idx[0]], qstr_from_str("a.b.c"));
    // A counting loop with an expression end keeps it on the stack.
    ol_compiled_module_t r = compile_src("def f(n):\n    for i in range(n):\n        pass\n");
    EXPECT_EQ(ops_of(r.rc->children[0]), B({0xb0, 0x80, 0x42, 0x57, 0xc1, 0x81, 0xe5, 0x58, 0x5a, 0xd7, 0x43, 0x59,
                                            0x59, 0x51, 0x63}));
    EXPECT_TRUE(contains(bytecode_of(compile_src("def f(a):\n    for i in range(*a):\n        pass\n").rc->children[0]),
                         OL_BC_GET_ITER_STACK));
}

// Strings and constants: strict de-duplication across the whole module, and
// the string table in order of first use.
TEST_F(CompileTest, ModuleTables) {
    ol_compiled_module_t m = compile_src("a = (1, 2.0)\nb = (1, 2.0)\nc = -0.0\nd = 0.0\ne = 1.5\ndef f():\n    return 1.5\n");
    EXPECT_EQ(m.context->constants.n_obj, 4u);  // the tuple, -0.0, 0.0, 1.5
    EXPECT_EQ(operand_of(m.rc->children[0], OL_BC_LOAD_CONST_OBJ), B({3}));
    ol_compiled_module_t s = compile_src("x.y = z\n");
    ASSERT_EQ(s.context->constants.n_qstr, 5u);
    EXPECT_EQ(s.context->constants.qstr_table[1], qstr_from_str("z"));
    EXPECT_EQ(s.context->constants.qstr_table[2], qstr_from_str("x"));
    EXPECT_EQ(s.context->constants.qstr_table[3], qstr_from_str("y"));
    EXPECT_EQ(s.context->constants.qstr_table[4], OL_QSTR__lt_module_gt_);
}

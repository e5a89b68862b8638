// The parser against tables of sources and the trees or errors they must
// give: tuple and parenthesis shapes, folding, const(), dropped constant
// statements, and the syntax and indentation errors with their lines.
#include <string>

#include "py/objexcept.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

namespace {

// The tree as the developer dump prints it, with one space per level instead
// of two and lines joined by '|', or "Type: message @line" for an error.
std::string parse_of(const std::string &src, ol_parse_input_kind_t kind = OL_PARSE_FILE_INPUT) {
    string_sink_t sink;
    // Lexing, parsing, printing and clearing all run inside one guarded call, so an exception from
    // any of them ends up in exc. Whatever the sink has collected by then is ignored on the error
    // path.
    ol_obj_t exc = raised_by([&] {
        ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR__lt_string_gt_, src.data(), src.size(), 0);
        ol_parse_tree_t tree = ol_parse(lex, kind);
        // The nodes are read through tree.root, so printing has to come before the tree is
        // cleared.
        ol_parse_node_print(&sink.print, tree.root, 0);
        ol_parse_tree_clear(&tree);
    });
    if (exc != OL_OBJ_NULL) {
        size_t n;
        size_t *tb;
        ol_obj_exception_get_traceback(exc, &n, &tb);
        std::string out = str_of(exc, PRINT_EXC);
        // The words of the traceback begin with the file name and the line, so tb may only be read
        // when both are there. An error that carries no position comes out without the '@' part,
        // as the NotImplementedError row in Errors expects.
        if (n >= 2) {
            out += " @" + std::to_string(tb[1]);
            // The file recorded in the traceback must be the name the lexer was created with. A
            // mismatch fails the test but still returns the text, so the row's own comparison is
            // reported too.
            EXPECT_EQ(tb[0], static_cast<size_t>(OL_QSTR__lt_string_gt_));
        }
        return out;
    }
    std::string out;
    // Each newline is replaced, the last one included, which is why the expected trees end in '|'
    // while the error strings do not.
    for (char c : sink.text) {
        out += c == '\n' ? '|' : c;
    }
    return out;
}

// One row of a table. The second field holds either a printed tree or an error text, since
// parse_of returns both through the same string.
struct parse_case_t {
    const char *src;
    const char *tree;
};

class ParseTest : public InterpreterTest {};

// Runs each row even after one has failed, because EXPECT_EQ does not stop the test, and names the
// source in the message. The input kind holds for the whole table; a source that needs another
// kind is checked by a separate parse_of call.
void check_cases(const parse_case_t *cases, size_t n, ol_parse_input_kind_t kind = OL_PARSE_FILE_INPUT) {
    for (size_t i = 0; i < n; i++) {
        EXPECT_EQ(parse_of(cases[i].src, kind), cases[i].tree) << "source: " << cases[i].src;
    }
}

TEST_F(ParseTest, TupleAndParenthesisShapes) {
    // Parentheses around a single expression leave no node, so (x) gives a plain id(x). It is the
    // comma that makes a tuple: if all members are constants it folds into one const, nested
    // tuples and a subscript such as y[1, 2] included, while one name among the members keeps the
    // whole testlist_comp. An empty () by itself stays an atom_paren with a NULL child, but as a
    // member of a constant tuple it folds to ().
    const parse_case_t cases[] = {
        {"y = (x)", "expr_stmt(line 1, n=2)|  id(y)|  id(x)|"},
        {"y = ()", "expr_stmt(line 1, n=2)|  id(y)|  atom_paren(line 1, n=1)|    NULL|"},
        {"y = (1, 2)", "expr_stmt(line 1, n=2)|  id(y)|  const((1, 2))|"},
        {"y = (x, 1)", "expr_stmt(line 1, n=2)|  id(y)|  atom_paren(line 1, n=1)|    testlist_comp(line 1, n=2)|"
                       "      id(x)|      int(1)|"},
        {"y = (x,)", "expr_stmt(line 1, n=2)|  id(y)|  atom_paren(line 1, n=1)|    testlist_comp(line 1, n=1)|"
                     "      id(x)|"},
        {"y = (1,)", "expr_stmt(line 1, n=2)|  id(y)|  const((1,))|"},
        {"y = (x, 1, z)", "expr_stmt(line 1, n=2)|  id(y)|  atom_paren(line 1, n=1)|    testlist_comp(line 1, n=3)|"
                          "      id(x)|      int(1)|      id(z)|"},
        // Brackets never give a constant tuple.
        {"y = [1, 2]", "expr_stmt(line 1, n=2)|  id(y)|  atom_bracket(line 1, n=1)|    testlist_comp(line 1, n=2)|"
                       "      int(1)|      int(2)|"},
        {"y = 1, 'a'", "expr_stmt(line 1, n=2)|  id(y)|  const((1, 'a'))|"},
        {"y = ((1, 2), ())", "expr_stmt(line 1, n=2)|  id(y)|  const(((1, 2), ()))|"},
        {"y[1, 2]", "expr_stmt(line 1, n=2)|  atom_expr_normal(line 1, n=2)|    id(y)|"
                    "    trailer_bracket(line 1, n=1)|      const((1, 2))|  NULL|"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, EmptyInputAndStatementLists) {
    // A single statement becomes the root by itself; file_input_2 appears only when there are
    // several, and simple_stmt_2 when they share a line. Absent parts print as NULL so that the
    // child positions stay fixed: a bare name is an expr_stmt with a NULL second child, and
    // funcdef shows five children although this one fills only three.
    const parse_case_t cases[] = {
        {"", "file_input(line 1, n=1)|  NULL|"},
        {"pass", "pass_stmt(line 1, n=0)|"},
        {"a; b\nc", "file_input_2(line 1, n=2)|  simple_stmt_2(line 1, n=2)|    expr_stmt(line 1, n=2)|"
                    "      id(a)|      NULL|    expr_stmt(line 1, n=2)|      id(b)|      NULL|"
                    "  expr_stmt(line 2, n=2)|    id(c)|    NULL|"},
        {"def f(a, *b):\n  return a\n",
         "funcdef(line 1, n=5)|  id(f)|  typedargslist(line 1, n=2)|    id(a)|    typedargslist_star(line 1, n=1)|"
         "      tfpdef(line 1, n=2)|        id(b)|        NULL|  NULL|  return_stmt(line 2, n=1)|    id(a)|  NULL|"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, ConstantFolding) {
    // Folding must keep precedence and Python's rounding. In the second row 7 // 2 is 3 and 7 % -3
    // is -2, so the difference is 5, and 5 << 2 gives 20. In the third, 1 & 5 is 1, 3 ^ 1 is 2 and
    // 6 | 2 is 6. The power binds tighter than the minus, so -2 ** 2 is -4. An operation that
    // would raise, such as 1 / 0, stays in the tree so that the error comes when the code runs.
    const parse_case_t cases[] = {
        {"x = 1 + 2 * 3", "expr_stmt(line 1, n=2)|  id(x)|  int(7)|"},
        {"x = 7 // 2 - 7 % -3 << 2", "expr_stmt(line 1, n=2)|  id(x)|  int(20)|"},
        {"x = 6 | 3 ^ 1 & 5", "expr_stmt(line 1, n=2)|  id(x)|  int(6)|"},
        {"x = -2 ** 2", "expr_stmt(line 1, n=2)|  id(x)|  int(-4)|"},
        {"x = ~5 + +1", "expr_stmt(line 1, n=2)|  id(x)|  int(-5)|"},
        {"x = 1.5 * 2", "expr_stmt(line 1, n=2)|  id(x)|  const(3.0)|"},
        {"x = 7 / 2", "expr_stmt(line 1, n=2)|  id(x)|  const(3.5)|"},
        {"x = 1 / 0", "expr_stmt(line 1, n=2)|  id(x)|  term(line 1, n=3)|    int(1)|    tok(OP_SLASH)|    int(0)|"},
        {"x = 1 + y", "expr_stmt(line 1, n=2)|  id(x)|  arith_expr(line 1, n=3)|    int(1)|    tok(OP_PLUS)|    id(y)|"},
        {"x = ~1.5", "expr_stmt(line 1, n=2)|  id(x)|  factor_2(line 1, n=2)|    tok(OP_TILDE)|    const(1.5)|"},
        // The shift raises, so only its operand is folded.
        {"x = 1 << -1", "expr_stmt(line 1, n=2)|  id(x)|  shift_expr(line 1, n=3)|    int(1)|    tok(OP_DBL_LESS)|"
                        "    int(-1)|"},
        {"x = 'a' + 'b'", "expr_stmt(line 1, n=2)|  id(x)|  arith_expr(line 1, n=3)|    str('a')|    tok(OP_PLUS)|"
                          "    str('b')|"},
        // A complex result is left for run time.
        {"x = (-8.0) ** 0.5", "expr_stmt(line 1, n=2)|  id(x)|  power(line 1, n=2)|    const(-8.0)|    const(0.5)|"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, LogicalFolding) {
    // An operand may go only if it can neither run nor be the result. After False nothing in an
    // 'and' chain is reached, so y is dropped, but x before it must still be evaluated. Leading
    // constants that do not decide the outcome vanish, hence 0 or '' or y is just y. In a or 0 the
    // zero stays, because it is the result when a is false.
    const parse_case_t cases[] = {
        {"x = True or f()", "expr_stmt(line 1, n=2)|  id(x)|  tok(KW_TRUE)|"},
        {"x = x and False and y", "expr_stmt(line 1, n=2)|  id(x)|  and_test(line 1, n=2)|    id(x)|    tok(KW_FALSE)|"},
        {"x = 0 or '' or y", "expr_stmt(line 1, n=2)|  id(x)|  id(y)|"},
        {"x = 1 and y", "expr_stmt(line 1, n=2)|  id(x)|  id(y)|"},
        {"x = a or 0", "expr_stmt(line 1, n=2)|  id(x)|  or_test(line 1, n=2)|    id(a)|    int(0)|"},
        {"x = not 0", "expr_stmt(line 1, n=2)|  id(x)|  tok(KW_TRUE)|"},
        {"x = not (1,)", "expr_stmt(line 1, n=2)|  id(x)|  tok(KW_FALSE)|"},
        {"x = not y", "expr_stmt(line 1, n=2)|  id(x)|  not_test_2(line 1, n=1)|    id(y)|"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, ConstDeclarations) {
    // The value replaces later uses of the name in both forms. With a leading underscore the
    // assignment itself turns into a pass_stmt; without one it remains, with the bare value in
    // place of the const() call. A string prints as str where it is declared and as const where it
    // is used. A call with no argument, or with two, gives the same error as an argument that is
    // not constant.
    const parse_case_t cases[] = {
        {"_K = const(5)\nx = _K + 1", "file_input_2(line 1, n=2)|  pass_stmt(line 1, n=0)|"
                                      "  expr_stmt(line 2, n=2)|    id(x)|    int(6)|"},
        {"K = const(5)\nx = K", "file_input_2(line 1, n=2)|  expr_stmt(line 1, n=2)|    id(K)|    int(5)|"
                                "  expr_stmt(line 2, n=2)|    id(x)|    int(5)|"},
        {"K = const(2 * 3)", "expr_stmt(line 1, n=2)|  id(K)|  int(6)|"},
        {"K = const('abc')\nx = K", "file_input_2(line 1, n=2)|  expr_stmt(line 1, n=2)|    id(K)|    str('abc')|"
                                    "  expr_stmt(line 2, n=2)|    id(x)|    const('abc')|"},
        // Chained and augmented assignments are not declarations.
        {"a = b = const(1)", "expr_stmt(line 1, n=2)|  id(a)|  expr_stmt_assign_list(line 1, n=2)|"
                             "    id(b)|    atom_expr_normal(line 1, n=2)|      id(const)|"
                             "      trailer_paren(line 1, n=1)|        int(1)|"},
        {"a += const(1)", "expr_stmt(line 1, n=2)|  id(a)|  expr_stmt_augassign(line 1, n=2)|"
                          "    tok(DEL_PLUS_EQUAL)|    atom_expr_normal(line 1, n=2)|      id(const)|"
                          "      trailer_paren(line 1, n=1)|        int(1)|"},
        {"K = const(f())", "SyntaxError: not a constant @1"},
        {"\nK = const(1, 2)", "SyntaxError: not a constant @2"},
        {"K = const()", "SyntaxError: not a constant @1"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, BareConstantStatements) {
    // Dropped from modules and evaluated input, kept at the prompt.
    EXPECT_EQ(parse_of("'doc'"), "pass_stmt(line 1, n=0)|");
    // Every dropped statement leaves a pass_stmt with its own line, so the list still has three
    // children.
    EXPECT_EQ(parse_of("1.5\nNone\n(1, 2)"), "file_input_2(line 1, n=3)|  pass_stmt(line 1, n=0)|"
                                              "  pass_stmt(line 2, n=0)|  pass_stmt(line 3, n=0)|");
    // A name is not a constant: looking it up can raise, so the statement has to stay.
    EXPECT_EQ(parse_of("x"), "expr_stmt(line 1, n=2)|  id(x)|  NULL|");
    // The text is the docstring from the first check plus a newline; the input kind is what keeps
    // it.
    EXPECT_EQ(parse_of("'doc'\n", OL_PARSE_SINGLE_INPUT), "expr_stmt(line 1, n=2)|  str('doc')|  NULL|");
    // Here no statement wraps the expression: the folded 3 is the first child of eval_input,
    // followed by an empty eval_input_2.
    EXPECT_EQ(parse_of("1 + 2", OL_PARSE_EVAL_INPUT), "eval_input(line 1, n=2)|  int(3)|  eval_input_2(line 1, n=0)|");
}

TEST_F(ParseTest, Literals) {
    // The first row checks five integer forms at once: the bare commas make a tuple, and as each
    // member is constant it folds into a single const showing the decimal values, such as 0x1F as
    // 31.
    const parse_case_t cases[] = {
        {"x = 0o12, 00, 1_000, 0x1F, 0b101", "expr_stmt(line 1, n=2)|  id(x)|  const((10, 0, 1000, 31, 5))|"},
        // Short strings are interned; long ones become string objects.
        {"x = 'short'", "expr_stmt(line 1, n=2)|  id(x)|  str('short')|"},
        {"x = 'a longer text'", "expr_stmt(line 1, n=2)|  id(x)|  const('a longer text')|"},
        {"x = b'ab'", "expr_stmt(line 1, n=2)|  id(x)|  const(b'ab')|"},
        {"x = 2j", "expr_stmt(line 1, n=2)|  id(x)|  const(2j)|"},
        {"x = ...", "expr_stmt(line 1, n=2)|  id(x)|  tok(ELLIPSIS)|"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
}

TEST_F(ParseTest, Errors) {
    const parse_case_t cases[] = {
        {"  x = 1", "IndentationError: unexpected indent @1"},
        {"x = 1\n  y = 2", "IndentationError: unexpected indent @2"},
        // Reported at the line end where the mismatching dedent was found.
        {"if x:\n    a\n  b\n", "IndentationError: unindent doesn't match any outer indent level @2"},
        {"if x:\na", "SyntaxError: invalid syntax @2"},
        {"x = (1,\n", "SyntaxError: invalid syntax @2"},
        {"x = 'abc\n", "SyntaxError: invalid syntax @1"},
        {"x = $", "SyntaxError: invalid syntax @1"},
        {"a ! b", "SyntaxError: invalid syntax @1"},
        {"def f(:\n pass", "SyntaxError: invalid syntax @1"},
        {"x = 012", "SyntaxError: invalid syntax for integer with base 0 @1"},
        {"\nx = 0x", "SyntaxError: invalid syntax for integer with base 16 @2"},
        {"x = 12abc", "SyntaxError: invalid syntax for integer with base 10 @1"},
        {"x = 1e", "SyntaxError: invalid syntax for number @1"},
        {"x = 1.2.3", "SyntaxError: invalid syntax for number @1"},
        {"x = '\\N{DASH}'", "NotImplementedError: unicode name escapes"},
        {"import", "SyntaxError: invalid syntax @1"},
        {"a b", "SyntaxError: invalid syntax @1"},
    };
    check_cases(cases, OL_ARRAY_SIZE(cases));
    // Evaluated input takes an expression only, so the '=' after x cannot be accepted.
    EXPECT_EQ(parse_of("x =", OL_PARSE_EVAL_INPUT), "SyntaxError: invalid syntax @1");
}

}  // namespace

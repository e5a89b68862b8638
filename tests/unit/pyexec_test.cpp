// The executor's result codes and result record, the statement-continuation
// rules of the prompt, completion, the history, the capture of the boot file's
// output, and the late interrupt: a CTRL-C that arrives after the code's last
// polling point is still reported.
#include <cstring>
#include <string>

#include "py/objexcept.h"
#include "py/olhal.h"
#include "py/repl.h"
#include "py/state.h"
#include "shared/readline/readline.h"
#include "supervisor/shared/serial.h"
#include "py/runtime.h"
#include "shared/runtime/pyexec.h"
#include "tests/unit/test_support.h"

class PyexecTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ol_init();
    }
    void TearDown() override {
        ol_deinit();
        InterpreterTest::TearDown();
    }
    int run(const char *text, ol_parse_input_kind_t kind, pyexec_result_t *result = nullptr) {
        pyexec_text_t src = {text, std::strlen(text)};
        return parse_compile_execute(&src, kind, EXEC_FROM_TEXT, result);
    }
};

TEST_F(PyexecTest, ResultCodes) {
    struct {
        const char *code;
        int result;
    } cases[] = {
        {"x = 1", EXEC_RESULT_OK},
        {"1/0", EXEC_RESULT_EXCEPTION},
        {"raise KeyboardInterrupt", EXEC_RESULT_KEYBOARD_INTERRUPT},
        {"class K(KeyboardInterrupt): pass\nraise K", EXEC_RESULT_KEYBOARD_INTERRUPT},
        {"raise SystemExit", EXEC_RESULT_EXIT},
        {"raise SystemExit(3)", EXEC_RESULT_EXIT | 3},
        {"raise SystemExit(2**40 + 7)", EXEC_RESULT_EXIT | 7},
        {"raise SystemExit('bye')", EXEC_RESULT_EXIT | 1},
        {"import sys\nsys.exit(None)", EXEC_RESULT_EXIT},
    };
    for (auto &c : cases) {
        EXPECT_EQ(run(c.code, OL_PARSE_FILE_INPUT), c.result) << c.code;
    }
}

TEST_F(PyexecTest, ReloadIsTheReloadObjectOnly) {
    ol_store_global(qstr_from_str("R"), ol_reload_exception());
    EXPECT_EQ(run("raise R", OL_PARSE_FILE_INPUT), EXEC_RESULT_RELOAD);
}

TEST_F(PyexecTest, ResultRecordNamesTheInnermostEntry) {
    pyexec_result_t r;
    std::memset(&r, 0x55, sizeof(r));
    EXPECT_EQ(run("def f():\n    1/0\nf()", OL_PARSE_FILE_INPUT, &r), EXEC_RESULT_EXCEPTION);
    EXPECT_EQ(r.return_code, EXEC_RESULT_EXCEPTION);
    EXPECT_TRUE(ol_obj_exception_match(r.exception, &ol_type_ZeroDivisionError));
    EXPECT_EQ(r.exception_line, 2);
    EXPECT_STREQ(r.exception_filename, "<stdin>");

    // A long file name is cut to 32 characters and stays terminated.
    std::string name(40, 'n');
    const char *text = "raise ValueError";
    ol_lexer_t *lex = ol_lexer_new_from_str_len(qstr_from_str(name.c_str()), text, std::strlen(text), 0);
    EXPECT_EQ(parse_compile_execute(lex, OL_PARSE_FILE_INPUT, 0, &r), EXEC_RESULT_EXCEPTION);
    EXPECT_EQ(std::string(r.exception_filename), name.substr(0, 32));

    std::memset(&r, 0x55, sizeof(r));
    EXPECT_EQ(run("x = 2", OL_PARSE_FILE_INPUT, &r), EXEC_RESULT_OK);
    EXPECT_EQ(r.return_code, EXEC_RESULT_OK);
}

static ol_obj_t interrupt_now() {
    ol_sched_keyboard_interrupt();
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(interrupt_now_obj, interrupt_now);

TEST_F(PyexecTest, InterruptAfterTheLastPollIsReported) {
    ol_store_global(qstr_from_str("interrupt_now"), ol_obj_from_ptr(&interrupt_now_obj));
    pyexec_result_t r;
    EXPECT_EQ(run("interrupt_now()", OL_PARSE_FILE_INPUT, &r), EXEC_RESULT_KEYBOARD_INTERRUPT);
    EXPECT_EQ(r.exception, ol_kbd_exception());
    EXPECT_EQ(static_cast<ol_obj_t>(OL_STATE_THREAD(ol_pending_exception)), OL_OBJ_NULL);
}

TEST_F(PyexecTest, StatementContinues) {
    struct {
        const char *text;
        bool more;
    } cases[] = {
        {"", false},
        {"x = 1", false},
        {"if x:", true},
        {"if x:\n    y\n", false},   // an empty line ends a block
        {"if x:\n    y", true},
        {"iffy = 1", false},       // a keyword must end where the name ends
        {"@deco", true},
        {"async def f():", true},
        {"f(1,", true},
        {"f(1,\n2)", false},
        {"x = [1, {2:", true},
        {"s = '(('", false},        // brackets inside quotes do not count
        {"s = \"\"\"abc", true},
        {"s = \"\"\"abc\n\"\"\"", false},
        {"s = '''a \\''' b", true}, // an escaped quote does not close
        {"x = 1 + \\", true},
        {"s = 'a\\\\'", false},     // an escaped backslash does not escape the quote
    };
    for (auto &c : cases) {
        EXPECT_EQ(ol_repl_continue_with_input(c.text), c.more) << c.text;
    }
}

TEST_F(PyexecTest, Completion) {
    string_sink_t sink;
    const char *completion = nullptr;
    // "imp" at the start of a line completes to the import statement.
    EXPECT_EQ(ol_repl_autocomplete("imp", 3, &sink.print, &completion), 4u);
    EXPECT_EQ(std::string(completion, 4), "ort ");
    // A unique attribute completes; a dotted name that does not exist gives nothing.
    run("import sys\nzebra_count = 1", OL_PARSE_FILE_INPUT);
    EXPECT_EQ(ol_repl_autocomplete("zeb", 3, &sink.print, &completion), 8u);
    EXPECT_EQ(std::string(completion, 8), "ra_count");
    EXPECT_EQ(ol_repl_autocomplete("nosuchname.x", 12, &sink.print, &completion), 0u);
    // Common part of several candidates first, then the list in 16-column slots.
    EXPECT_EQ(ol_repl_autocomplete("sys.ver", 7, &sink.print, &completion), 4u);
    EXPECT_EQ(std::string(completion, 4), "sion");
    EXPECT_EQ(ol_repl_autocomplete("sys.version", 11, &sink.print, &completion), static_cast<size_t>(-1));
    EXPECT_EQ(sink.text, "\nversion         version_info\n");
}

TEST_F(PyexecTest, HistoryKeepsTheNewestEightDistinctLines) {
    readline_init0();
    readline_push_history("");
    EXPECT_EQ(OL_STATE_VM(repl_line_history)[0], OL_OBJ_NULL);
    for (int i = 0; i < 10; i++) {
        std::string line = "line " + std::to_string(i);
        readline_push_history(line.c_str());
        readline_push_history(line.c_str());  // equal to the newest: ignored
    }
    for (int i = 0; i < READLINE_HIST_SIZE; i++) {
        const char *entry = ol_obj_to_ptr<const char>(OL_STATE_VM(repl_line_history)[i]);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::string(entry), "line " + std::to_string(9 - i));
    }
}

TEST_F(PyexecTest, BootOutputCaptureStopsAt512Bytes) {
    bool was = serial_console_write_disable(true);
    vstr_t capture;
    vstr_init(&capture, 512);
    boot_output = &capture;
    std::string piece(100, 'x');
    for (int i = 0; i < 6; i++) {
        ol_hal_stdout_tx_strn(piece.data(), piece.size());
    }
    serial_console_write_disable(was);
    EXPECT_EQ(boot_output, nullptr);
    ASSERT_EQ(capture.len, 512u);
    EXPECT_EQ(std::string(capture.buf, 486), std::string(486, 'x'));
    EXPECT_EQ(std::string(capture.buf + 486, 26), "[truncated due to length]\n");
}

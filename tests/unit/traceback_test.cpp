// The traceback printer: entry order and limits, the context and cause chains
// with their separators, `from None`, cycles, and the traceback module's core
// that saves and restores the record around printing.
#include <cstring>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/objlist.h"
#include "py/traceback.h"
#include "tests/unit/test_support.h"

namespace {

// The base fixture doesn't run ol_init, so the reserved exceptions are set up here.
class TracebackTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ol_init_reserved_exceptions();
    }
    ol_obj_t exc(const ol_obj_type_t *t, const char *msg, std::initializer_list<std::pair<size_t, const char *>> frames) {
        ol_obj_t arg = ol_obj_new_str(msg, std::strlen(msg));
        ol_obj_t e = ol_obj_new_exception_arg1(t, arg);
        // Frames are given innermost first, as the exception passes them.
        for (auto &f : frames) {
            // A null function name is passed as qstr 0, and the printer then leaves out the ", in
            // ..." part, as VALUE_TB shows.
            ol_obj_exception_add_traceback(e, qstr_from_str("a.py"), f.first, f.second ? qstr_from_str(f.second) : 0);
        }
        return e;
    }
    // A limit of 0 prints all entries. A positive one keeps that many from the outermost end and a
    // negative one that many from the innermost.
    std::string printed(ol_obj_t e, ol_int_t limit = 0) {
        string_sink_t sink;
        ol_obj_print_exception_with_limit(&sink.print, e, limit);
        return sink.text;
    }
};

const char *const KEY_TB =
    "Traceback (most recent call last):\r\n"
    "  File \"a.py\", line 5, in <module>\r\n"
    "  File \"a.py\", line 2, in f\r\n"
    "KeyError: k\r\n";
const char *const VALUE_TB =
    "Traceback (most recent call last):\r\n"
    "  File \"a.py\", line 7\r\n"
    "ValueError: v\r\n";

TEST_F(TracebackTest, EntriesOutermostFirstWithLimits) {
    ol_obj_t e = exc(&ol_type_KeyError, "k", {{2, "f"}, {5, "<module>"}});
    EXPECT_EQ(printed(e), KEY_TB);
    EXPECT_EQ(printed(e, 1),
              "Traceback (most recent call last):\r\n  File \"a.py\", line 5, in <module>\r\nKeyError: k\r\n");
    EXPECT_EQ(printed(e, -1), "Traceback (most recent call last):\r\n  File \"a.py\", line 2, in f\r\nKeyError: k\r\n");
    EXPECT_EQ(printed(e, 9), KEY_TB);
    EXPECT_EQ(printed(e, -9), KEY_TB);
    // No entries: only the final line, which keeps its ": " without arguments.
    EXPECT_EQ(printed(ol_obj_new_exception(&ol_type_KeyboardInterrupt)), "KeyboardInterrupt: \r\n");
}

TEST_F(TracebackTest, ChainsPrintOldestFirst) {
    ol_obj_t k = exc(&ol_type_KeyError, "k", {{2, "f"}, {5, "<module>"}});
    ol_obj_t v = exc(&ol_type_ValueError, "v", {{7, nullptr}});
    // The link is set directly, standing for a ValueError raised while the KeyError was being
    // handled. The older exception is printed first, so the one that ended the program comes last.
    ol_obj_exception_get_native(v)->context = k;
    EXPECT_EQ(printed(v), std::string(KEY_TB) +
                              "\r\nDuring handling of the above exception, another exception occurred:\r\n\r\n" +
                              VALUE_TB);

    // raise ... from k: the cause wins over the context.
    ol_obj_exception_get_native(v)->cause = k;
    // The flag silences the context, not the cause, so k is still printed, now with the other
    // separator.
    ol_obj_exception_get_native(v)->suppress_context = true;
    EXPECT_EQ(printed(v), std::string(KEY_TB) +
                              "\r\nThe above exception was the direct cause of the following exception:\r\n\r\n" +
                              VALUE_TB);

    // raise ... from None.
    ol_obj_exception_get_native(v)->cause = OL_OBJ_NULL;
    // The context still points to k and the flag is still set from above; with no cause left,
    // nothing but v itself is printed.
    EXPECT_EQ(printed(v), VALUE_TB);

    // Each other's context: each is printed once.
    ol_obj_exception_get_native(v)->suppress_context = false;
    ol_obj_exception_get_native(k)->context = v;
    // Printing v goes to its context k, whose context is v again. The marks stop the walk there,
    // so k is printed and then v.
    EXPECT_EQ(printed(v), std::string(KEY_TB) +
                              "\r\nDuring handling of the above exception, another exception occurred:\r\n\r\n" +
                              VALUE_TB);
    // The marks must be gone after printing, or the next print of either exception would take it
    // for one already visited.
    EXPECT_FALSE(ol_obj_exception_get_native(v)->marked);
    EXPECT_FALSE(ol_obj_exception_get_native(k)->marked);
}

TEST_F(TracebackTest, ModuleCoreRestoresTheRecord) {
    ol_obj_t k = exc(&ol_type_KeyError, "k", {{2, "f"}, {5, "<module>"}});
    ol_obj_t v = exc(&ol_type_ValueError, "v", {{7, nullptr}});
    ol_obj_exception_t *n = ol_obj_exception_get_native(v);
    n->context = k;
    // Kept to compare with later: the core changes the exception's own record while it prints and
    // has to put the same pointers back.
    ol_obj_traceback_t *tb = n->traceback;

    // The last field turns chaining off, so the text is VALUE_TB alone although the context k is
    // set. Null in the other fields means "not given", which differs from None: a null tb keeps
    // the exception's own entries.
    ol_traceback_args_t no_chain = {v, OL_OBJ_NULL, OL_OBJ_NULL, OL_OBJ_NULL, false};
    ol_obj_t list = ol_traceback_format_exception_core(&no_chain);
    ol_obj_list_t *l = ol_obj_to_ptr<ol_obj_list_t>(list);
    // The whole text comes back as a single list item, not as one item for each line.
    ASSERT_EQ(l->len, 1u);
    EXPECT_EQ(str_of(l->items[0]), VALUE_TB);
    EXPECT_EQ(n->context, k);

    // tb=None drops the entries; value replaces the first argument.
    ol_traceback_args_t no_tb = {ol_const_none, v, ol_const_none, OL_OBJ_NULL, false};
    l = ol_obj_to_ptr<ol_obj_list_t>(ol_traceback_format_exception_core(&no_tb));
    EXPECT_EQ(str_of(l->items[0]), "ValueError: v\r\n");
    // The entries were hidden for this one call; the exception has its old traceback back.
    EXPECT_EQ(n->traceback, tb);

    struct {
        ol_traceback_args_t args;
        const char *message;
    } errors[] = {
        {{ol_obj_new_small_int(3), OL_OBJ_NULL, OL_OBJ_NULL, OL_OBJ_NULL, true}, "invalid exception"},
        {{v, OL_OBJ_NULL, ol_obj_new_small_int(5), OL_OBJ_NULL, false}, "tb must be of type traceback, not int"},
    };
    for (auto &e : errors) {
        ol_obj_t raised = raised_by([&] { ol_traceback_format_exception_core(&e.args); });
        ASSERT_NE(raised, OL_OBJ_NULL);
        EXPECT_TRUE(ol_obj_exception_match(raised, &ol_type_TypeError));
        EXPECT_EQ(str_of(raised), e.message);
    }
    // The failing calls must leave the record alone too: the second one was given v with a tb of
    // the wrong type, and v still has its context and its entries.
    EXPECT_EQ(n->context, k);
    EXPECT_EQ(n->traceback, tb);
}

}  // namespace

// The growable buffer: its growth rule, fixed buffers, UTF-8 encoding and the
// cut and insert operations at their edges.
#include "py/runtime.h"
#include "py/vstr.h"
#include "tests/unit/test_support.h"

// Each test sets up its own vstr_t, changes it through the vstr calls and checks alloc, len or the
// stored bytes. text() copies exactly len bytes, so those comparisons need no terminator. Buffers
// from vstr_init end with vstr_clear, while the fixed one borrows a stack array and is not
// cleared.
class VstrTest : public InterpreterTest {};

static std::string text(vstr_t *v) { return std::string(v->buf, v->len); }

TEST_F(VstrTest, GrowthRoundsDownToEightAndAddsSlack) {
    vstr_t v;
    vstr_init(&v, 0);
    EXPECT_EQ(v.alloc, 1u);
    vstr_add_strn(&v, "hello", 5);
    EXPECT_EQ(v.alloc, 24u);  // (0 + 5) & ~7 = 0, + 24
    vstr_add_strn(&v, "0123456789012345678901234", 25);
    EXPECT_EQ(v.alloc, 48u);  // (5 + 25) & ~7 = 24, + 24
    EXPECT_EQ(v.len, 30u);
    vstr_clear(&v);
    EXPECT_EQ(v.buf, nullptr);
}

TEST_F(VstrTest, NullTerminationGrowsAFullBufferByOneByte) {
    vstr_t v;
    vstr_init(&v, 4);
    vstr_add_strn(&v, "abcd", 4);
    EXPECT_EQ(v.alloc, 4u);
    EXPECT_STREQ(vstr_null_terminated_str(&v), "abcd");
    EXPECT_EQ(v.alloc, 5u);
    EXPECT_EQ(v.len, 4u);
    vstr_clear(&v);
}

TEST_F(VstrTest, FixedBufferRaisesInsteadOfGrowing) {
    char storage[4];
    // Static storage lets the captureless lambda below name v.
    static vstr_t v;
    vstr_init_fixed_buf(&v, sizeof(storage), storage);
    vstr_add_strn(&v, "abc", 3);
    // 3 + 2 = 5 bytes exceed the 4 in storage, and the failed add must leave the text as it was.
    ol_obj_t exc = raised_by([] { vstr_add_strn(&v, "de", 2); });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_EQ(str_of(exc, PRINT_EXC), "RuntimeError: ");
    EXPECT_EQ(text(&v), "abc");
}

TEST_F(VstrTest, CharsAreStoredAsUtf8) {
    vstr_t v;
    vstr_init(&v, 8);
    // The last three are the largest code points of two, three and four bytes; 1 + 2 + 3 + 4 = 10
    // bytes also outgrow the initial 8.
    for (uint32_t c : {0x41u, 0x7ffu, 0xffffu, 0x10ffffu}) {
        vstr_add_char(&v, c);
    }
    EXPECT_EQ(text(&v), "A\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf");
    vstr_clear(&v);
}

TEST_F(VstrTest, CutAndInsertAtTheEdges) {
    vstr_t v;
    vstr_init(&v, 8);
    vstr_add_str(&v, "abcdef");
    vstr_cut_out_bytes(&v, 10, 2);  // past the end: nothing changes
    EXPECT_EQ(text(&v), "abcdef");
    vstr_cut_out_bytes(&v, 1, 2);
    EXPECT_EQ(text(&v), "adef");
    vstr_cut_out_bytes(&v, 2, 100);  // reaching the end cuts there
    EXPECT_EQ(text(&v), "ad");
    vstr_ins_byte(&v, 1, 'X');
    vstr_ins_char(&v, 99, 'Z');  // beyond the end appends
    EXPECT_EQ(text(&v), "aXdZ");
    vstr_cut_tail_bytes(&v, 10);
    EXPECT_EQ(v.len, 0u);
    // len already counts the 3 new bytes, so they are filled before text() reads them.
    char *tail = vstr_add_len(&v, 3);
    tail[0] = 'x';
    tail[1] = 'y';
    tail[2] = 'z';
    EXPECT_EQ(text(&v), "xyz");
    vstr_clear(&v);
}

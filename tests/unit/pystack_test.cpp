// The Python stack's bump allocation with its 8-byte rounding and exhaustion,
// and the machine-stack depth check.
#include "py/objexcept.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

// Pushes both stack guards to their edge and checks what a refused request leaves behind. The
// frame tests compare returned pointers and the usage counter with the fixture's buffer, so each
// allocation shifts where the next must land. The machine-stack tests replace the thread's
// recorded stack top, so they save it first and put it back before they end.
class PystackTest : public InterpreterTest {};

TEST_F(PystackTest, FramesAreRoundedAndReleasedInReverse) {
    struct Case {
        size_t bytes;
        size_t taken;
    };
    // Sizes go up to the next multiple of 8, so 9 takes 16 and 100 takes 104, while 0 takes
    // nothing.
    const Case cases[] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {24, 24}, {100, 104}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        size_t before = ol_pystack_usage();
        byte *p = static_cast<byte *>(ol_pystack_alloc(c.bytes));
        EXPECT_EQ(p, static_cast<byte *>(pystack_) + before);
        EXPECT_EQ(ol_pystack_usage() - before, c.taken);
    }
    EXPECT_EQ(ol_pystack_limit(), pystack_size_);
    void *a = ol_pystack_alloc(16);
    ol_pystack_alloc(32);
    ol_pystack_free(a);  // frees the later frame too
    EXPECT_EQ(ol_pystack_alloc(8), a);
    ol_pystack_free(pystack_);
    EXPECT_EQ(ol_pystack_usage(), 0u);
}

TEST_F(PystackTest, ExhaustionRaisesAndLeavesTheStackAsItWas) {
    ol_pystack_alloc(pystack_size_ - 16);
    size_t used = ol_pystack_usage();
    // With 16 bytes left, 17 rounds up to 24 and must fail. SIZE_MAX - 3 plus 7 wraps to 3, which
    // rounds down to 0, so unchecked rounding would let it pass as an empty request.
    for (size_t bytes : {size_t{17}, size_t{4096}, SIZE_MAX - 3}) {
        SCOPED_TRACE(bytes);
        ol_obj_t exc = raised_by([bytes] { ol_pystack_alloc(bytes); });
        ASSERT_NE(exc, OL_OBJ_NULL);
        EXPECT_EQ(str_of(exc, PRINT_EXC), "RuntimeError: pystack exhausted");
        EXPECT_EQ(ol_pystack_usage(), used);
    }
    EXPECT_NE(ol_pystack_alloc(16), nullptr);  // exactly full still fits
    EXPECT_EQ(ol_pystack_usage(), pystack_size_);
}

__attribute__((noinline)) static int recurse(int depth) {
    ol_cstack_check();
    if (depth > 100000) {
        return 0;  // the check failed to stop it
    }
    // The volatile write, read back after the call, keeps a real frame of at least 256 bytes per
    // level, so 32 KiB is gone within about 128 levels.
    volatile char pad[256];
    pad[0] = static_cast<char>(depth);
    return recurse(depth + 1) + pad[0];
}

TEST_F(PystackTest, DeepMachineStackRaisesRecursionError) {
    size_t base = ol_stack_usage();
    ol_stack_set_limit(base + 32 * 1024);
    ol_obj_t exc = raised_by([] { EXPECT_EQ(recurse(0), -1) << "not stopped"; });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_RuntimeError));
    EXPECT_EQ(str_of(exc, PRINT_EXC), "RuntimeError: maximum recursion depth exceeded");
    // Back at the shallow depth the check passes again.
    EXPECT_EQ(raised_by([] { ol_cstack_check(); }), OL_OBJ_NULL);
    // Without a stack top nothing is checked.
    ol_stack_set_limit(0);
    char *top = OL_STATE_THREAD(stack_top);
    ol_stack_set_top(nullptr);
    EXPECT_EQ(raised_by([] { ol_cstack_check(); }), OL_OBJ_NULL);
    ol_stack_set_top(top);
    // The limit is still 0 here, so restoring the top makes the check raise at once.
    EXPECT_NE(raised_by([] { ol_cstack_check(); }), OL_OBJ_NULL);
}

TEST_F(PystackTest, StackCtrlInitTakesTheCallersFrame) {
    char *top = OL_STATE_THREAD(stack_top);
    volatile char local = 0;
    ol_stack_ctrl_init();
    EXPECT_GT(OL_STATE_THREAD(stack_top), &local);
    EXPECT_LT(ol_stack_usage(), 4096u);
    ol_stack_set_top(top);
}

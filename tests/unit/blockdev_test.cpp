// The binding of Python block devices: the results of readblocks and
// writeblocks become errno values (None and True success, False EIO, a
// positive count EINVAL, other ints themselves), a device without
// writeblocks is read-only, and ioctl answers pass through.
#include "test_support.h"

#include "extmod/vfs_blockdev.h"
#include "py/builtin.h"
#include "py/objstr.h"
#include "py/runtime.h"

namespace {

// Each test defines a Python class with exec, binds its instance to a block device struct and then
// calls the native functions on it. Which methods the class has decides the protocol: with ioctl,
// requests go to that method; without it, they are mapped to count and sync.
class BlockdevTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ol_init();
    }
    // The source must bind dev, or an earlier run must have done so: a snippet that only sets
    // dev.result gets the same object back.
    ol_obj_t run(const char *source) {
        ol_obj_t src = ol_obj_new_str(source, std::strlen(source));
        ol_call_function_1(ol_obj_from_ptr(&ol_builtin_exec_obj), src);
        return ol_load_name(qstr_from_str("dev"));
    }
};

TEST_F(BlockdevTest, PythonResultsMapToErrnos) {
    ol_obj_t dev = run(
        "class D:\n"
        "    result = None\n"
        "    def readblocks(self, n, buf):\n"
        "        buf[0] = n\n"
        "        return self.result\n"
        "    def ioctl(self, op, arg):\n"
        "        return op * 10 + arg\n"
        "dev = D()\n");
    ol_vfs_blockdev_t bdev{};
    bdev.block_size = 512;
    ol_obj_t raised = raised_by([&] { ol_vfs_blockdev_init(&bdev, dev); });
    ASSERT_EQ(raised, OL_OBJ_NULL);
    EXPECT_TRUE(bdev.flags & BDEV_NEW_PROTOCOL);
    static uint8_t buf[512];
    struct Case {
        const char *result;
        int want;
    };
    // True and 1 are told apart, giving 0 and -22. A full block's 512 is refused like any other
    // positive count.
    const Case cases[] = {{"None", 0}, {"True", 0}, {"False", -5}, {"1", -22}, {"512", -22}, {"0", 0}, {"-7", -7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        std::string code = std::string("dev.result = ") + c.result + "\n";
        // This changes the attribute on the instance already bound, so bdev needs no new init.
        run(code.c_str());
        // Clearing the byte proves that this round's readblocks ran. The device writes before it
        // returns, so 9 arrives even when the result is an error.
        buf[0] = 0;
        EXPECT_EQ(ol_vfs_blockdev_read(&bdev, 9, 1, buf), c.want);
        EXPECT_EQ(buf[0], 9) << "the device wrote into the caller's buffer";
    }
    EXPECT_EQ(ol_vfs_blockdev_write(&bdev, 0, 1, buf), -30) << "no writeblocks: read-only";
    // The Python ioctl computes 4 * 10 + 2, which shows that both arguments arrive in order.
    EXPECT_EQ(ol_obj_get_int(ol_vfs_blockdev_ioctl(&bdev, 4, 2)), 42);
}

TEST_F(BlockdevTest, TheOldProtocolCountsAndSyncs) {
    ol_obj_t dev = run(
        "class D:\n"
        "    synced = 0\n"
        "    def readblocks(self, n, buf): pass\n"
        "    def writeblocks(self, n, buf): pass\n"
        "    def count(self): return 77\n"
        "    def sync(self): self.synced += 1\n"
        "dev = D()\n");
    ol_vfs_blockdev_t bdev{};
    bdev.block_size = 512;
    ol_vfs_blockdev_init(&bdev, dev);
    EXPECT_FALSE(bdev.flags & BDEV_NEW_PROTOCOL);
    // Operation 4 is answered by count() and operation 3 by sync(), whose result is None.
    EXPECT_EQ(ol_obj_get_int(ol_vfs_blockdev_ioctl(&bdev, 4, 0)), 77);
    EXPECT_EQ(ol_vfs_blockdev_ioctl(&bdev, 3, 0), ol_const_none);
    EXPECT_EQ(ol_vfs_blockdev_ioctl(&bdev, 5, 0), ol_const_none) << "no block-size answer";
    // Three requests were made, but only operation 3 may reach sync(), so the counter is exactly
    // 1.
    EXPECT_EQ(ol_obj_get_int(ol_load_attr(dev, qstr_from_str("synced"))), 1);
}

}  // namespace

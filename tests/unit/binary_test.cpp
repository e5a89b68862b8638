// The native element codec and the buffer constructors that only native code
// reaches: sizes and alignment per byte order, stores without a range check,
// and a bytearray over the caller's memory, which growing must never touch.
#include <cstring>

#include "py/binary.h"
#include "py/objarray.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "test_support.h"

namespace {

// The tests call the codec and constructors straight from C++ and check the outcome on both sides:
// the raw bytes in an array and the object read back. Small ints are compared by handle, larger
// values and floats through their text. Where an error is expected, raised_by returns the
// exception, and OL_OBJ_NULL would mean none was raised.
class Binary : public InterpreterTest {};

TEST_F(Binary, SizesAndAlignment) {
    struct {
        char code;
        size_t size;
    } table[] = {{'b', 1}, {'B', 1}, {OL_BYTEARRAY_TYPECODE, 1}, {'x', 1}, {'h', 2}, {'H', 2}, {'e', 2},
                 {'i', 4}, {'I', 4}, {'l', 4},  {'L', 4}, {'f', 4}, {'q', 8}, {'Q', 8}, {'d', 8}};
    // One size column serves all three orders, so 'l' is 4 bytes even under '@', whatever the
    // host's long is. Only alignment differs: 'q' aligns to 8 under '@' but to 1 under '<' and
    // '>'.
    for (auto &row : table) {
        size_t align = 0;
        EXPECT_EQ(ol_binary_get_size('@', row.code, &align), row.size) << row.code;
        EXPECT_EQ(align, row.size) << row.code;
        for (char order : {'<', '>'}) {
            EXPECT_EQ(ol_binary_get_size(order, row.code, &align), row.size) << row.code;
            EXPECT_EQ(align, 1u) << row.code;
        }
    }
    // The first two pairs have a bad code, the last two a bad order; both kinds give the same
    // error.
    for (auto bad : {std::pair{'@', 'z'}, std::pair{'@', 's'}, std::pair{'!', 'b'}, std::pair{'=', 'i'}}) {
        ol_obj_t exc = raised_by([&] { ol_binary_get_size(bad.first, bad.second, nullptr); });
        ASSERT_NE(exc, OL_OBJ_NULL);
        EXPECT_EQ(str_of(exc), "bad typecode");
        EXPECT_TRUE(ol_obj_is_type(exc, &ol_type_ValueError));
    }
}

TEST_F(Binary, StoresFromIntTruncateAndSignExtend) {
    byte buf[16];
    // The fill pattern exposes stray writes: bytes 0 and 2 must survive the one-byte store at
    // index 1.
    std::memset(buf, 0xaa, sizeof buf);
    ol_binary_set_val_array_from_int('b', buf, 1, 0x1ff);
    EXPECT_EQ(buf[0], 0xaa);
    EXPECT_EQ(buf[1], 0xff);
    EXPECT_EQ(buf[2], 0xaa);
    // 0x12345 loses its top digit, and 0x2345 is stored low byte first, as on a little-endian
    // host.
    ol_binary_set_val_array_from_int('H', buf, 0, 0x12345);
    EXPECT_EQ(buf[0], 0x45);
    EXPECT_EQ(buf[1], 0x23);
    // The index counts elements, so 'q' at 1 fills bytes 8 to 15: 0xfe, then seven bytes of sign.
    ol_binary_set_val_array_from_int('q', buf, 1, -2);
    for (int i = 8; i < 16; i++) {
        EXPECT_EQ(buf[i], i == 8 ? 0xfe : 0xff) << i;
    }
    ol_binary_set_val_array_from_int('Q', buf, 0, -1);
    EXPECT_EQ(str_of(ol_binary_get_val_array('Q', buf, 0)), "18446744073709551615");
    ol_binary_set_val_array_from_int('f', buf, 0, 3);
    EXPECT_EQ(str_of(ol_binary_get_val_array('f', buf, 0)), "3.0");
    ol_binary_set_val_array_from_int('d', buf, 1, -7);
    EXPECT_EQ(str_of(ol_binary_get_val_array('d', buf, 1)), "-7.0");
    // Structure-only codes read as 0.
    EXPECT_EQ(ol_binary_get_val_array('e', buf, 0), ol_obj_new_small_int(0));
    EXPECT_EQ(ol_binary_get_val_array('x', buf, 0), ol_obj_new_small_int(0));
}

TEST_F(Binary, ElementsAboveTheSmallIntRangeAreIntegerObjects) {
    byte buf[8];
    ol_binary_set_val_array_from_int('I', buf, 0, -1);
    EXPECT_EQ(str_of(ol_binary_get_val_array('I', buf, 0)), "4294967295");
    ol_binary_set_val_array_from_int('i', buf, 1, 1 << 30);
    EXPECT_EQ(str_of(ol_binary_get_val_array('i', buf, 1)), "1073741824");
    // Element 0 still holds the four 0xff bytes stored through 'I'; read as signed they are -1.
    EXPECT_EQ(ol_binary_get_val_array('i', buf, 0), ol_obj_new_small_int(-1));
}

TEST_F(Binary, BytearrayByReferenceNeverResizesTheCallersMemory) {
    static byte caller[4] = {1, 2, 3, 4};
    ol_obj_t ba = ol_obj_new_bytearray_by_ref(sizeof caller, caller);
    ol_buffer_info_t info;
    ASSERT_TRUE(ol_get_buffer(ba, &info, OL_BUFFER_RW));
    EXPECT_EQ(info.buf, caller);
    EXPECT_EQ(info.len, 4u);
    // Stores write through; growing copies and leaves the caller's bytes.
    ol_obj_subscr(ba, ol_obj_new_small_int(0), ol_obj_new_small_int(9));
    EXPECT_EQ(caller[0], 9);
    // The method lookup fills the first two slots, so the single positional argument goes into
    // dest[2].
    ol_obj_t dest[3];
    ol_load_method(ba, qstr_from_str("append"), dest);
    dest[2] = ol_obj_new_small_int(5);
    ol_call_method_n_kw(1, 0, dest);
    // The buffer must be fetched again, because info still describes the storage from before the
    // append.
    ASSERT_TRUE(ol_get_buffer(ba, &info, OL_BUFFER_READ));
    EXPECT_NE(info.buf, caller);
    EXPECT_EQ(std::memcmp(info.buf, "\x09\x02\x03\x04\x05", 5), 0);
    ol_obj_subscr(ba, ol_obj_new_small_int(1), ol_obj_new_small_int(7));
    EXPECT_EQ(caller[1], 2);
    gc_collect();
    EXPECT_EQ(std::memcmp(caller, "\x09\x02\x03\x04", 4), 0);
}

TEST_F(Binary, NativeMemoryviewIsReadOnly) {
    // On a little-endian host these bytes are the two 'h' elements 1 and 2. The constructor takes
    // a count of elements, while info.len reports 4 bytes.
    static byte data[4] = {1, 0, 2, 0};
    ol_obj_t mv = ol_obj_new_memoryview('h', 2, data);
    ol_buffer_info_t info;
    EXPECT_FALSE(ol_get_buffer(mv, &info, OL_BUFFER_WRITE));
    ASSERT_TRUE(ol_get_buffer(mv, &info, OL_BUFFER_READ));
    EXPECT_EQ(info.typecode, 'h');
    EXPECT_EQ(info.len, 4u);
    // The sentinel as third argument asks for a load; a real value there, as in the next call,
    // asks for a store.
    EXPECT_EQ(ol_obj_subscr(mv, ol_obj_new_small_int(1), OL_OBJ_SENTINEL), ol_obj_new_small_int(2));
    ol_obj_t exc = raised_by([&] { ol_obj_subscr(mv, ol_obj_new_small_int(0), ol_obj_new_small_int(3)); });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_TRUE(ol_obj_is_type(exc, &ol_type_TypeError));
    EXPECT_EQ(data[0], 1);
}

}  // namespace

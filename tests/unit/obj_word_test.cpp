// The object word: classification of every kind of word, float packing round
// trips, small-int boundaries, and the type each word reports.
#include <bit>
#include <cmath>

#include "py/objstr.h"
#include "tests/unit/test_support.h"

class ObjWord : public InterpreterTest {};

TEST_F(ObjWord, ClassifiesEachKindOfWord) {
    struct Case {
        ol_obj_t word;
        bool small_int, qstr, immediate, is_float, pointer;
        const char *type_name;
    };
    const Case cases[] = {
        {ol_obj_new_small_int(0), true, false, false, false, false, "int"},
        {ol_obj_new_small_int(-1), true, false, false, false, false, "int"},
        {ol_obj_new_qstr(OL_QSTR_index), false, true, false, false, false, "str"},
        {ol_obj_new_qstr(OL_QSTR_), false, true, false, false, false, "str"},
        {ol_const_none, false, false, true, false, false, "NoneType"},
        {ol_const_false, false, false, true, false, false, "bool"},
        {ol_const_true, false, false, true, false, false, "bool"},
        {ol_obj_new_float(1.5f), false, false, false, true, false, "float"},
        {ol_obj_new_float(NAN), false, false, false, true, false, "float"},
        {ol_obj_from_ptr(&ol_const_empty_bytes_obj), false, false, false, false, true, "bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << ol_obj_word(c.word));
        EXPECT_EQ(ol_obj_is_small_int(c.word), c.small_int);
        EXPECT_EQ(ol_obj_is_qstr(c.word), c.qstr);
        EXPECT_EQ(ol_obj_is_immediate_obj(c.word), c.immediate);
        EXPECT_EQ(ol_obj_is_float(c.word), c.is_float);
        EXPECT_EQ(ol_obj_is_obj(c.word), c.pointer);
        EXPECT_STREQ(ol_obj_get_type_str(c.word), c.type_name);
    }
}

TEST_F(ObjWord, SmallIntBoundaries) {
    EXPECT_EQ(ol_obj_small_int_value(ol_obj_new_small_int(1073741823)), 1073741823);
    EXPECT_EQ(ol_obj_small_int_value(ol_obj_new_small_int(-1073741824)), -1073741824);
    EXPECT_TRUE(ol_small_int_fits(1073741823));
    EXPECT_FALSE(ol_small_int_fits(1073741824));
    EXPECT_FALSE(ol_small_int_fits(-1073741825));
    EXPECT_EQ(ol_obj_word(ol_obj_new_small_int(5)), 11u);
}

TEST_F(ObjWord, FloatWordsOfTheSpecialValues) {
    struct Case {
        float value;
        uint32_t word;
    };
    const Case cases[] = {
        {1.0f, 0xc0000002}, {0.0f, 0x80800002},      {-0.0f, 0x00800002},
        {INFINITY, 0x00000002}, {-INFINITY, 0x80000002},
    };
    for (const Case &c : cases) {
        ol_obj_t w = ol_obj_new_float(c.value);
        EXPECT_EQ(ol_obj_word(w), c.word) << c.value;
        EXPECT_EQ(std::bit_cast<uint32_t>(ol_obj_float_get(w)), std::bit_cast<uint32_t>(c.value));
    }
    // Every NaN, whatever its sign and payload, becomes the one canonical word.
    for (uint32_t bits : {0x7fc00000u, 0xffc00000u, 0x7f800001u, 0x7fffffffu}) {
        EXPECT_EQ(ol_obj_word(ol_obj_new_float(std::bit_cast<float>(bits))), 0x00400002u);
    }
    EXPECT_TRUE(std::isnan(ol_obj_float_get(ol_obj_from_word(0x00400002))));
}

TEST_F(ObjWord, FloatPackingRebuildsTheTwoLowMantissaBits) {
    // The low two bits are copies of the next two; values already of that form
    // survive exactly, others lose at most those two bits.
    for (uint32_t bits = 0x00000001; bits < 0x7f800000u; bits += 0x0012345bu) {
        float f = std::bit_cast<float>(bits);
        uint32_t back = std::bit_cast<uint32_t>(ol_obj_float_get(ol_obj_new_float(f)));
        EXPECT_EQ(back & ~3u, bits & ~3u);
        EXPECT_EQ(back & 3u, (bits >> 2) & 3u);
        float neg = -f;
        uint32_t nback = std::bit_cast<uint32_t>(ol_obj_float_get(ol_obj_new_float(neg)));
        EXPECT_EQ(nback & ~3u, std::bit_cast<uint32_t>(neg) & ~3u);
        // No float word is mistaken for an interned string or an immediate.
        EXPECT_TRUE(ol_obj_is_float(ol_obj_new_float(f)));
        EXPECT_TRUE(ol_obj_is_float(ol_obj_new_float(neg)));
    }
}

TEST_F(ObjWord, TypeRecordsAreCompact) {
    // A constant type carries a pointer for each present slot only.
    // bool lists make_new, print, unary_op, binary_op and parent, in that order.
    EXPECT_EQ(ol_type_bool.slot_index.make_new, 1);
    EXPECT_EQ(ol_type_bool.slot_index.print, 2);
    EXPECT_EQ(ol_type_bool.slot_index.unary_op, 3);
    EXPECT_EQ(ol_type_bool.slot_index.binary_op, 4);
    EXPECT_EQ(ol_type_bool.slot_index.parent, 5);
    EXPECT_EQ(ol_type_bool.slot_index.call, 0);
    EXPECT_EQ(ol_type_bool.flags, 0x0808);
    EXPECT_EQ(ol_type_float.flags, 0x080c);
    EXPECT_EQ(ol_type_int.flags, 0x0800);
    EXPECT_EQ(ol_type_NoneType.flags, 0x0800);
    EXPECT_EQ(ol_type_str.flags, 0x0800);
    EXPECT_EQ(ol_type_bytes.flags, 0x0000);
    EXPECT_EQ(ol_type_complex.flags, 0x000c);
}

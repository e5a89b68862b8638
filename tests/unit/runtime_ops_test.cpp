// The operators: small-int fast paths and their overflow boundaries, the slot
// dispatch with in-place, plain and reflected fallbacks, membership,
// exception matching, hashing, the method-name tables and the error messages.
#include <cstring>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/objlist.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "test_support.h"

namespace {

// Drives ol_binary_op and ol_unary_op directly with small ints, floats, strings, tuples and a
// purpose-built probe type, and compares either the returned object or the full text of the
// exception. Value tests cover the int and float paths at the edges of their ranges. Dispatch
// tests put a probe on one side of an operator, let it accept a chosen set of operators, then read
// back which ones it was asked and with which operand. The last test pins the name tables that
// supply the operator names in the error texts.
ol_obj_t I(ol_int_t v) { return ol_obj_new_small_int(v); }

// "Type: message" of what fn raised, or "" if it raised nothing.
template <typename F>
std::string raise_text(F fn) {
    ol_obj_t exc = raised_by(fn);
    return exc == OL_OBJ_NULL ? std::string() : str_of(exc, PRINT_EXC);
}

// A type whose binary operator answers only the operators in `accepted` and
// records every operator it is asked, so fallbacks can be observed.
struct probe_t {
    ol_obj_base_t base;
    // Both masks use one bit per operator number, so those numbers must stay below 64; the highest
    // run-time operator, OL_BINARY_OP_IS_NOT, is 51 by the name table below.
    uint64_t accepted;
    uint64_t asked;
    ol_obj_t last_rhs;
};

ol_obj_t probe_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    probe_t *p = ol_obj_to_ptr<probe_t>(lhs);
    // The request is recorded before the answer is chosen, so a refused operator still shows up in
    // asked. Returning OL_OBJ_NULL is how a slot says it doesn't support the operator, which sends
    // the dispatcher on to its next fallback; the string "value" is an answer no int operation
    // would give.
    p->asked |= uint64_t{1} << op;
    p->last_rhs = rhs;
    return (p->accepted >> op) & 1 ? ol_obj_new_qstr(OL_QSTR_value) : OL_OBJ_NULL;
}

// The type fills only the binary slot, so it has no iteration and no unary operation, and the
// membership, truth and hash tests rely on that. Its name is why error messages call a probe
// 'object'.
OL_DEFINE_CONST_OBJ_TYPE(probe_type, OL_QSTR_object, OL_TYPE_FLAG_NONE, binary_op, probe_binary_op);

probe_t *new_probe(std::initializer_list<ol_binary_op_t> ops) {
    probe_t *p = static_cast<probe_t *>(ol_obj_malloc_helper(sizeof(probe_t), &probe_type));
    for (ol_binary_op_t op : ops) {
        // Bits are only ORed in, here and in probe_binary_op, so the helper must hand back zeroed
        // memory for a fresh probe to start with nothing accepted or asked.
        p->accepted |= uint64_t{1} << op;
    }
    return p;
}

bool asked(const probe_t *p, ol_binary_op_t op) { return (p->asked >> op) & 1; }

class RuntimeOpsTest : public InterpreterTest {};

// Floor division rounds towards minus infinity and the remainder takes the divisor's sign: -7 // 2
// is -4, and -7 - (-4 * 2) leaves 1. A right shift by 100 exceeds the machine word, yet must give
// -1 for negative values and 0 for others. The rows with -1 << 30 and with OL_SMALL_INT_MAX and
// OL_SMALL_INT_MIN land exactly on the ends of the range and must not overflow.
TEST_F(RuntimeOpsTest, SmallIntArithmeticFollowsPythonSigns) {
    struct {
        ol_binary_op_t op;
        ol_int_t a, b, expected;
    } cases[] = {
        {OL_BINARY_OP_ADD, 2, 3, 5},
        {OL_BINARY_OP_INPLACE_ADD, -2, 3, 1},
        {OL_BINARY_OP_SUBTRACT, 2, 5, -3},
        {OL_BINARY_OP_MULTIPLY, -6, 7, -42},
        {OL_BINARY_OP_FLOOR_DIVIDE, 7, 2, 3},
        {OL_BINARY_OP_FLOOR_DIVIDE, -7, 2, -4},
        {OL_BINARY_OP_FLOOR_DIVIDE, 7, -2, -4},
        {OL_BINARY_OP_INPLACE_FLOOR_DIVIDE, -7, -2, 3},
        {OL_BINARY_OP_MODULO, -7, 2, 1},
        {OL_BINARY_OP_MODULO, 7, -2, -1},
        {OL_BINARY_OP_MODULO, -7, -2, -1},
        {OL_BINARY_OP_AND, 12, 10, 8},
        {OL_BINARY_OP_OR, 12, 10, 14},
        {OL_BINARY_OP_XOR, 12, 10, 6},
        {OL_BINARY_OP_INPLACE_XOR, -1, 5, -6},
        {OL_BINARY_OP_LSHIFT, 1, 29, 1 << 29},
        {OL_BINARY_OP_LSHIFT, -1, 30, -(1 << 30)},
        {OL_BINARY_OP_RSHIFT, -1, 100, -1},
        {OL_BINARY_OP_RSHIFT, 1 << 29, 100, 0},
        {OL_BINARY_OP_RSHIFT, -9, 1, -5},
        {OL_BINARY_OP_POWER, 3, 4, 81},
        {OL_BINARY_OP_POWER, -2, 29, -(1 << 29)},
        {OL_BINARY_OP_POWER, 7, 0, 1},
        {OL_BINARY_OP_INPLACE_POWER, 2, 10, 1024},
        {OL_BINARY_OP_ADD, OL_SMALL_INT_MAX - 1, 1, OL_SMALL_INT_MAX},
        {OL_BINARY_OP_SUBTRACT, OL_SMALL_INT_MIN + 1, 1, OL_SMALL_INT_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " " << c.a << ", " << c.b);
        // raise_text drops what its callable returns, so the result comes out through this
        // variable; it stays OL_OBJ_NULL after a raise and then fails the second check too.
        ol_obj_t r = OL_OBJ_NULL;
        EXPECT_EQ(raise_text([&] { r = ol_binary_op(c.op, I(c.a), I(c.b)); }), "");
        EXPECT_EQ(r, I(c.expected));
    }
}

TEST_F(RuntimeOpsTest, SmallIntComparisonsAndIdentity) {
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_LESS, I(-1), I(0)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_MORE, I(-1), I(0)), ol_const_false);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_LESS_EQUAL, I(3), I(3)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_MORE_EQUAL, I(2), I(3)), ol_const_false);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EQUAL, I(3), I(3)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_NOT_EQUAL, I(3), I(4)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IS, ol_const_none, ol_const_none), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IS_NOT, ol_const_none, I(0)), ol_const_true);
}

TEST_F(RuntimeOpsTest, ResultsBeyondTheSmallRangeAreHandedToIntegerObjects) {
    // Until arbitrary-precision integers exist, the hand-over raises; every
    // one of these leaves the 31-bit range.
    struct {
        // The range is -2**30 to 2**30 - 1, so several rows miss it by exactly one: 1 << 30, 2 **
        // 30 and OL_SMALL_INT_MIN // -1 all give 2**30. Others, such as 2**20 * 2**20 = 2**40,
        // don't even fit 32 bits, so the overflow has to be detected before or during the
        // calculation and not from a wrapped result.
        ol_binary_op_t op;
        ol_int_t a, b;
    } cases[] = {
        {OL_BINARY_OP_MULTIPLY, OL_SMALL_INT_MIN, -1},
        {OL_BINARY_OP_MULTIPLY, 1 << 20, 1 << 20},
        {OL_BINARY_OP_LSHIFT, 1, 30},
        {OL_BINARY_OP_LSHIFT, 1, 40},
        {OL_BINARY_OP_ADD, OL_SMALL_INT_MAX, 1},
        {OL_BINARY_OP_SUBTRACT, OL_SMALL_INT_MIN, 1},
        {OL_BINARY_OP_POWER, 2, 30},
        {OL_BINARY_OP_POWER, 3, 40},
        {OL_BINARY_OP_FLOOR_DIVIDE, OL_SMALL_INT_MIN, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << int(c.op) << " " << c.a << ", " << c.b);
        EXPECT_EQ(raise_text([&] { ol_binary_op(c.op, I(c.a), I(c.b)); }), "OverflowError: small int overflow");
    }
    // The range has one more negative value than positive ones, so the minimum has no small-int
    // negation or absolute value.
    EXPECT_EQ(raise_text([] { ol_unary_op(OL_UNARY_OP_NEGATIVE, I(OL_SMALL_INT_MIN)); }),
              "OverflowError: small int overflow");
    EXPECT_EQ(raise_text([] { ol_unary_op(OL_UNARY_OP_ABS, I(OL_SMALL_INT_MIN)); }),
              "OverflowError: small int overflow");
}

TEST_F(RuntimeOpsTest, DivisionByZeroAndNegativeShifts) {
    for (ol_binary_op_t op : {OL_BINARY_OP_TRUE_DIVIDE, OL_BINARY_OP_FLOOR_DIVIDE, OL_BINARY_OP_MODULO,
                              OL_BINARY_OP_DIVMOD, OL_BINARY_OP_INPLACE_MODULO}) {
        EXPECT_EQ(raise_text([&] { ol_binary_op(op, I(1), I(0)); }), "ZeroDivisionError: division by zero");
    }
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_LSHIFT, I(1), I(-1)); }),
              "ValueError: negative shift count");
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_RSHIFT, I(1), I(-1)); }),
              "ValueError: negative shift count");
}

TEST_F(RuntimeOpsTest, MixedIntAndFloat) {
    // Operands and results are exact in binary floating point, so they can be compared without a
    // tolerance. Two ints can also give a float: true division does, and so does a negative
    // exponent, as in 2 ** -1 = 0.5.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_TRUE_DIVIDE, I(3), I(2)), ol_obj_new_float(1.5f));
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_POWER, I(2), I(-1)), ol_obj_new_float(0.5f));
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_ADD, I(1), ol_obj_new_float(0.5f)), ol_obj_new_float(1.5f));
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_INPLACE_SUBTRACT, I(1), ol_obj_new_float(0.5f)), ol_obj_new_float(0.5f));
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_LESS, I(1), ol_obj_new_float(1.5f)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_FLOOR_DIVIDE, ol_obj_new_float(-7.0f), I(2)), ol_obj_new_float(-4.0f));
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_MODULO, ol_obj_new_float(-7.0f), I(2)), ol_obj_new_float(1.0f));
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_TRUE_DIVIDE, I(1), ol_obj_new_float(0.0f)); }),
              "ZeroDivisionError: division by zero");
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_LSHIFT, I(1), ol_obj_new_float(1.0f)); }),
              "TypeError: unsupported types for __lshift__: 'int', 'float'");
}

TEST_F(RuntimeOpsTest, UnsupportedTypesNameTheOperandsInCallOrder) {
    // Each of these fails after the reflected attempt on the right operand,
    // and the message still names the operator and operands as written.
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_MAT_MULTIPLY, I(1), I(2)); }),
              "TypeError: unsupported types for __matmul__: 'int', 'int'");
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_ADD, ol_obj_new_qstr(OL_QSTR_value), I(1)); }),
              "TypeError: unsupported types for __add__: 'str', 'int'");
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_SUBTRACT, ol_const_none, ol_obj_new_qstr(OL_QSTR_value)); }),
              "TypeError: unsupported types for __sub__: 'NoneType', 'str'");
    // The plain and reflected forms are tried after the in-place one fails, but the message must
    // keep the operator first asked for, so it says __iadd__ and not __add__ or __radd__.
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_INPLACE_ADD, ol_const_none, I(1)); }),
              "TypeError: unsupported types for __iadd__: 'NoneType', 'int'");
    // In-place operators without a method of their own print an empty name.
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_INPLACE_OR, ol_const_none, I(1)); }),
              "TypeError: unsupported types for : 'NoneType', 'int'");
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_LESS, ol_const_none, I(1)); }),
              "TypeError: unsupported types for __lt__: 'NoneType', 'int'");
}

TEST_F(RuntimeOpsTest, InPlaceFallsBackToPlainThenReflected) {
    // Accepting only the plain ADD makes the in-place request return OL_OBJ_NULL. The dispatcher
    // must then ask the same left operand again with the plain operator, so both bits end up set.
    probe_t *lhs = new_probe({OL_BINARY_OP_ADD});
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_INPLACE_ADD, ol_obj_from_ptr(lhs), I(1)), ol_obj_new_qstr(OL_QSTR_value));
    EXPECT_TRUE(asked(lhs, OL_BINARY_OP_INPLACE_ADD));
    EXPECT_TRUE(asked(lhs, OL_BINARY_OP_ADD));

    // 1 - probe: int has no slot for it, so the probe is asked the reflected
    // operation with the operands swapped.
    probe_t *rhs = new_probe({OL_BINARY_OP_REVERSE_SUBTRACT});
    // This goes through the whole chain: int can answer neither the in-place nor the plain
    // subtraction with a probe, so the probe is called as the left operand of REVERSE_SUBTRACT.
    // The 7 must therefore arrive as its right operand, or the subtraction would run the wrong way
    // round.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_INPLACE_SUBTRACT, I(7), ol_obj_from_ptr(rhs)), ol_obj_new_qstr(OL_QSTR_value));
    EXPECT_EQ(rhs->last_rhs, I(7));

    // Comparisons are never reflected.
    probe_t *cmp = new_probe({OL_BINARY_OP_MORE});
    EXPECT_EQ(raise_text([&] { ol_binary_op(OL_BINARY_OP_LESS, I(1), ol_obj_from_ptr(cmp)); }),
              "TypeError: unsupported types for __lt__: 'int', 'object'");
    // The probe would have answered MORE, the mirror image of 1 < probe, so an empty mask proves
    // that its slot was not called at all.
    EXPECT_EQ(cmp->asked, 0u);
}

TEST_F(RuntimeOpsTest, MembershipUsesContainsOrIteration) {
    ol_obj_t items[3] = {I(1), I(2), ol_obj_new_qstr(OL_QSTR_value)};
    ol_obj_t tuple = ol_obj_new_tuple(3, items);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IN, I(2), tuple), ol_const_true);
    // Tuple membership goes by equality, so a string built from characters matches the interned
    // item with the same text.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IN, ol_obj_new_str("value", 5), tuple), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IN, I(5), tuple), ol_const_false);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_NOT_IN, I(5), tuple), ol_const_true);

    // A container answering CONTAINS is asked with itself on the left.
    probe_t *container = new_probe({OL_BINARY_OP_CONTAINS});
    // IN has the item on the left, while CONTAINS has the container there, so the operands are
    // swapped on the way. The container's answer comes back unchanged, here a string and not a
    // bool.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IN, I(9), ol_obj_from_ptr(container)), ol_obj_new_qstr(OL_QSTR_value));
    EXPECT_EQ(container->last_rhs, I(9));

    // Without CONTAINS and without iteration.
    probe_t *opaque = new_probe({});
    // The probe refuses CONTAINS, so iteration is tried next, and the error names the container's
    // type rather than the item's.
    EXPECT_EQ(raise_text([&] { ol_binary_op(OL_BINARY_OP_IN, I(9), ol_obj_from_ptr(opaque)); }),
              "TypeError: 'object' object isn't iterable");
    EXPECT_EQ(raise_text([] { ol_binary_op(OL_BINARY_OP_IN, I(1), ol_const_none); }),
              "TypeError: 'NoneType' object isn't iterable");
}

TEST_F(RuntimeOpsTest, ExceptionMatch) {
    ol_obj_t exc = ol_obj_new_exception(&ol_type_ValueError);
    ol_obj_t value_error = ol_obj_from_ptr(&ol_type_ValueError);
    ol_obj_t type_error = ol_obj_from_ptr(&ol_type_TypeError);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, value_error), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, ol_obj_from_ptr(&ol_type_Exception)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, type_error), ol_const_false);

    ol_obj_t pair[2] = {type_error, value_error};
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, ol_obj_new_tuple(2, pair)), ol_const_true);
    // A bad entry is only noticed once the entries before it failed to match.
    ol_obj_t match_first[2] = {value_error, I(3)};
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, ol_obj_new_tuple(2, match_first)), ol_const_true);
    ol_obj_t bad[2] = {type_error, I(3)};
    ol_obj_t bad_tuple = ol_obj_new_tuple(2, bad);
    // The tuple is walked in order: TypeError doesn't match, then 3 turns out not to be an
    // exception type. The message names that entry's type, 'int', and not 'tuple', so it reads the
    // same as for a bare 3 below.
    EXPECT_EQ(raise_text([&] { ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, bad_tuple); }),
              "TypeError: unsupported types for : 'ValueError', 'int'");
    EXPECT_EQ(raise_text([&] { ol_binary_op(OL_BINARY_OP_EXCEPTION_MATCH, exc, I(3)); }),
              "TypeError: unsupported types for : 'ValueError', 'int'");
}

TEST_F(RuntimeOpsTest, UnaryOperators) {
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_NEGATIVE, I(5)), I(-5));
    // This is the closest negation to the limit that still fits, since the result is
    // OL_SMALL_INT_MIN + 1.
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_NEGATIVE, I(OL_SMALL_INT_MAX)), I(-OL_SMALL_INT_MAX));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_INVERT, I(5)), I(-6));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_ABS, I(-5)), I(5));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_POSITIVE, I(-5)), I(-5));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_BOOL, I(0)), ol_const_false);
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_NOT, I(0)), ol_const_true);
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_NOT, ol_const_empty_tuple()), ol_const_true);
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_NEGATIVE, ol_const_true), I(-1));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_NEGATIVE, ol_obj_new_float(2.5f)), ol_obj_new_float(-2.5f));
    // Objects without a truth operation are true; conversions report absence.
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_BOOL, ol_obj_from_ptr(new_probe({}))), ol_const_true);
    // The MAYBE conversions return OL_OBJ_NULL for an unsuitable type instead of raising, so a
    // caller has to test the result before using it.
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_INT_MAYBE, ol_const_none), OL_OBJ_NULL);
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_FLOAT_MAYBE, ol_obj_new_qstr(OL_QSTR_value)), OL_OBJ_NULL);
    EXPECT_EQ(raise_text([] { ol_unary_op(OL_UNARY_OP_NEGATIVE, ol_const_none); }),
              "TypeError: unsupported type for __neg__: 'NoneType'");
    EXPECT_EQ(raise_text([] { ol_unary_op(OL_UNARY_OP_LEN, I(3)); }),
              "TypeError: unsupported type for __len__: 'int'");
    EXPECT_EQ(raise_text([] { ol_unary_op(OL_UNARY_OP_INVERT, ol_obj_new_qstr(OL_QSTR_value)); }),
              "TypeError: unsupported type for __invert__: 'str'");
}

TEST_F(RuntimeOpsTest, HashAgreesWithTheObjectHash) {
    ol_obj_t heap_str = ol_obj_new_str("a longer text that is not interned", 34);
    // The probe belongs in this list because a type without any unary slot is still hashable. The
    // list further down has such a slot but gets no hash from it, and that is what makes it
    // unhashable.
    ol_obj_t values[] = {I(0), I(-7), I(OL_SMALL_INT_MAX), ol_obj_new_qstr(OL_QSTR_value), heap_str,
                         ol_const_true, ol_const_false, ol_const_none, ol_obj_new_float(2.5f),
                         ol_obj_from_ptr(new_probe({}))};
    for (ol_obj_t v : values) {
        SCOPED_TRACE(str_of(v, PRINT_REPR));
        EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, v), ol_obj_hash(v));
    }
    // An interned string and a heap string of the same text hash alike.
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, ol_obj_new_str("value", 5)),
              ol_unary_op(OL_UNARY_OP_HASH, ol_obj_new_qstr(OL_QSTR_value)));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, ol_const_true), I(1));
    // A float hashes by its integer part, so 2.5 gives the same hash as 2.
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, ol_obj_new_float(2.5f)), I(2));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, ol_const_none),
              I(static_cast<ol_int_t>(ol_obj_word(ol_const_none))));
    // A type with a unary operation that gives no hash is unhashable.
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    EXPECT_EQ(raise_text([&] { ol_unary_op(OL_UNARY_OP_HASH, list); }),
              "TypeError: unsupported type for __hash__: 'list'");
}

TEST_F(RuntimeOpsTest, MethodNameTables) {
    // The position in this array is the operator number, so reordering the enumeration breaks the
    // test. In-place, plain and reflected forms sit in blocks of 13 in the same order: add is 14,
    // 27 and 42. Only in-place add and subtract have names of their own; the empty in-place
    // entries are why INPLACE_OR prints an empty name in its error.
    const char *const binary[] = {
        "__lt__", "__gt__", "__eq__", "__le__", "__ge__", "__ne__", "", "", "",
        "", "", "", "", "", "__iadd__", "__isub__", "", "", "", "", "", "",
        "__or__", "__xor__", "__and__", "__lshift__", "__rshift__", "__add__", "__sub__", "__mul__",
        "__matmul__", "__floordiv__", "__truediv__", "__mod__", "__pow__", "__divmod__", "__contains__",
        "__ror__", "__rxor__", "__rand__", "__rlshift__", "__rrshift__", "__radd__", "__rsub__", "__rmul__",
        "__rmatmul__", "__rfloordiv__", "__rtruediv__", "__rmod__", "__rpow__", "", "",
    };
    // IS_NOT must stay the last operator with a table entry, so adding one after it means
    // extending both the table and this list.
    static_assert(OL_ARRAY_SIZE(binary) == OL_BINARY_OP_IS_NOT + 1);
    for (size_t op = 0; op < OL_ARRAY_SIZE(binary); op++) {
        SCOPED_TRACE(op);
        // Entries are read as single bytes, so each method name needs a string number below 256.
        // Zero means that the operator has no method.
        uint8_t q = ol_binary_op_method_name[op];
        EXPECT_STREQ(q == 0 ? "" : qstr_str(q), binary[op]);
    }
    const char *const unary[] = {"__pos__", "__neg__", "__invert__", "", "__bool__", "__len__",
                                 "__hash__", "__abs__", "__int__", "__float__", "__complex__", ""};
    static_assert(OL_ARRAY_SIZE(unary) == OL_UNARY_OP_NUM_RUNTIME);
    for (size_t op = 0; op < OL_ARRAY_SIZE(unary); op++) {
        SCOPED_TRACE(op);
        uint8_t q = ol_unary_op_method_name[op];
        EXPECT_STREQ(q == 0 ? "" : qstr_str(q), unary[op]);
    }
}

}  // namespace

// Containers and iterator types driven through their slots and method tables:
// the storage rules, the messages, slot-order printing and the unstable sort.
#include <cstring>

#include "py/map.h"
#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objiterators.h"
#include "py/objlist.h"
#include "py/objnamedtuple.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "test_support.h"

namespace {

// Builds containers and iterators through their make_new slots, calls their methods by name and
// checks the printed text, the returned object or the raised exception against literals. Small
// helpers pack arguments the way the runtime expects, with positional values first and keyword
// pairs last, and turn results into strings. Tests share no objects; the one mutable variable at
// file level is the key-call counter, which the sort test clears before use. Within a test the
// steps build on each other, so many expected values depend on the mutations made just above them.
// Comparing two ol_obj_t values directly checks that they are the same object word, which is how
// small ints, constants and "returns itself" are tested.
ol_obj_t I(ol_int_t v) { return ol_obj_new_small_int(v); }
// Interning gives equal text the same qstr, so these objects also serve as keyword names and
// attribute names.
ol_obj_t Q(const char *s) { return ol_obj_new_qstr(qstr_from_str(s)); }

// A keyword pair takes two entries of args, so the positional count is the size less 2 * n_kw.
// With {Q("a"), I(1), Q("b"), I(2)} and n_kw = 2 it is 4 - 4 = 0. n_kw must not claim more pairs
// than args holds, since the subtraction is unsigned.
ol_obj_t make(const ol_obj_type_t *type, std::initializer_list<ol_obj_t> args, size_t n_kw = 0) {
    return OL_TYPE_GET_SLOT(type, make_new)(type, args.size() - 2 * n_kw, n_kw, args.begin());
}
ol_obj_t list_of(std::initializer_list<ol_obj_t> items) { return ol_obj_new_list(items.size(), items.begin()); }
ol_obj_t tuple_of(std::initializer_list<ol_obj_t> items) { return ol_obj_new_tuple(items.size(), items.begin()); }

// obj.name(*args) with n_kw (name, value) pairs at the end.
ol_obj_t call(ol_obj_t obj, const char *name, std::initializer_list<ol_obj_t> args = {}, size_t n_kw = 0) {
    // ol_load_method fills the first two entries and the arguments start at the third, so ten
    // values fit, a keyword pair counting as two. The copy below has no bounds check; a longer
    // call needs a larger buffer.
    ol_obj_t buf[12];
    ol_load_method(obj, qstr_from_str(name), buf);
    // An empty initializer list may have a null begin(), which memcpy must not be given even for
    // zero bytes.
    if (args.size() > 0) {
        std::memcpy(buf + 2, args.begin(), args.size() * sizeof(ol_obj_t));
    }
    return ol_call_method_n_kw(args.size() - 2 * n_kw, n_kw, buf);
}

// The repr kind puts quotes round strings, so 'a' and a number stay distinguishable in the
// expected text.
std::string repr(ol_obj_t o) { return str_of(o, PRINT_REPR); }

// "TypeError: message" of what fn raises, or "" when it raises nothing.
template <typename F>
std::string error_of(F fn) {
    // An exception without arguments still prints its type, colon and space, as in "TypeError: ",
    // so an empty result can mean nothing but "no exception".
    ol_obj_t exc = raised_by(fn);
    return exc == OL_OBJ_NULL ? "" : str_of(exc, PRINT_EXC);
}

// The list constructor runs the iteration protocol to its end, so a one-shot iterator is used up
// afterwards, while a container can be listed again.
std::string items_of(ol_obj_t iterable) {
    ol_obj_t list = make(&ol_type_list, {iterable});
    return repr(list);
}

// The third argument of ol_obj_subscr selects the operation: OL_OBJ_SENTINEL loads, OL_OBJ_NULL
// deletes and any other object is stored.
ol_obj_t first_item(ol_obj_t t) { return ol_obj_subscr(t, I(0), OL_OBJ_SENTINEL); }
OL_DEFINE_CONST_FUN_OBJ_1(first_item_obj, first_item);

// Lives at file level because the key callback has a fixed one-argument signature with no place
// for state.
int key_calls;
// Returns its argument unchanged, so sorting with it orders by the values themselves and the count
// is the sole side effect.
ol_obj_t counting_key(ol_obj_t o) {
    key_calls++;
    return o;
}
OL_DEFINE_CONST_FUN_OBJ_1(counting_key_obj, counting_key);

// Takes exactly two arguments, so a map over it needs two iterables.
ol_obj_t add2(ol_obj_t a, ol_obj_t b) { return ol_binary_op(OL_BINARY_OP_ADD, a, b); }
OL_DEFINE_CONST_FUN_OBJ_2(add2_obj, add2);

class ContainersTest : public InterpreterTest {};

TEST_F(ContainersTest, ListStorageAndMethods) {
    ol_obj_t l = list_of({I(1), I(2), I(3)});
    ol_obj_list_t *rec = ol_obj_to_ptr<ol_obj_list_t>(l);
    // Three items get four slots: small lists are given a minimum allocation.
    EXPECT_EQ(rec->alloc, 4u);
    for (int i = 0; i < 6; i++) {
        call(l, "append", {I(i)});
    }
    // Nine items now. Capacity doubled at the fifth item, 4 to 8, and again at the ninth, 8 to 16.
    EXPECT_EQ(rec->alloc, 16u);
    // Popping to below half full gives memory back; freed slots stay null.
    while (rec->len > 3) {
        call(l, "pop");
    }
    // With halving below half full, 16 becomes 8 when the length reaches 7, and 8 becomes 4 when
    // it reaches 3.
    EXPECT_EQ(rec->alloc, 4u);
    EXPECT_EQ(rec->items[3], OL_OBJ_NULL);
    EXPECT_EQ(call(l, "pop", {I(-1)}), I(3));
    // The list is [1, 2] here. Insert clamps out-of-range positions instead of raising: -10 ends
    // up at the front and 99 at the end.
    call(l, "insert", {I(-10), I(7)});
    call(l, "insert", {I(99), I(8)});
    EXPECT_EQ(repr(l), "[7, 1, 2, 8]");
    // Source and destination are the same list, so the length has to be taken before growing; four
    // items become eight and the copy stops there.
    call(l, "extend", {l});
    EXPECT_EQ(repr(l), "[7, 1, 2, 8, 7, 1, 2, 8]");
    // The start position 1 skips the 7 at index 0, so the second one, at index 4, is found.
    EXPECT_EQ(call(l, "index", {I(7), I(1)}), I(4));
    EXPECT_EQ(call(l, "count", {I(1)}), I(2));
    // Removes just the first 8, at index 3, and leaves the one at the end, which the reversal then
    // brings to the front.
    call(l, "remove", {I(8)});
    call(l, "reverse");
    EXPECT_EQ(repr(l), "[8, 2, 1, 7, 2, 1, 7]");
    call(l, "clear");
    EXPECT_EQ(repr(l), "[]");
    EXPECT_EQ(error_of([&] { call(l, "pop"); }), "IndexError: index out of range");
    EXPECT_EQ(error_of([&] { call(l, "remove", {I(1)}); }), "ValueError: object not in sequence");
}

TEST_F(ContainersTest, ListSlices) {
    ol_obj_t l = list_of({I(1), I(2), I(3)});
    // The list is assigned into its own slice. The 2 is replaced by the original [1, 2, 3], so the
    // values must be taken before the tail moves: 3 - 1 + 3 = 5 items.
    ol_obj_subscr(l, ol_obj_new_slice(I(1), I(2), ol_const_none), l);
    EXPECT_EQ(repr(l), "[1, 1, 2, 3, 3]");
    // Storing through a slice with a step other than 1 is refused and leaves the list as it was,
    // which the next checks rely on. Loading with a step works.
    EXPECT_EQ(error_of([&] { ol_obj_subscr(l, ol_obj_new_slice(ol_const_none, ol_const_none, I(2)), list_of({})); }),
              "NotImplementedError: ");
    EXPECT_EQ(repr(ol_obj_subscr(l, ol_obj_new_slice(ol_const_none, ol_const_none, I(-2)), OL_OBJ_SENTINEL)),
              "[3, 2, 1]");
    // Bounds are clamped for slices: with five items, -2 becomes 3 and 100 becomes 5.
    EXPECT_EQ(repr(ol_obj_subscr(l, ol_obj_new_slice(I(-2), I(100), ol_const_none), OL_OBJ_SENTINEL)), "[3, 3]");
    ol_obj_subscr(l, ol_obj_new_slice(I(1), I(4), ol_const_none), OL_OBJ_NULL);
    EXPECT_EQ(repr(l), "[1, 3]");
    // The new length is 2, so this looks at the first vacated slot. It has to be null so that a
    // removed object is not kept reachable from unused storage.
    EXPECT_EQ(ol_obj_to_ptr<ol_obj_list_t>(l)->items[2], OL_OBJ_NULL);
    // A tuple is accepted as the source, and the result may be shorter than the part replaced.
    ol_obj_subscr(l, ol_obj_new_slice(ol_const_none, ol_const_none, ol_const_none), tuple_of({I(5)}));
    EXPECT_EQ(repr(l), "[5]");
    EXPECT_EQ(error_of([&] { ol_obj_subscr(l, ol_obj_new_slice(I(0), I(1), ol_const_none), I(3)); }),
              "TypeError: object 'int' isn't a tuple or list");
}

TEST_F(ContainersTest, ListOperators) {
    ol_obj_t one = list_of({I(1)});
    EXPECT_EQ(repr(ol_binary_op(OL_BINARY_OP_MULTIPLY, one, I(-3))), "[]");
    EXPECT_EQ(repr(ol_binary_op(OL_BINARY_OP_MULTIPLY, I(3), one)), "[1, 1, 1]");
    // Comparing a list with a tuple for equality gives False, but ordering the two raises, as the
    // next check shows.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EQUAL, one, tuple_of({I(1)})), ol_const_false);
    EXPECT_EQ(error_of([&] { ol_binary_op(OL_BINARY_OP_LESS, one, tuple_of({I(1)})); }),
              "TypeError: unsupported types for __lt__: 'list', 'tuple'");
    // A list that is a prefix of the other is the smaller one. In the next check the first
    // differing item, 2 against 1, decides before length matters.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_LESS, one, list_of({I(1), I(0)})), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_MORE_EQUAL, list_of({I(2)}), list_of({I(1), I(5)})), ol_const_true);
    // In-place add extends the left operand and returns that same object, so one is [1, 2] from
    // here on; plain add builds a new list.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_INPLACE_ADD, one, tuple_of({I(2)})), one);
    EXPECT_EQ(repr(ol_binary_op(OL_BINARY_OP_ADD, one, one)), "[1, 2, 1, 2]");
    EXPECT_EQ(error_of([&] { ol_unary_op(OL_UNARY_OP_HASH, one); }), "TypeError: unsupported type for __hash__: 'list'");
}

TEST_F(ContainersTest, SortIsTheUnstableQuicksort) {
    ol_obj_t l = list_of({I(3), I(1), I(2)});
    call(l, "sort", {Q("reverse"), ol_const_true}, 1);
    EXPECT_EQ(repr(l), "[3, 2, 1]");
    // Equal keys: the quicksort puts (0, 'c') before (0, 'a').
    ol_obj_t pairs = list_of({tuple_of({I(0), Q("a")}), tuple_of({I(1), Q("b")}), tuple_of({I(0), Q("c")})});
    // Only the first tuple items are compared, so the two zeros tie. A stable sort would keep 'a'
    // before 'c'; the expected order pins down the swaps this algorithm makes.
    call(pairs, "sort", {Q("key"), ol_obj_from_ptr(&first_item_obj)}, 1);
    EXPECT_EQ(repr(pairs), "[(0, 'c'), (0, 'a'), (1, 'b')]");
    key_calls = 0;
    ol_obj_t big = list_of({I(5), I(9), I(1), I(7), I(3), I(8), I(2)});
    call(big, "sort", {Q("key"), ol_obj_from_ptr(&counting_key_obj)}, 1);
    EXPECT_EQ(repr(big), "[1, 2, 3, 5, 7, 8, 9]");
    // There are seven items, so more than seven calls show that the key is computed again during
    // comparisons and not once per item. Key functions must therefore tolerate repeated calls.
    EXPECT_GT(key_calls, 7);
    EXPECT_EQ(error_of([&] { call(list_of({I(1), Q("a")}), "sort"); }),
              "TypeError: unsupported types for __lt__: 'int', 'str'");
}

TEST_F(ContainersTest, Tuples) {
    EXPECT_EQ(repr(tuple_of({I(1)})), "(1,)");
    ol_obj_t t = tuple_of({I(1), I(2)});
    // Unlike lists, tuples refuse a step other than 1 even when loading.
    EXPECT_EQ(error_of([&] { ol_obj_subscr(t, ol_obj_new_slice(ol_const_none, ol_const_none, I(2)), OL_OBJ_SENTINEL); }),
              "NotImplementedError: only slices with step=1 (aka None) are supported");
    // Empty results are the shared empty tuple, for a zero-length source as well as for a negative
    // count, so identity comparison holds.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_MULTIPLY, ol_const_empty_tuple(), I(5)), ol_const_empty_tuple());
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_MULTIPLY, tuple_of({I(1)}), I(-1)), ol_const_empty_tuple());
    // A tuple passed to its own constructor comes back as the same object, not as a copy.
    EXPECT_EQ(make(&ol_type_tuple, {t}), t);
    EXPECT_EQ(repr(make(&ol_type_tuple, {list_of({I(1), I(2), I(3), I(4), I(5)})})), "(1, 2, 3, 4, 5)");
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, t), ol_unary_op(OL_UNARY_OP_HASH, tuple_of({I(1), I(2)})));
    EXPECT_EQ(error_of([&] { ol_obj_subscr(t, I(0), I(3)); }),
              "TypeError: 'tuple' object doesn't support item assignment");
    EXPECT_EQ(error_of([&] { call(t, "index", {I(9)}); }), "ValueError: object not in sequence");
    // Two items times 1073741823 would need 2147483646 slots. The expected error is an overflow,
    // so the product is checked before memory is requested.
    EXPECT_EQ(error_of([&] { ol_binary_op(OL_BINARY_OP_MULTIPLY, t, I(0x40000000 - 1)); }),
              "OverflowError: small int overflow");
}

TEST_F(ContainersTest, DictsPrintInSlotOrder) {
    ol_obj_t d = make(&ol_type_dict, {});
    // Printing follows the hash table, not insertion: 5 goes in first yet 1 prints first. The
    // later order 1, 5, 3 fits four slots with linear probing, where 1 and 5 both want slot 1 and
    // 5 moves on to slot 2.
    ol_obj_dict_store(d, I(5), I(0));
    ol_obj_dict_store(d, I(1), I(0));
    EXPECT_EQ(repr(d), "{1: 0, 5: 0}");
    ol_obj_dict_store(d, I(3), I(0));
    EXPECT_EQ(repr(d), "{1: 0, 5: 0, 3: 0}");
    EXPECT_EQ(items_of(call(d, "items")), "[(1, 0), (5, 0), (3, 0)]");
    EXPECT_EQ(repr(call(d, "keys")), "dict_keys([1, 5, 3])");
    // JSON kind: separators from the extended sink, non-string keys quoted.
    string_sink_t sink;
    // The separators sit round the base printer, so JSON printing must be handed &ext.base from
    // such a structure to reach them.
    ol_print_ext_t ext = {sink.print, ",", ":"};
    ol_obj_t one = make(&ol_type_dict, {});
    ol_obj_dict_store(one, I(1), tuple_of({I(2), Q("x")}));
    ol_obj_print_helper(&ext.base, one, PRINT_JSON);
    EXPECT_EQ(sink.text, "{\"1\":[2,\"x\"]}");
}

TEST_F(ContainersTest, DictMethodsAndErrors) {
    ol_obj_t od = make(&ol_type_ordereddict, {Q("a"), I(1), Q("b"), I(2)}, 2);
    EXPECT_EQ(repr(od), "OrderedDict({'a': 1, 'b': 2})");
    call(od, "move_to_end", {Q("a")});
    EXPECT_EQ(repr(od), "OrderedDict({'b': 2, 'a': 1})");
    // Moving 'a' to the front leaves 'b' last, and popitem takes the last entry, so od holds just
    // 'a' afterwards.
    call(od, "move_to_end", {Q("a"), Q("last"), ol_const_false}, 1);
    EXPECT_EQ(repr(call(od, "popitem")), "('b', 2)");
    EXPECT_EQ(error_of([&] { call(od, "move_to_end", {Q("zz")}); }), "KeyError: zz");
    string_sink_t sink;
    ol_print_ext_t ext = {sink.print, ", ", ": "};
    // JSON output drops the OrderedDict(...) wrapper that repr adds.
    ol_obj_print_helper(&ext.base, od, PRINT_JSON);
    EXPECT_EQ(sink.text, "{\"a\": 1}");

    ol_obj_t d = make(&ol_type_dict, {Q("k"), I(1)}, 1);
    // The method is found on a plain dict too, since the failure is a TypeError about self and not
    // an AttributeError.
    EXPECT_EQ(error_of([&] { call(d, "move_to_end", {Q("k")}); }),
              "TypeError: self must be of type OrderedDict, not dict");
    EXPECT_EQ(error_of([&] { call(d, "pop", {Q("missing")}); }), "KeyError: missing");
    EXPECT_EQ(call(d, "pop", {Q("missing"), I(0)}), I(0));
    // setdefault stores the value as well as returning it; the membership checks on keys and
    // values below depend on that.
    EXPECT_EQ(call(d, "setdefault", {Q("n"), I(4)}), I(4));
    EXPECT_EQ(call(d, "get", {Q("zz")}), ol_const_none);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EQUAL, d, ol_obj_dict_copy(d)), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IN, Q("n"), call(d, "keys")), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_IN, I(4), call(d, "values")), ol_const_true);
    // The first pair is valid and the second has one item, so the length has to be checked pair by
    // pair.
    ol_obj_t bad = list_of({tuple_of({I(1), I(2)}), tuple_of({I(3)})});
    EXPECT_EQ(error_of([&] { make(&ol_type_dict, {bad}); }), "ValueError: dict update sequence has wrong length");
    EXPECT_EQ(error_of([&] { call(make(&ol_type_dict, {}), "popitem"); }), "KeyError: pop from empty dict");
    // The shared empty dict refuses stores; otherwise one user's entry would appear for all the
    // others.
    EXPECT_EQ(error_of([&] { ol_obj_dict_store(ol_const_empty_dict(), I(1), I(1)); }), "TypeError: ");
    // Called through an instance, fromkeys still produces the type of that instance, with None as
    // the default value.
    ol_obj_t fk = call(od, "fromkeys", {list_of({Q("x"), Q("y")})});
    EXPECT_EQ(repr(fk), "OrderedDict({'x': None, 'y': None})");
    // A keys view is unhashable, like a set, while a values view can be hashed.
    EXPECT_NE(raised_by([&] { ol_unary_op(OL_UNARY_OP_HASH, call(d, "keys")); }), OL_OBJ_NULL);
    EXPECT_EQ(raised_by([&] { ol_unary_op(OL_UNARY_OP_HASH, call(d, "values")); }), OL_OBJ_NULL);
}

TEST_F(ContainersTest, Sets) {
    ol_obj_t s = make(&ol_type_set, {list_of({I(5), I(1), I(3)})});
    EXPECT_EQ(repr(s), "{1, 5, 3}");
    EXPECT_EQ(repr(make(&ol_type_set, {})), "set()");
    EXPECT_EQ(repr(make(&ol_type_frozenset, {list_of({I(2)})})), "frozenset({2})");
    // The operator needs sets on both sides, whereas the named methods, such as union below, take
    // any iterable.
    EXPECT_EQ(error_of([&] { ol_binary_op(OL_BINARY_OP_OR, s, list_of({I(3)})); }),
              "TypeError: unsupported types for __or__: 'set', 'list'");
    // The copy keeps the table size, so 7 wraps round to slot 0.
    EXPECT_EQ(repr(call(s, "union", {list_of({I(7)})})), "{7, 1, 5, 3}");
    ol_obj_t f = make(&ol_type_frozenset, {list_of({I(1)})});
    // A frozenset cannot change, so the in-place operator builds a new object. It keeps the left
    // operand's type although the right one is a set.
    ol_obj_t g = ol_binary_op(OL_BINARY_OP_INPLACE_OR, f, make(&ol_type_set, {list_of({I(2)})}));
    EXPECT_EQ(repr(f), "frozenset({1})");
    EXPECT_EQ(ol_obj_get_type(g), &ol_type_frozenset);
    ol_obj_t s2 = make(&ol_type_set, {list_of({I(1)})});
    // For a mutable set the same operator updates the left operand and returns it.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_INPLACE_OR, s2, f), s2);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EQUAL, s2, f), ol_const_true);
    // Less-than means proper subset, so a set is not less than itself.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_LESS, s2, s), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_LESS, s, s), ol_const_false);
    EXPECT_EQ(call(s, "issuperset", {list_of({I(1), I(3)})}), ol_const_true);
    // Works on a copy: s still holds 1, 3 and 5 for the next step. The 1 occurs on both sides and
    // drops out, and 9 is added.
    EXPECT_EQ(repr(ol_binary_op(OL_BINARY_OP_XOR, s, make(&ol_type_set, {list_of({I(1), I(9)})}))), "{9, 5, 3}");
    call(s, "intersection_update", {list_of({I(3), I(4), I(5)})});
    EXPECT_EQ(repr(s), "{5, 3}");
    // The argument is the set being emptied, so the result must not depend on walking the table
    // while entries vanish from it.
    call(s, "difference_update", {s});
    EXPECT_EQ(repr(s), "set()");
    EXPECT_EQ(error_of([&] { call(s, "pop"); }), "KeyError: pop from empty set");
    EXPECT_EQ(error_of([&] { call(s, "remove", {I(4)}); }), "KeyError: 4");
    EXPECT_EQ(call(f, "__contains__", {I(1)}), ol_const_true);
    EXPECT_EQ(raised_by([&] { ol_unary_op(OL_UNARY_OP_HASH, make(&ol_type_frozenset, {})); }), OL_OBJ_NULL);
    EXPECT_NE(raised_by([&] { ol_unary_op(OL_UNARY_OP_HASH, s); }), OL_OBJ_NULL);
}

TEST_F(ContainersTest, Deques) {
    // The second argument is the maximum length. A full deque drops an item from the opposite end:
    // appending 1, 2, 3 leaves [2, 3], and appending 0 on the left then pushes out the 3.
    ol_obj_t d = make(&ol_type_deque, {ol_const_empty_tuple(), I(2)});
    for (int i = 1; i <= 3; i++) {
        call(d, "append", {I(i)});
    }
    EXPECT_EQ(items_of(d), "[2, 3]");
    call(d, "appendleft", {I(0)});
    EXPECT_EQ(items_of(d), "[0, 2]");
    EXPECT_EQ(ol_obj_subscr(d, I(-1), OL_OBJ_SENTINEL), I(2));
    EXPECT_EQ(call(d, "pop"), I(2));
    EXPECT_EQ(call(d, "popleft"), I(0));
    EXPECT_EQ(error_of([&] { call(d, "popleft"); }), "IndexError: empty");
    EXPECT_EQ(error_of([&] { call(d, "pop"); }), "IndexError: empty");
    // A third argument of 1 makes a full deque raise instead of dropping items, and the refused
    // calls leave the contents alone.
    ol_obj_t strict = make(&ol_type_deque, {list_of({I(1), I(2)}), I(2), I(1)});
    EXPECT_EQ(error_of([&] { call(strict, "append", {I(3)}); }), "IndexError: full");
    EXPECT_EQ(error_of([&] { call(strict, "appendleft", {I(3)}); }), "IndexError: full");
    EXPECT_EQ(items_of(strict), "[1, 2]");
    // With a maximum length of 0 the initial item and both appends are discarded without an error.
    ol_obj_t zero = make(&ol_type_deque, {list_of({I(1)}), I(0)});
    call(zero, "append", {I(1)});
    call(zero, "appendleft", {I(1)});
    EXPECT_EQ(ol_obj_len(zero), I(0));
    EXPECT_EQ(error_of([&] { make(&ol_type_deque, {ol_const_empty_tuple(), I(-1)}); }), "ValueError: ");
    // The repr shows no items, which is why the contents are checked through items_of.
    EXPECT_EQ(repr(d), "<deque>");
}

TEST_F(ContainersTest, RangesAndSlices) {
    ol_obj_t r = make(&ol_type_range, {I(10)});
    // Slicing a range computes another range from the bounds and builds no list.
    EXPECT_EQ(repr(ol_obj_subscr(r, ol_obj_new_slice(I(2), I(8), I(2)), OL_OBJ_SENTINEL)), "range(2, 8, 2)");
    // Going down from 10 by 3 gives 10, 7, 4, 1; the stop value 0 is excluded, so the length
    // rounds up from 10 / 3 to 4.
    EXPECT_EQ(ol_obj_len(make(&ol_type_range, {I(10), I(0), I(-3)})), I(4));
    EXPECT_EQ(items_of(make(&ol_type_range, {I(10), I(0), I(-3)})), "[10, 7, 4, 1]");
    EXPECT_EQ(ol_obj_is_true(make(&ol_type_range, {I(0)})), false);
    EXPECT_EQ(error_of([&] { make(&ol_type_range, {I(1), I(2), I(0)}); }), "ValueError: range step cannot be zero");
    EXPECT_EQ(ol_obj_subscr(r, I(-1), OL_OBJ_SENTINEL), I(9));
    EXPECT_EQ(ol_load_attr(make(&ol_type_range, {I(1), I(5)}), OL_QSTR_stop), I(5));
    EXPECT_EQ(repr(make(&ol_type_range, {I(1), I(5)})), "range(1, 5)");
    // With a negative step the highest usable index is 4 for length 5, so the stop 10 is clamped
    // to 4, not to 5.
    EXPECT_EQ(repr(call(make(&ol_type_slice, {I(1), I(10), I(-2)}), "indices", {I(5)})), "(1, 4, -2)");
    EXPECT_EQ(repr(call(make(&ol_type_slice, {ol_const_none}), "indices", {I(3)})), "(0, 3, 1)");
    EXPECT_EQ(repr(make(&ol_type_slice, {I(1)})), "slice(None, 1, None)");
    EXPECT_EQ(error_of([&] { call(make(&ol_type_slice, {I(1), I(2), I(0)}), "indices", {I(3)}); }),
              "ValueError: slice step cannot be zero");
    EXPECT_NE(raised_by([&] { ol_unary_op(OL_UNARY_OP_HASH, make(&ol_type_slice, {I(1)})); }), OL_OBJ_NULL);
    // Just the ten characters of the type and colon are compared, leaving the wording free.
    EXPECT_EQ(error_of([&] { make(&ol_type_range, {}); }).substr(0, 10), "TypeError:");
}

TEST_F(ContainersTest, NamedTuples) {
    // Field names are split on runs of spaces, with leading and trailing ones ignored, so this
    // declares two fields, x and y.
    ol_obj_t P = ol_call_function_2(ol_obj_from_ptr(&ol_namedtuple_obj), Q("P"), Q(" x  y "));
    // The factory returns a type object, so instances are made through the same make_new slot as
    // for built-in types.
    const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_type_t>(P);
    ol_obj_t p = make(type, {I(1), Q("y"), I(2)}, 1);
    EXPECT_EQ(repr(p), "P(x=1, y=2)");
    EXPECT_EQ(ol_load_attr(p, qstr_from_str("y")), I(2));
    // Equality with a plain tuple has to hold from both sides, because either operand's type may
    // handle the comparison.
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EQUAL, p, tuple_of({I(1), I(2)})), ol_const_true);
    EXPECT_EQ(ol_binary_op(OL_BINARY_OP_EQUAL, tuple_of({I(1), I(2)}), p), ol_const_true);
    EXPECT_EQ(ol_obj_subscr(p, I(1), OL_OBJ_SENTINEL), I(2));
    EXPECT_EQ(error_of([&] { make(type, {I(1)}); }),
              "TypeError: function takes 2 positional arguments but 1 were given");
    // The positional 1 already fills x, so naming x again is a conflict and not an overwrite.
    EXPECT_EQ(error_of([&] { make(type, {I(1), Q("x"), I(2)}, 1); }),
              "TypeError: function got multiple values for argument 'x'");
    EXPECT_EQ(error_of([&] { make(type, {I(1), Q("z"), I(2)}, 1); }), "TypeError: unexpected keyword argument 'z'");
    EXPECT_EQ(error_of([&] { ol_store_attr(p, qstr_from_str("x"), I(3)); }), "AttributeError: can't set attribute");
    EXPECT_EQ(error_of([&] { ol_call_function_2(ol_obj_from_ptr(&ol_namedtuple_obj), Q("P"), I(1)); }),
              "TypeError: object 'int' isn't a tuple or list");
}

TEST_F(ContainersTest, IteratorTypes) {
    ol_obj_t ab = Q("ab");
    EXPECT_EQ(items_of(make(&ol_type_enumerate, {list_of({Q("a"), Q("b")}), I(5)})), "[(5, 'a'), (6, 'b')]");
    EXPECT_EQ(items_of(make(&ol_type_enumerate, {Q("iterable"), list_of({ab}), Q("start"), I(1)}, 2)),
              "[(1, 'ab')]");
    // With None as the function, items are kept by their own truth value, so 0 and the empty
    // string drop out.
    EXPECT_EQ(items_of(make(&ol_type_filter, {ol_const_none, list_of({I(0), I(1), Q(""), Q("x")})})), "[1, 'x']");
    // Iteration stops at the shortest input: 2 + 10 gives 12, and the 3 has no partner.
    EXPECT_EQ(items_of(make(&ol_type_map, {ol_obj_from_ptr(&add2_obj), list_of({I(2), I(3)}), list_of({I(10)})})),
              "[12]");
    EXPECT_NE(error_of([&] { make(&ol_type_map, {ol_obj_from_ptr(&add2_obj)}); }), "");
    EXPECT_EQ(items_of(make(&ol_type_zip, {})), "[]");
    EXPECT_EQ(items_of(make(&ol_type_zip, {list_of({I(1), I(2)}), tuple_of({Q("a")})})), "[(1, 'a')]");
    EXPECT_EQ(items_of(make(&ol_type_reversed, {list_of({I(1), I(2), I(3)})})), "[3, 2, 1]");
    // A set has a length but no indexing, so listing the items is what makes the failing item read
    // happen.
    EXPECT_EQ(error_of([&] { items_of(make(&ol_type_reversed, {make(&ol_type_set, {list_of({I(1)})})})); }),
              "TypeError: 'set' object isn't subscriptable");
    // Here the constructor alone raises, because it needs the length to know where to start.
    EXPECT_EQ(error_of([&] { make(&ol_type_reversed, {make(&ol_type_zip, {})}); }),
              "TypeError: object of type 'zip' has no len()");
}

}  // namespace

// Names, attributes with method binding and properties, calls with * and **
// packing, iteration, unpacking and the pending exception.
#include "py/builtin.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/state.h"
#include "test_support.h"

namespace {

// The tests compare results with EXPECT_EQ on the object handles themselves. That works for these
// two kinds because equal small ints, and equal qstrs, give equal handles; tuples, lists and built
// strings are compared through str_of instead.
ol_obj_t I(ol_int_t v) { return ol_obj_new_small_int(v); }
ol_obj_t Q(qstr q) { return ol_obj_new_qstr(q); }

template <typename F>
std::string raise_text(F fn) {
    // A run that raises nothing yields an empty string, so a missing exception shows up as a
    // failed text comparison, and comparing against "" is enough to check that something was
    // raised.
    ol_obj_t exc = raised_by(fn);
    return exc == OL_OBJ_NULL ? std::string() : str_of(exc, PRINT_EXC);
}

// A native function that returns its arguments as (positional tuple, sorted
// "k=v" text of the keywords), so calls can be checked in one comparison.
ol_obj_t echo(size_t n_args, const ol_obj_t *args, ol_map_t *kw) {
    std::string text = str_of(ol_obj_new_tuple(n_args, args), PRINT_REPR);
    // The map is a table with possible gaps, so the loop goes over alloc slots and skips the
    // unfilled ones. A keyword key=10 adds " key=10" after the tuple.
    for (size_t i = 0; i < kw->alloc; i++) {
        if (ol_map_slot_is_filled(kw, i)) {
            text.append(1, ' ').append(str_of(kw->table[i].key)).append(1, '=');
            text.append(str_of(kw->table[i].value, PRINT_REPR));
        }
    }
    return ol_obj_new_str(text.data(), text.size());
}
// The minimum of 0 positional arguments lets a test call it with nothing at all and get "()".
OL_DEFINE_CONST_FUN_OBJ_KW(echo_obj, 0, echo);
ol_obj_t ECHO = ol_obj_from_ptr(&echo_obj);

// A native iterator yielding 0 .. limit - 1, with no length.
struct counter_t {
    // The base has to stay the first member: an object's type is read through its address.
    ol_obj_base_t base;
    ol_int_t cur, limit;
};
ol_obj_t counter_next(ol_obj_t self_in) {
    counter_t *c = ol_obj_to_ptr<counter_t>(self_in);
    // The old value is returned and cur then moves on, so a limit of 2 gives 0, 1 and then the
    // stop sentinel on every further call. The end is reported by return value, not by raising.
    return c->cur < c->limit ? I(c->cur++) : OL_OBJ_STOP_ITERATION;
}
OL_DEFINE_CONST_OBJ_TYPE(counter_type, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT, iternext, counter_next);
ol_obj_t new_counter(ol_int_t limit) {
    counter_t *c = static_cast<counter_t *>(ol_obj_malloc_helper(sizeof(counter_t), &counter_type));
    c->limit = limit;
    return ol_obj_from_ptr(c);
}

// A native class with a method, a property and a plain member.
ol_obj_t thing_double(ol_obj_t self, ol_obj_t x) {
    (void)self;
    // Going through ol_binary_op keeps the result an ordinary object: 21 becomes 42. Because self
    // isn't used, a wrong binding shows up as a wrong argument count or a wrong x.
    return ol_binary_op(OL_BINARY_OP_MULTIPLY, x, I(2));
}
OL_DEFINE_CONST_FUN_OBJ_2(thing_double_obj, thing_double);
// Returns a qstr rather than the property object, so a load that forgot to call the getter can't
// pass.
ol_obj_t thing_getter(ol_obj_t) { return Q(OL_QSTR_value); }
OL_DEFINE_CONST_FUN_OBJ_1(thing_getter_obj, thing_getter);
// The trace the setter leaves for a test to look at. It outlives the heap that each test sets up
// and tears down, so it suits immediate values such as I(5), not heap objects.
ol_obj_t last_set = OL_OBJ_NULL;
ol_obj_t thing_setter(ol_obj_t, ol_obj_t v) {
    last_set = v;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(thing_setter_obj, thing_setter);
// The three entries are getter, setter and deleter. None as the deleter is what makes deleting the
// attribute fail while storing to it works.
const ol_obj_property_t thing_prop = {{&ol_type_property},
                                      {ol_obj_from_ptr(&thing_getter_obj), ol_obj_from_ptr(&thing_setter_obj),
                                       ol_const_none}};
// One member of each kind that attribute lookup must treat differently: a function to bind, a
// property to call and an int to hand back as it is. The names are just existing qstrs;
// thing_double is reached as "copy".
const ol_rom_map_elem_t thing_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_copy), OL_ROM_PTR(&thing_double_obj)},
    {OL_ROM_QSTR(OL_QSTR_value), OL_ROM_PTR(&thing_prop)},
    {OL_ROM_QSTR(OL_QSTR_count), OL_ROM_INT(7)},
};
const ol_obj_dict_t thing_locals = {{&ol_type_dict}, ol_map_fixed(thing_locals_table)};
// The type's name is the qstr for "object", so that is the word the error messages below contain.
const ol_obj_type_t thing_type = {{&ol_type_type}, OL_TYPE_FLAG_SPECIAL_ACCESSORS, OL_QSTR_object,
                                  ol_type_slot_indices({OL_SLOT_locals_dict}), {{.locals_dict = &thing_locals}}};
// The same members without the flag that makes properties visible.
const ol_obj_type_t plain_thing_type = {{&ol_type_type}, OL_TYPE_FLAG_NONE, OL_QSTR_object,
                                        ol_type_slot_indices({OL_SLOT_locals_dict}), {{.locals_dict = &thing_locals}}};
// An instance is just the header with its type. It has no storage of its own, so its members come
// from the type's locals dict and a store succeeds only through a property.
ol_obj_t new_thing(const ol_obj_type_t *t) {
    return ol_obj_from_ptr(ol_obj_malloc_helper(sizeof(ol_obj_base_t), t));
}

// The base fixture starts the run with init_interpreter false, so it provides memory and interned
// strings but no module state; this one adds that state with ol_init.
class RuntimeTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // Here pystack_ is the fixture's own array, which hides the base's pointer of the same
        // name, so sizeof gives 1024 and not the size of a pointer. From this call on, the Python
        // stack lives in that array instead of the block the base set up.
        ol_pystack_init(pystack_, pystack_ + sizeof(pystack_));
        ol_init();
    }
    alignas(8) byte pystack_[1024];
};

TEST_F(RuntimeTest, StartOfRun) {
    // At module level both names refer to one dict, the one of __main__, so a name stored at the
    // top is global at once.
    EXPECT_EQ(ol_locals_get(), ol_globals_get());
    EXPECT_EQ(ol_globals_get(), OL_STATE_VM(dict_main));
    EXPECT_EQ(ol_load_name(OL_QSTR___name__), Q(OL_QSTR___main__));
    EXPECT_EQ(str_of(OL_STATE_VM(ol_sys_path), PRINT_REPR), "['']");
    EXPECT_EQ(str_of(ol_obj_from_ptr(&OL_STATE_VM(ol_sys_argv)), PRINT_REPR), "[]");
}

TEST_F(RuntimeTest, NameLookupOrder) {
    ol_store_name(OL_QSTR_value, I(1));
    EXPECT_EQ(ol_load_global(OL_QSTR_value), I(1));
    // Built-ins are found last and can be shadowed.
    EXPECT_EQ(ol_load_name(OL_QSTR_len), ol_obj_from_ptr(&ol_builtin_len_obj));
    // The store goes into the globals dict, which is searched before the built-ins; the built-in
    // entry itself isn't changed.
    ol_store_global(OL_QSTR_len, I(2));
    EXPECT_EQ(ol_load_name(OL_QSTR_len), I(2));
    // Separate locals are searched before the globals by LOAD_NAME only.
    ol_obj_t locals = ol_obj_new_dict(0);
    // From here locals and globals are two dicts. The next store puts 3 in the locals, while the 1
    // stored earlier stays in the globals.
    ol_locals_set(ol_obj_to_ptr<ol_obj_dict_t>(locals));
    ol_store_name(OL_QSTR_value, I(3));
    EXPECT_EQ(ol_load_name(OL_QSTR_value), I(3));
    EXPECT_EQ(ol_load_global(OL_QSTR_value), I(1));
    // Deleting removes the name from the locals alone, so the load after it falls through to the
    // global 1. A second delete raises KeyError although that global still exists: unlike a load,
    // a delete doesn't go on to the next dict.
    ol_delete_name(OL_QSTR_value);
    EXPECT_EQ(ol_load_name(OL_QSTR_value), I(1));
    EXPECT_EQ(raise_text([] { ol_delete_name(OL_QSTR_value); }), "KeyError: value");
    ol_delete_global(OL_QSTR_value);
    EXPECT_EQ(raise_text([] { ol_load_name(OL_QSTR_value); }), "NameError: name 'value' isn't defined");
}

TEST_F(RuntimeTest, PendingException) {
    ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);  // nothing pending
    ol_sched_keyboard_interrupt();
    // In this mode the exception must stay in its slot, so that a later call that may raise still
    // finds it.
    ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_ONLY);
    EXPECT_EQ(ol_obj_t(OL_STATE_THREAD(ol_pending_exception)), ol_kbd_exception());
    ol_obj_t exc = raised_by([] { ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS); });
    EXPECT_EQ(exc, ol_kbd_exception());
    // Raising has to empty the slot, or the same interrupt would be raised again at the next
    // check.
    EXPECT_EQ(ol_obj_t(OL_STATE_THREAD(ol_pending_exception)), OL_OBJ_NULL);
    ol_sched_keyboard_interrupt();
    // The third mode drops the exception: null from raised_by says that the call returned
    // normally, and the slot is empty afterwards.
    EXPECT_EQ(raised_by([] { ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS); }),
              OL_OBJ_NULL);
    EXPECT_EQ(ol_obj_t(OL_STATE_THREAD(ol_pending_exception)), OL_OBJ_NULL);
}

TEST_F(RuntimeTest, CallErrors) {
    EXPECT_EQ(raise_text([] { ol_call_function_0(I(1)); }), "TypeError: 'int' object isn't callable");
    ol_obj_t len = ol_obj_from_ptr(&ol_builtin_len_obj);
    EXPECT_EQ(raise_text([&] { ol_call_function_0(len); }),
              "TypeError: function takes 1 positional arguments but 0 were given");
    // The arguments lie flat, positionals first and then key and value pairs, so 1 positional and
    // 1 keyword take 1 + 2 * 1 = 3 entries. The positional count is right for len, which leaves
    // the keyword as the only thing to complain about.
    ol_obj_t kw[3] = {ol_const_empty_tuple(), Q(OL_QSTR_key), I(1)};
    EXPECT_EQ(raise_text([&] { ol_call_function_n_kw(len, 1, 1, kw); }),
              "TypeError: function doesn't take keyword arguments");
    EXPECT_EQ(ol_call_function_1(len, ol_const_empty_tuple()), I(0));
}

TEST_F(RuntimeTest, MethodCallPrependsSelf) {
    // The layout is function, self, then the positionals. The count of 2 passed below covers just
    // I(2) and I(3); self is added when its slot isn't null, which gives three arguments in the
    // first call and two in the second.
    ol_obj_t args[4] = {ECHO, I(1), I(2), I(3)};
    EXPECT_EQ(str_of(ol_call_method_n_kw(2, 0, args)), "(1, 2, 3)");
    args[1] = OL_OBJ_NULL;
    EXPECT_EQ(str_of(ol_call_method_n_kw(2, 0, args)), "(2, 3)");
}

TEST_F(RuntimeTest, StarArgumentsArePackedOnThePythonStack) {
    ol_obj_t three[3] = {I(1), I(2), I(3)};
    ol_obj_t dict = ol_obj_new_dict(0);
    ol_obj_dict_store(dict, ol_obj_new_str("y", 1), I(20));
    // The counter has no length, so the room for the packed arguments isn't known beforehand. The
    // mark is taken here to check that all the space used on the Python stack is given back after
    // the call.
    byte *before = OL_STATE_THREAD(pystack_cur);
    // f(self, 0, *(1, 2, 3), *counter(5), x=10, **{'y': 20})
    ol_obj_t args[] = {ECHO, Q(OL_QSTR_self), I(0), ol_obj_new_tuple(3, three), new_counter(5),
                       Q(OL_QSTR_key), I(10), OL_OBJ_NULL, dict, I(0b110)};
    // The low byte counts 3 positionals (0, the tuple and the counter) and the next byte 2
    // keywords; self isn't counted, as the first argument, true, announces it. A null key marks
    // its value as a ** dict. The last entry, 0b110, has a bit for each starred positional: bits 1
    // and 2 are the tuple and the counter, bit 0 is the plain 0.
    ol_obj_t r = ol_call_method_n_kw_var(true, 3 | 2 << 8, args);
    EXPECT_EQ(str_of(r), "('self', 0, 1, 2, 3, 0, 1, 2, 3, 4) key=10 y=20");
    EXPECT_EQ(OL_STATE_THREAD(pystack_cur), before);

    // No arguments at all, and an empty * argument.
    ol_obj_t none[] = {ECHO, ol_const_empty_tuple(), I(1)};
    // With false there is no self slot, so the empty tuple is positional 0 and the mask 1 stars
    // it.
    EXPECT_EQ(str_of(ol_call_method_n_kw_var(false, 1, none)), "()");
}

TEST_F(RuntimeTest, AttributesBindMethodsAndHonourProperties) {
    ol_obj_t thing = new_thing(&thing_type);
    ol_obj_t dest[2];
    // The function and its self come back in two slots, so a method call needs no bound object. A
    // null dest[1] would mean that there is no self to pass.
    ol_load_method(thing, OL_QSTR_copy, dest);
    EXPECT_EQ(dest[0], ol_obj_from_ptr(&thing_double_obj));
    EXPECT_EQ(dest[1], thing);
    // A plain load has one value to return, so function and self are joined in one callable;
    // calling it with 21 passes both thing and 21.
    ol_obj_t bound = ol_load_attr(thing, OL_QSTR_copy);
    EXPECT_EQ(ol_call_function_1(bound, I(21)), I(42));
    EXPECT_EQ(ol_load_attr(thing, OL_QSTR_count), I(7));
    EXPECT_EQ(ol_load_attr(thing, OL_QSTR___class__), ol_obj_from_ptr(&thing_type));
    EXPECT_EQ(ol_load_attr(thing, OL_QSTR_value), Q(OL_QSTR_value));
    ol_store_attr(thing, OL_QSTR_value, I(5));
    EXPECT_EQ(last_set, I(5));
    // A null value asks for deletion. The property has a setter but None as its deleter, so this
    // fails with the same message as a store to a member that can't be set.
    EXPECT_EQ(raise_text([&] { ol_store_attr(thing, OL_QSTR_value, OL_OBJ_NULL); }),
              "AttributeError: can't set attribute 'value'");
    EXPECT_EQ(raise_text([&] { ol_store_attr(thing, OL_QSTR_count, I(1)); }),
              "AttributeError: can't set attribute 'count'");

    // Without the special-accessor flag a property is not an attribute.
    ol_obj_t plain = new_thing(&plain_thing_type);
    // The "maybe" form reports a miss with a null dest[0], where ol_load_attr raises.
    ol_load_method_maybe(plain, OL_QSTR_value, dest);
    EXPECT_EQ(dest[0], OL_OBJ_NULL);
    EXPECT_EQ(raise_text([&] { ol_load_attr(plain, OL_QSTR_value); }),
              "AttributeError: 'object' object has no attribute 'value'");
    EXPECT_EQ(raise_text([] { ol_load_attr(ol_obj_from_ptr(&ol_type_int), OL_QSTR_value); }),
              "AttributeError: type object 'int' has no attribute 'value'");

    // The protected form turns AttributeError into "not found" only.
    ol_load_method_protected(plain, OL_QSTR_value, dest, false);
    EXPECT_EQ(dest[0], OL_OBJ_NULL);
}

TEST_F(RuntimeTest, MembersFetchedFromTheClass) {
    ol_obj_t dest[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
    // A null instance means the function was taken from the class, so the caller supplies self. It
    // comes back wrapped in an object that checks the type of its first argument before the native
    // code treats it as a thing.
    ol_convert_member_lookup(OL_OBJ_NULL, &thing_type, ol_obj_from_ptr(&thing_double_obj), dest);
    ASSERT_TRUE(ol_obj_is_type(dest[0], &ol_type_checked_fun));
    EXPECT_EQ(dest[1], OL_OBJ_NULL);
    ol_obj_t checked = dest[0];
    EXPECT_EQ(ol_call_function_2(checked, new_thing(&thing_type), I(4)), I(8));
    EXPECT_EQ(raise_text([&] { ol_call_function_2(checked, I(1), I(4)); }),
              "TypeError: self must be of type object, not int");
    // Exact type only: a type sharing the layout is rejected too.
    ol_obj_t other = new_thing(&plain_thing_type);
    // Both types are named "object", so the message can't tell them apart; the test just asks that
    // the call raises.
    EXPECT_NE(raise_text([&] { ol_call_function_2(checked, other, I(4)); }), "");

    ol_obj_t sm = ol_obj_from_ptr(ol_obj_malloc_helper(sizeof(ol_obj_static_class_method_t), &ol_type_staticmethod));
    ol_obj_to_ptr<ol_obj_static_class_method_t>(sm)->fun = ECHO;
    // Both slots are cleared before a lookup, so that a value left by the one before can't satisfy
    // the checks.
    dest[0] = dest[1] = OL_OBJ_NULL;
    ol_convert_member_lookup(I(1), &thing_type, sm, dest);
    // The wrapped function comes out bare, and dest[1] stays null although an instance was given.
    EXPECT_EQ(dest[0], ECHO);
    EXPECT_EQ(dest[1], OL_OBJ_NULL);

    ol_obj_t cm = ol_obj_from_ptr(ol_obj_malloc_helper(sizeof(ol_obj_static_class_method_t), &ol_type_classmethod));
    ol_obj_to_ptr<ol_obj_static_class_method_t>(cm)->fun = ECHO;
    dest[0] = dest[1] = OL_OBJ_NULL;
    ol_convert_member_lookup(I(1), &thing_type, cm, dest);
    // The class passed as self is the type of the instance, int for I(1), and not the type
    // argument. The type argument is used when there is no instance, as in the next lookup.
    EXPECT_EQ(dest[1], ol_obj_from_ptr(&ol_type_int));
    ol_convert_member_lookup(OL_OBJ_NULL, &thing_type, cm, dest);
    EXPECT_EQ(dest[1], ol_obj_from_ptr(&thing_type));
}

TEST_F(RuntimeTest, IterationProtocol) {
    EXPECT_EQ(raise_text([] { ol_getiter(I(1), nullptr); }), "TypeError: 'int' object isn't iterable");
    EXPECT_EQ(raise_text([] { ol_iternext(I(1)); }), "TypeError: 'int' object isn't an iterator");
    ol_obj_t counter = new_counter(2);
    EXPECT_EQ(ol_getiter(counter, nullptr), counter);
    // it.__next__() works on every native iterator.
    ol_obj_t next = ol_load_attr(counter, OL_QSTR___next__);
    // The loaded method works on the same counter and not on a copy: it takes 0, and the direct
    // call that follows gets 1.
    EXPECT_EQ(ol_call_function_0(next), I(0));
    EXPECT_EQ(ol_iternext(counter), I(1));
    // The same end has two forms: the sentinel from ol_iternext, and a raised StopIteration from
    // __next__, whose text ends after ": " because it has no argument.
    EXPECT_EQ(ol_iternext(counter), OL_OBJ_STOP_ITERATION);
    EXPECT_EQ(raise_text([&] { ol_call_function_0(next); }), "StopIteration: ");

    ol_obj_t ret;
    EXPECT_EQ(ol_resume(new_counter(1), ol_const_none, OL_OBJ_NULL, &ret), OL_VM_RETURN_YIELD);
    EXPECT_EQ(ret, I(0));
    // The counter was used up above, so resuming it counts as a normal return with None, whereas
    // the fresh one just yielded its 0.
    EXPECT_EQ(ol_resume(counter, ol_const_none, OL_OBJ_NULL, &ret), OL_VM_RETURN_NORMAL);
    EXPECT_EQ(ret, ol_const_none);
    // An object without throw hands the exception back; StopIteration is
    // turned into RuntimeError.
    ol_obj_t stop = ol_obj_new_exception(&ol_type_StopIteration);
    EXPECT_EQ(ol_resume(counter, OL_OBJ_NULL, stop, &ret), OL_VM_RETURN_EXCEPTION);
    EXPECT_EQ(str_of(ret, PRINT_EXC), "RuntimeError: generator raised StopIteration");
}

TEST_F(RuntimeTest, UnpackSequence) {
    ol_obj_t two[2] = {I(1), I(2)};
    ol_obj_t items[4];
    // Values are stored back to front: the first lands at the highest index. For (1, 2) that
    // leaves 2 in items[0] and 1 in items[1].
    ol_unpack_sequence(ol_obj_new_tuple(2, two), 2, items);
    EXPECT_EQ(items[0], I(2));
    EXPECT_EQ(items[1], I(1));
    ol_unpack_sequence(new_counter(3), 3, items);
    EXPECT_EQ(items[0], I(2));
    EXPECT_EQ(items[2], I(0));

    ol_obj_t three[3] = {I(1), I(2), I(3)};
    ol_obj_t list3 = ol_obj_new_list(3, three);
    ol_obj_t tuple2 = ol_obj_new_tuple(2, two);
    ol_obj_t *out = items;
    EXPECT_EQ(raise_text([&] { ol_unpack_sequence(list3, 2, out); }),
              "ValueError: too many values to unpack (expected 2)");
    EXPECT_EQ(raise_text([&] { ol_unpack_sequence(tuple2, 3, out); }),
              "ValueError: need more than 2 values to unpack");
    // Without a length the surplus shows only when the iterator gives a value beyond the two
    // expected; in the opposite case the message names the 3 values it did give.
    EXPECT_EQ(raise_text([&] { ol_unpack_sequence(new_counter(3), 2, out); }),
              "ValueError: too many values to unpack (expected 2)");
    EXPECT_EQ(raise_text([&] { ol_unpack_sequence(new_counter(3), 4, out); }),
              "ValueError: need more than 3 values to unpack");
}

TEST_F(RuntimeTest, UnpackWithStarTarget) {
    ol_obj_t four[4] = {I(1), I(2), I(3), I(4)};
    ol_obj_t items[3];
    // a, *b, c = [1, 2, 3, 4]: c at the lowest index, a at the highest.
    ol_unpack_ex(ol_obj_new_list(4, four), 1 | 1 << 8, items);
    EXPECT_EQ(items[0], I(4));
    EXPECT_EQ(str_of(items[1], PRINT_REPR), "[2, 3]");
    EXPECT_EQ(items[2], I(1));
    ol_unpack_ex(new_counter(5), 1 | 1 << 8, items);
    EXPECT_EQ(items[0], I(4));
    EXPECT_EQ(str_of(items[1], PRINT_REPR), "[1, 2, 3]");
    EXPECT_EQ(items[2], I(0));
    // Two targets before the star and none after it put the starred list at index 0. The counter's
    // two values are used up by then, so the list is empty, which is no error.
    ol_unpack_ex(new_counter(2), 2, items);
    EXPECT_EQ(str_of(items[0], PRINT_REPR), "[]");

    ol_obj_t one = ol_obj_new_list(1, four);
    ol_obj_t *out = items;
    EXPECT_EQ(raise_text([&] { ol_unpack_ex(one, 1 | 1 << 8, out); }),
              "ValueError: need more than 1 values to unpack");
    EXPECT_EQ(raise_text([&] { ol_unpack_ex(new_counter(1), 2, out); }),
              "ValueError: need more than 1 values to unpack");
    // One value goes to the target before the star, and the one left over can't fill the two after
    // it.
    EXPECT_EQ(raise_text([&] { ol_unpack_ex(new_counter(2), 1 | 2 << 8, out); }),
              "ValueError: need more than 1 values to unpack");
}

}  // namespace

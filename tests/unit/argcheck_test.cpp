// Argument checking: the signature-word arity check, the table-driven parser
// with keyword-only, required and absent parameters, and the validators.
#include "py/argcheck.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "test_support.h"

namespace {

ol_obj_t I(ol_int_t v) { return ol_obj_new_small_int(v); }
ol_obj_t Q(qstr q) { return ol_obj_new_qstr(q); }

// Runs fn and returns the text of the exception it raised, or an empty string when it raised none,
// so an empty expected text in a table means that the call must succeed.
template <typename F>
std::string raise_text(F fn) {
    ol_obj_t exc = raised_by(fn);
    return exc == OL_OBJ_NULL ? std::string() : str_of(exc, PRINT_EXC);
}

class ArgCheckTest : public InterpreterTest {};

TEST_F(ArgCheckTest, ArityCheck) {
    // The wording depends on the signature. With min equal to max the message names the exact
    // count; with a range it names the shortfall, so one argument for 3 to 4 reports 2 missing;
    // too many arguments name the maximum. The last row passes the largest count, 0xffff, against
    // the same maximum.
    struct {
        size_t n_args, n_kw, min, max;
        bool takes_kw;
        const char *error;
    } cases[] = {
        {1, 0, 1, 1, false, ""},
        {0, 0, 1, 1, false, "TypeError: function takes 1 positional arguments but 0 were given"},
        {0, 0, 1, 2, false, "TypeError: function missing 1 required positional arguments"},
        {1, 0, 3, 4, false, "TypeError: function missing 2 required positional arguments"},
        {3, 0, 1, 2, false, "TypeError: function expected at most 2 arguments, got 3"},
        {1, 1, 1, 2, false, "TypeError: function doesn't take keyword arguments"},
        {1, 1, 1, 2, true, ""},
        {0xffff, 0, 0, 0xffff, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(raise_text([&] { ol_arg_check_num(c.n_args, c.n_kw, c.min, c.max, c.takes_kw); }), c.error);
    }
}

// Indexes into both allowed and the parsed values, so their order must match the table. The names
// differ from the keywords: ARG_a is start, ARG_flag is step, ARG_obj is value and ARG_kwonly is
// key.
enum { ARG_a, ARG_flag, ARG_obj, ARG_kwonly };
// Only start is required. When left out, step becomes true, value stays null and key becomes -3;
// key can be given by name only.
constexpr ol_arg_t allowed[] = {
    {OL_QSTR_start, OL_ARG_INT | OL_ARG_REQUIRED, ol_arg_val_t()},
    {OL_QSTR_step, OL_ARG_BOOL, ol_arg_val_t::of_bool(true)},
    {OL_QSTR_value, OL_ARG_OBJ, ol_arg_val_t()},
    {OL_QSTR_key, OL_ARG_INT | OL_ARG_KW_ONLY, ol_arg_val_t::of_int(-3)},
};

TEST_F(ArgCheckTest, ParsesPositionalAndKeywordArguments) {
    // The same array serves all three parses, so a default must overwrite what the parse before
    // left: the flag goes from false back to true, and key from 9 back to -3.
    ol_arg_val_t vals[4];
    // Positional values come first, then name and value pairs: two positionals and one keyword
    // make four entries. The integer 0 for step is converted to false.
    ol_obj_t args[] = {I(5), I(0), Q(OL_QSTR_key), I(9)};
    ol_arg_parse_all_kw_array(2, 1, args, 4, allowed, vals);
    EXPECT_EQ(vals[ARG_a].u_int, 5);
    EXPECT_FALSE(vals[ARG_flag].u_bool);
    // An absent object with a null default stays null, unlike an explicit None.
    EXPECT_EQ(vals[ARG_obj].u_obj, OL_OBJ_NULL);
    EXPECT_EQ(vals[ARG_kwonly].u_int, 9);

    // Keywords may come in any order, here value before the required start, and True is accepted
    // for an integer parameter as 1.
    ol_obj_t by_name[] = {Q(OL_QSTR_value), ol_const_none, Q(OL_QSTR_start), ol_const_true};
    ol_arg_parse_all_kw_array(0, 2, by_name, 4, allowed, vals);
    EXPECT_EQ(vals[ARG_a].u_int, 1);
    EXPECT_TRUE(vals[ARG_flag].u_bool);
    EXPECT_EQ(vals[ARG_obj].u_obj, ol_const_none);
    EXPECT_EQ(vals[ARG_kwonly].u_int, -3);

    // A dict map with a heap-str key matches the parameter of that name.
    ol_obj_t kw = ol_obj_new_dict(0);
    ol_obj_dict_store(kw, ol_obj_new_str("start", 5), I(8));
    // With no positional arguments the array pointer may be null.
    ol_arg_parse_all(0, nullptr, ol_obj_dict_get_map(kw), 4, allowed, vals);
    EXPECT_EQ(vals[ARG_a].u_int, 8);
}

TEST_F(ArgCheckTest, ParseErrors) {
    ol_arg_val_t vals[4];
    ol_arg_val_t *out = vals;
    ol_obj_t four_pos[] = {I(1), I(2), I(3), I(4)};
    // The table has four entries, but key is keyword-only, so at most three values can be
    // positional and the fourth is extra.
    EXPECT_EQ(raise_text([&] { ol_arg_parse_all_kw_array(4, 0, four_pos, 4, allowed, out); }),
              "TypeError: extra positional arguments given");
    // A table length of 3 hides key; the fourth value is still one too many.
    EXPECT_EQ(raise_text([&] { ol_arg_parse_all_kw_array(4, 0, four_pos, 3, allowed, out); }),
              "TypeError: extra positional arguments given");
    // Both counts are zero, so the values in four_pos do not count as arguments and start is
    // missing.
    EXPECT_EQ(raise_text([&] { ol_arg_parse_all_kw_array(0, 0, four_pos, 4, allowed, out); }),
              "TypeError: 'start' argument required");
    // The leading 1 fills start, which leaves the unknown name as the only error.
    ol_obj_t unknown[] = {I(1), Q(OL_QSTR_stop), I(2)};
    EXPECT_EQ(raise_text([&] { ol_arg_parse_all_kw_array(1, 1, unknown, 4, allowed, out); }),
              "TypeError: unexpected keyword argument 'stop'");
    // Naming a parameter that was already filled positionally.
    ol_obj_t twice[] = {I(1), Q(OL_QSTR_start), I(2)};
    // A parameter already filled by position gets the same message as a name that is not in the
    // table.
    EXPECT_EQ(raise_text([&] { ol_arg_parse_all_kw_array(1, 1, twice, 4, allowed, out); }),
              "TypeError: unexpected keyword argument 'start'");
    // With a keyword count of zero this interned string is a positional value for start, not a
    // parameter name.
    ol_obj_t not_int[] = {Q(OL_QSTR_value)};
    EXPECT_EQ(raise_text([&] { ol_arg_parse_all_kw_array(1, 0, not_int, 4, allowed, out); }),
              "TypeError: can't convert str to int");
}

TEST_F(ArgCheckTest, Validators) {
    // The upper bound is inclusive: 4 passes for 0 to 4, and 5 fails in the table below.
    EXPECT_EQ(ol_arg_validate_int_range(4, 0, 4, OL_QSTR_value), 4);
    EXPECT_EQ(ol_arg_validate_int_min(0, 0, OL_QSTR_value), 0);
    // A bool passes as an integer, and in the next check an integer passes as a float.
    EXPECT_EQ(ol_arg_validate_type_int(ol_const_true, OL_QSTR_value), 1);
    EXPECT_EQ(ol_arg_validate_type_float(I(3), OL_QSTR_value), 3.0f);
    // A null object stands for an argument left out and yields the default, 1.5.
    EXPECT_EQ(ol_arg_validate_obj_float_non_negative(OL_OBJ_NULL, 1.5f, OL_QSTR_value), 1.5f);
    ol_obj_t tuple = ol_const_empty_tuple();
    // The type validators hand back the object they were given, so a caller can use the result
    // directly.
    EXPECT_EQ(ol_arg_validate_type_or_none(ol_const_none, &ol_type_tuple, OL_QSTR_value), ol_const_none);
    EXPECT_EQ(ol_arg_validate_type(tuple, &ol_type_tuple, OL_QSTR_value), tuple);

    // The lambdas capture nothing, which lets them convert to plain function pointers; a case that
    // needs objects has to create them inside its own body. The same value and bounds, 5 against 0
    // to 4, give ValueError from the range check and IndexError from the index check.
    struct {
        const char *error;
        void (*fn)();
    } cases[] = {
        {"ValueError: value must be 0-4", [] { ol_arg_validate_int_range(5, 0, 4, OL_QSTR_value); }},
        {"IndexError: value out of range", [] { ol_arg_validate_index_range(5, 0, 4, OL_QSTR_value); }},
        {"ValueError: value must be >= 2", [] { ol_arg_validate_int_min(1, 2, OL_QSTR_value); }},
        {"ValueError: value length must be 3", [] { ol_arg_validate_length(2, 3, OL_QSTR_value); }},
        {"ValueError: value length must be >= 3", [] { ol_arg_validate_length_min(2, 3, OL_QSTR_value); }},
        {"TypeError: value must be of type tuple, not list",
         [] { ol_arg_validate_type(ol_obj_new_list(0, nullptr), &ol_type_tuple, OL_QSTR_value); }},
        {"TypeError: value must be of type tuple or None, not int",
         [] { ol_arg_validate_type_or_none(I(1), &ol_type_tuple, OL_QSTR_value); }},
        {"TypeError: value must be of type int, not NoneType",
         [] { ol_arg_validate_type_int(ol_const_none, OL_QSTR_value); }},
        {"TypeError: value must be of type float, not str",
         [] { ol_arg_validate_type_float(Q(OL_QSTR_value), OL_QSTR_value); }},
        {"ValueError: value must be >= 0",
         [] { ol_arg_validate_obj_float_non_negative(ol_obj_new_float(-0.5f), 0, OL_QSTR_value); }},
        {"ValueError: Invalid value", [] { ol_arg_error_invalid(OL_QSTR_value); }},
        {"NotImplementedError: keyword argument(s) not implemented - use normal args instead",
         [] { ol_arg_error_unimpl_kw(); }},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(raise_text(c.fn), c.error);
    }
}

}  // namespace

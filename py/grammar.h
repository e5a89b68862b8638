// The Python grammar as one list of rules, in id order. The rule ids and the
// parser's three constant tables are all generated from this list, so a rule is
// written once. Each entry is (name, kind, arguments): kinds OR(n), AND(n),
// LIST (item (sep item)*), PLUS (one or more items), LIST_T (LIST with an
// optional trailing separator), with the flags PASS (pass the single non-null
// result through) and EXTRA (a null child at the end for the compiler);
// arguments TOK(token kind without OL_TOKEN_), RUL(rule), OPT(optional rule).
#pragma once

#include <cstdint>

// Ids 0-57 are the rules the compiler dispatches on, 58 is const_object; the
// others only shape the parse.
#define OL_GRAMMAR_RULES(DEF_RULE) \
    DEF_RULE(file_input, AND(1) | PASS, OPT(file_input_2)) \
    DEF_RULE(file_input_2, PLUS, RUL(file_input_3)) \
    DEF_RULE(decorated, AND(2) | PASS, RUL(decorators), RUL(decorated_body)) \
    DEF_RULE(funcdef, AND(8) | EXTRA, TOK(KW_DEF), TOK(NAME), TOK(DEL_PAREN_OPEN), OPT(typedargslist), TOK(DEL_PAREN_CLOSE), OPT(funcdefrettype), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(simple_stmt_2, LIST_T, RUL(small_stmt), TOK(DEL_SEMICOLON)) \
    DEF_RULE(expr_stmt, AND(2), RUL(testlist_star_expr), OPT(expr_stmt_2)) \
    DEF_RULE(testlist_star_expr, LIST_T, RUL(testlist_star_expr_2), TOK(DEL_COMMA)) \
    DEF_RULE(del_stmt, AND(2), TOK(KW_DEL), RUL(exprlist)) \
    DEF_RULE(pass_stmt, AND(1), TOK(KW_PASS)) \
    DEF_RULE(break_stmt, AND(1), TOK(KW_BREAK)) \
    DEF_RULE(continue_stmt, AND(1), TOK(KW_CONTINUE)) \
    DEF_RULE(return_stmt, AND(2), TOK(KW_RETURN), OPT(testlist)) \
    DEF_RULE(yield_stmt, AND(1), RUL(yield_expr)) \
    DEF_RULE(raise_stmt, AND(2), TOK(KW_RAISE), OPT(raise_stmt_arg)) \
    DEF_RULE(import_name, AND(2), TOK(KW_IMPORT), RUL(dotted_as_names)) \
    DEF_RULE(import_from, AND(4), TOK(KW_FROM), RUL(import_from_2), TOK(KW_IMPORT), RUL(import_from_3)) \
    DEF_RULE(global_stmt, AND(2), TOK(KW_GLOBAL), RUL(name_list)) \
    DEF_RULE(nonlocal_stmt, AND(2), TOK(KW_NONLOCAL), RUL(name_list)) \
    DEF_RULE(assert_stmt, AND(3), TOK(KW_ASSERT), RUL(test), OPT(assert_stmt_extra)) \
    DEF_RULE(async_stmt, AND(2), TOK(KW_ASYNC), RUL(async_stmt_2)) \
    DEF_RULE(if_stmt, AND(6), TOK(KW_IF), RUL(namedexpr_test), TOK(DEL_COLON), RUL(suite), OPT(if_stmt_elif_list), OPT(else_stmt)) \
    DEF_RULE(while_stmt, AND(5), TOK(KW_WHILE), RUL(namedexpr_test), TOK(DEL_COLON), RUL(suite), OPT(else_stmt)) \
    DEF_RULE(for_stmt, AND(7), TOK(KW_FOR), RUL(exprlist), TOK(KW_IN), RUL(testlist), TOK(DEL_COLON), RUL(suite), OPT(else_stmt)) \
    DEF_RULE(try_stmt, AND(4), TOK(KW_TRY), TOK(DEL_COLON), RUL(suite), RUL(try_stmt_2)) \
    DEF_RULE(with_stmt, AND(4), TOK(KW_WITH), RUL(with_stmt_list), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(suite_block_stmts, PLUS, RUL(stmt)) \
    DEF_RULE(namedexpr_test, AND(2) | PASS, RUL(test), OPT(namedexpr_test_2)) \
    DEF_RULE(test_if_expr, AND(2) | PASS, RUL(or_test), OPT(test_if_else)) \
    DEF_RULE(lambdef, AND(4) | EXTRA, TOK(KW_LAMBDA), OPT(varargslist), TOK(DEL_COLON), RUL(test)) \
    DEF_RULE(lambdef_nocond, AND(4) | EXTRA, TOK(KW_LAMBDA), OPT(varargslist), TOK(DEL_COLON), RUL(test_nocond)) \
    DEF_RULE(or_test, LIST, RUL(and_test), TOK(KW_OR)) \
    DEF_RULE(and_test, LIST, RUL(not_test), TOK(KW_AND)) \
    DEF_RULE(not_test_2, AND(2), TOK(KW_NOT), RUL(not_test)) \
    DEF_RULE(comparison, LIST, RUL(expr), RUL(comp_op)) \
    DEF_RULE(star_expr, AND(2), TOK(OP_STAR), RUL(expr)) \
    DEF_RULE(expr, LIST, RUL(xor_expr), TOK(OP_PIPE)) \
    DEF_RULE(xor_expr, LIST, RUL(and_expr), TOK(OP_CARET)) \
    DEF_RULE(and_expr, LIST, RUL(shift_expr), TOK(OP_AMPERSAND)) \
    DEF_RULE(shift_expr, LIST, RUL(arith_expr), RUL(shift_op)) \
    DEF_RULE(arith_expr, LIST, RUL(term), RUL(arith_op)) \
    DEF_RULE(term, LIST, RUL(factor), RUL(term_op)) \
    DEF_RULE(factor_2, AND(2) | PASS, RUL(factor_op), RUL(factor)) \
    DEF_RULE(power, AND(2) | PASS, RUL(atom_expr), OPT(power_dbl_star)) \
    DEF_RULE(atom_expr_await, AND(3), TOK(KW_AWAIT), RUL(atom), OPT(atom_expr_trailers)) \
    DEF_RULE(atom_expr_normal, AND(2) | PASS, RUL(atom), OPT(atom_expr_trailers)) \
    DEF_RULE(atom_paren, AND(3), TOK(DEL_PAREN_OPEN), OPT(atom_2b), TOK(DEL_PAREN_CLOSE)) \
    DEF_RULE(atom_bracket, AND(3), TOK(DEL_BRACKET_OPEN), OPT(testlist_comp), TOK(DEL_BRACKET_CLOSE)) \
    DEF_RULE(atom_brace, AND(3), TOK(DEL_BRACE_OPEN), OPT(dictorsetmaker), TOK(DEL_BRACE_CLOSE)) \
    DEF_RULE(trailer_paren, AND(3), TOK(DEL_PAREN_OPEN), OPT(arglist), TOK(DEL_PAREN_CLOSE)) \
    DEF_RULE(trailer_bracket, AND(3), TOK(DEL_BRACKET_OPEN), RUL(subscriptlist), TOK(DEL_BRACKET_CLOSE)) \
    DEF_RULE(trailer_period, AND(2), TOK(DEL_PERIOD), TOK(NAME)) \
    DEF_RULE(subscriptlist, LIST_T, RUL(subscript), TOK(DEL_COMMA)) \
    DEF_RULE(subscript_2, AND(2) | PASS, RUL(test), OPT(subscript_3)) \
    DEF_RULE(subscript_3, AND(2), TOK(DEL_COLON), OPT(subscript_3b)) \
    DEF_RULE(testlist, LIST_T, RUL(test), TOK(DEL_COMMA)) \
    DEF_RULE(dictorsetmaker_item, AND(2) | PASS, RUL(test), OPT(generic_colon_test)) \
    DEF_RULE(classdef, AND(5) | EXTRA, TOK(KW_CLASS), TOK(NAME), OPT(classdef_2), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(yield_expr, AND(2), TOK(KW_YIELD), OPT(yield_arg)) \
    DEF_RULE(const_object, AND(0)) \
    DEF_RULE(generic_colon_test, AND(2) | PASS, TOK(DEL_COLON), RUL(test)) \
    DEF_RULE(generic_equal_test, AND(2) | PASS, TOK(DEL_EQUAL), RUL(test)) \
    DEF_RULE(single_input, OR(3), TOK(NEWLINE), RUL(simple_stmt), RUL(compound_stmt)) \
    DEF_RULE(file_input_3, OR(2), TOK(NEWLINE), RUL(stmt)) \
    DEF_RULE(eval_input, AND(2) | PASS, RUL(testlist), OPT(eval_input_2)) \
    DEF_RULE(eval_input_2, AND(1), TOK(NEWLINE)) \
    DEF_RULE(decorator, AND(4), TOK(OP_AT), RUL(dotted_name), OPT(trailer_paren), TOK(NEWLINE)) \
    DEF_RULE(decorators, PLUS, RUL(decorator)) \
    DEF_RULE(decorated_body, OR(3), RUL(classdef), RUL(funcdef), RUL(async_funcdef)) \
    DEF_RULE(async_funcdef, AND(2), TOK(KW_ASYNC), RUL(funcdef)) \
    DEF_RULE(funcdefrettype, AND(2) | PASS, TOK(DEL_MINUS_MORE), RUL(test)) \
    DEF_RULE(typedargslist, LIST_T, RUL(typedargslist_item), TOK(DEL_COMMA)) \
    DEF_RULE(typedargslist_item, OR(3), RUL(typedargslist_name), RUL(typedargslist_star), RUL(typedargslist_dbl_star)) \
    DEF_RULE(typedargslist_name, AND(3) | PASS, TOK(NAME), OPT(generic_colon_test), OPT(generic_equal_test)) \
    DEF_RULE(typedargslist_star, AND(2), TOK(OP_STAR), OPT(tfpdef)) \
    DEF_RULE(typedargslist_dbl_star, AND(3), TOK(OP_DBL_STAR), TOK(NAME), OPT(generic_colon_test)) \
    DEF_RULE(tfpdef, AND(2), TOK(NAME), OPT(generic_colon_test)) \
    DEF_RULE(varargslist, LIST_T, RUL(varargslist_item), TOK(DEL_COMMA)) \
    DEF_RULE(varargslist_item, OR(3), RUL(varargslist_name), RUL(varargslist_star), RUL(varargslist_dbl_star)) \
    DEF_RULE(varargslist_name, AND(2) | PASS, TOK(NAME), OPT(generic_equal_test)) \
    DEF_RULE(varargslist_star, AND(2), TOK(OP_STAR), OPT(vfpdef)) \
    DEF_RULE(varargslist_dbl_star, AND(2), TOK(OP_DBL_STAR), TOK(NAME)) \
    DEF_RULE(vfpdef, AND(1) | PASS, TOK(NAME)) \
    DEF_RULE(stmt, OR(2), RUL(compound_stmt), RUL(simple_stmt)) \
    DEF_RULE(simple_stmt, AND(2) | PASS, RUL(simple_stmt_2), TOK(NEWLINE)) \
    DEF_RULE(small_stmt, OR(8), RUL(del_stmt), RUL(pass_stmt), RUL(flow_stmt), RUL(import_stmt), RUL(global_stmt), RUL(nonlocal_stmt), RUL(assert_stmt), RUL(expr_stmt)) \
    DEF_RULE(expr_stmt_2, OR(3), RUL(annassign), RUL(expr_stmt_augassign), RUL(expr_stmt_assign_list)) \
    DEF_RULE(expr_stmt_augassign, AND(2) | PASS, RUL(augassign), RUL(expr_stmt_6)) \
    DEF_RULE(expr_stmt_assign_list, PLUS, RUL(expr_stmt_assign)) \
    DEF_RULE(expr_stmt_assign, AND(2) | PASS, TOK(DEL_EQUAL), RUL(expr_stmt_6)) \
    DEF_RULE(expr_stmt_6, OR(2), RUL(yield_expr), RUL(testlist_star_expr)) \
    DEF_RULE(testlist_star_expr_2, OR(2), RUL(star_expr), RUL(test)) \
    DEF_RULE(annassign, AND(3), TOK(DEL_COLON), RUL(test), OPT(expr_stmt_assign)) \
    DEF_RULE(augassign, OR(13), TOK(DEL_PLUS_EQUAL), TOK(DEL_MINUS_EQUAL), TOK(DEL_STAR_EQUAL), TOK(DEL_AT_EQUAL), TOK(DEL_SLASH_EQUAL), TOK(DEL_PERCENT_EQUAL), TOK(DEL_AMPERSAND_EQUAL), TOK(DEL_PIPE_EQUAL), TOK(DEL_CARET_EQUAL), TOK(DEL_DBL_LESS_EQUAL), TOK(DEL_DBL_MORE_EQUAL), TOK(DEL_DBL_STAR_EQUAL), TOK(DEL_DBL_SLASH_EQUAL)) \
    DEF_RULE(flow_stmt, OR(5), RUL(break_stmt), RUL(continue_stmt), RUL(return_stmt), RUL(raise_stmt), RUL(yield_stmt)) \
    DEF_RULE(raise_stmt_arg, AND(2) | PASS, RUL(test), OPT(raise_stmt_from)) \
    DEF_RULE(raise_stmt_from, AND(2) | PASS, TOK(KW_FROM), RUL(test)) \
    DEF_RULE(import_stmt, OR(2), RUL(import_name), RUL(import_from)) \
    DEF_RULE(import_from_2, OR(2), RUL(dotted_name), RUL(import_from_2b)) \
    DEF_RULE(import_from_2b, AND(2) | PASS, RUL(one_or_more_period_or_ellipsis), OPT(dotted_name)) \
    DEF_RULE(import_from_3, OR(3), TOK(OP_STAR), RUL(import_as_names_paren), RUL(import_as_names)) \
    DEF_RULE(import_as_names_paren, AND(3) | PASS, TOK(DEL_PAREN_OPEN), RUL(import_as_names), TOK(DEL_PAREN_CLOSE)) \
    DEF_RULE(one_or_more_period_or_ellipsis, PLUS, RUL(period_or_ellipsis)) \
    DEF_RULE(period_or_ellipsis, OR(2), TOK(DEL_PERIOD), TOK(ELLIPSIS)) \
    DEF_RULE(import_as_name, AND(2), TOK(NAME), OPT(as_name)) \
    DEF_RULE(dotted_as_name, AND(2) | PASS, RUL(dotted_name), OPT(as_name)) \
    DEF_RULE(as_name, AND(2) | PASS, TOK(KW_AS), TOK(NAME)) \
    DEF_RULE(import_as_names, LIST_T, RUL(import_as_name), TOK(DEL_COMMA)) \
    DEF_RULE(dotted_as_names, LIST, RUL(dotted_as_name), TOK(DEL_COMMA)) \
    DEF_RULE(dotted_name, LIST, TOK(NAME), TOK(DEL_PERIOD)) \
    DEF_RULE(name_list, LIST, TOK(NAME), TOK(DEL_COMMA)) \
    DEF_RULE(assert_stmt_extra, AND(2) | PASS, TOK(DEL_COMMA), RUL(test)) \
    DEF_RULE(compound_stmt, OR(9), RUL(if_stmt), RUL(while_stmt), RUL(for_stmt), RUL(try_stmt), RUL(with_stmt), RUL(funcdef), RUL(classdef), RUL(decorated), RUL(async_stmt)) \
    DEF_RULE(async_stmt_2, OR(3), RUL(funcdef), RUL(with_stmt), RUL(for_stmt)) \
    DEF_RULE(if_stmt_elif_list, PLUS, RUL(if_stmt_elif)) \
    DEF_RULE(if_stmt_elif, AND(4), TOK(KW_ELIF), RUL(namedexpr_test), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(try_stmt_2, OR(2), RUL(try_stmt_except_and_more), RUL(try_stmt_finally)) \
    DEF_RULE(try_stmt_except_and_more, AND(3) | PASS, RUL(try_stmt_except_list), OPT(else_stmt), OPT(try_stmt_finally)) \
    DEF_RULE(try_stmt_except, AND(4), TOK(KW_EXCEPT), OPT(try_stmt_as_name), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(try_stmt_as_name, AND(2) | PASS, RUL(test), OPT(as_name)) \
    DEF_RULE(try_stmt_except_list, PLUS, RUL(try_stmt_except)) \
    DEF_RULE(try_stmt_finally, AND(3), TOK(KW_FINALLY), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(else_stmt, AND(3) | PASS, TOK(KW_ELSE), TOK(DEL_COLON), RUL(suite)) \
    DEF_RULE(with_stmt_list, LIST, RUL(with_item), TOK(DEL_COMMA)) \
    DEF_RULE(with_item, AND(2) | PASS, RUL(test), OPT(with_item_as)) \
    DEF_RULE(with_item_as, AND(2) | PASS, TOK(KW_AS), RUL(expr)) \
    DEF_RULE(suite, OR(2), RUL(suite_block), RUL(simple_stmt)) \
    DEF_RULE(suite_block, AND(4) | PASS, TOK(NEWLINE), TOK(INDENT), RUL(suite_block_stmts), TOK(DEDENT)) \
    DEF_RULE(namedexpr_test_2, AND(2) | PASS, TOK(OP_ASSIGN), RUL(test)) \
    DEF_RULE(test, OR(2), RUL(lambdef), RUL(test_if_expr)) \
    DEF_RULE(test_if_else, AND(4), TOK(KW_IF), RUL(or_test), TOK(KW_ELSE), RUL(test)) \
    DEF_RULE(test_nocond, OR(2), RUL(lambdef_nocond), RUL(or_test)) \
    DEF_RULE(not_test, OR(2), RUL(not_test_2), RUL(comparison)) \
    DEF_RULE(comp_op, OR(9), TOK(OP_LESS), TOK(OP_MORE), TOK(OP_DBL_EQUAL), TOK(OP_LESS_EQUAL), TOK(OP_MORE_EQUAL), TOK(OP_NOT_EQUAL), TOK(KW_IN), RUL(comp_op_not_in), RUL(comp_op_is)) \
    DEF_RULE(comp_op_not_in, AND(2), TOK(KW_NOT), TOK(KW_IN)) \
    DEF_RULE(comp_op_is, AND(2), TOK(KW_IS), OPT(comp_op_is_not)) \
    DEF_RULE(comp_op_is_not, AND(1), TOK(KW_NOT)) \
    DEF_RULE(shift_op, OR(2), TOK(OP_DBL_LESS), TOK(OP_DBL_MORE)) \
    DEF_RULE(arith_op, OR(2), TOK(OP_PLUS), TOK(OP_MINUS)) \
    DEF_RULE(term_op, OR(5), TOK(OP_STAR), TOK(OP_AT), TOK(OP_SLASH), TOK(OP_PERCENT), TOK(OP_DBL_SLASH)) \
    DEF_RULE(factor, OR(2), RUL(factor_2), RUL(power)) \
    DEF_RULE(factor_op, OR(3), TOK(OP_PLUS), TOK(OP_MINUS), TOK(OP_TILDE)) \
    DEF_RULE(atom_expr, OR(2), RUL(atom_expr_await), RUL(atom_expr_normal)) \
    DEF_RULE(atom_expr_trailers, PLUS, RUL(trailer)) \
    DEF_RULE(power_dbl_star, AND(2) | PASS, TOK(OP_DBL_STAR), RUL(factor)) \
    DEF_RULE(atom, OR(12), TOK(NAME), TOK(INTEGER), TOK(FLOAT_OR_IMAG), TOK(STRING), TOK(BYTES), TOK(ELLIPSIS), TOK(KW_NONE), TOK(KW_TRUE), TOK(KW_FALSE), RUL(atom_paren), RUL(atom_bracket), RUL(atom_brace)) \
    DEF_RULE(atom_2b, OR(2), RUL(yield_expr), RUL(testlist_comp)) \
    DEF_RULE(testlist_comp, AND(2) | PASS, RUL(testlist_comp_2), OPT(testlist_comp_3)) \
    DEF_RULE(testlist_comp_2, OR(2), RUL(star_expr), RUL(namedexpr_test)) \
    DEF_RULE(testlist_comp_3, OR(2), RUL(comp_for), RUL(testlist_comp_3b)) \
    DEF_RULE(testlist_comp_3b, AND(2) | PASS, TOK(DEL_COMMA), OPT(testlist_comp_3c)) \
    DEF_RULE(testlist_comp_3c, LIST_T, RUL(testlist_comp_2), TOK(DEL_COMMA)) \
    DEF_RULE(trailer, OR(3), RUL(trailer_paren), RUL(trailer_bracket), RUL(trailer_period)) \
    DEF_RULE(subscript, OR(2), RUL(subscript_3), RUL(subscript_2)) \
    DEF_RULE(subscript_3b, OR(2), RUL(subscript_3c), RUL(subscript_3d)) \
    DEF_RULE(subscript_3c, AND(2), TOK(DEL_COLON), OPT(test)) \
    DEF_RULE(subscript_3d, AND(2) | PASS, RUL(test), OPT(sliceop)) \
    DEF_RULE(sliceop, AND(2), TOK(DEL_COLON), OPT(test)) \
    DEF_RULE(exprlist, LIST_T, RUL(exprlist_2), TOK(DEL_COMMA)) \
    DEF_RULE(exprlist_2, OR(2), RUL(star_expr), RUL(expr)) \
    DEF_RULE(dictorsetmaker, AND(2) | PASS, RUL(dictorsetmaker_item), OPT(dictorsetmaker_tail)) \
    DEF_RULE(dictorsetmaker_tail, OR(2), RUL(comp_for), RUL(dictorsetmaker_list)) \
    DEF_RULE(dictorsetmaker_list, AND(2), TOK(DEL_COMMA), OPT(dictorsetmaker_list2)) \
    DEF_RULE(dictorsetmaker_list2, LIST_T, RUL(dictorsetmaker_item), TOK(DEL_COMMA)) \
    DEF_RULE(classdef_2, AND(3) | PASS, TOK(DEL_PAREN_OPEN), OPT(arglist), TOK(DEL_PAREN_CLOSE)) \
    DEF_RULE(arglist, LIST_T, RUL(arglist_2), TOK(DEL_COMMA)) \
    DEF_RULE(arglist_2, OR(3), RUL(arglist_star), RUL(arglist_dbl_star), RUL(argument)) \
    DEF_RULE(arglist_star, AND(2), TOK(OP_STAR), RUL(test)) \
    DEF_RULE(arglist_dbl_star, AND(2), TOK(OP_DBL_STAR), RUL(test)) \
    DEF_RULE(argument, AND(2) | PASS, RUL(test), OPT(argument_2)) \
    DEF_RULE(argument_2, OR(3), RUL(comp_for), RUL(generic_equal_test), RUL(argument_3)) \
    DEF_RULE(argument_3, AND(2), TOK(OP_ASSIGN), RUL(test)) \
    DEF_RULE(comp_iter, OR(2), RUL(comp_for), RUL(comp_if)) \
    DEF_RULE(comp_for, AND(5) | EXTRA, TOK(KW_FOR), RUL(exprlist), TOK(KW_IN), RUL(or_test), OPT(comp_iter)) \
    DEF_RULE(comp_if, AND(3), TOK(KW_IF), RUL(test_nocond), OPT(comp_iter)) \
    DEF_RULE(yield_arg, OR(2), RUL(yield_arg_from), RUL(testlist)) \
    DEF_RULE(yield_arg_from, AND(2), TOK(KW_FROM), RUL(test))

// Keeps only the first argument of an entry: funcdef becomes RULE_funcdef followed by a comma. The
// kind, the flags and the arguments fall into the variadic part and are dropped unexpanded, so
// AND, TOK, RUL, OPT and the rest need no definition at this point. Because the name is pasted
// with ##, it is taken exactly as spelled, even if a macro of the same name exists. The comma has
// to come from here, since the list puts nothing between its entries; without it two neighbouring
// enumerators would run together.
#define OL_GRAMMAR_RULE_ID_(name, ...) RULE_##name,
// The ids are positions in the list, so the order of the entries is part of their meaning: an
// entry inserted or removed shifts the id of each rule after it. The byte-sized underlying type
// lets an id be stored in one byte and sets the ceiling. The closing count must fit as well, so
// the list can grow to 255 rules, with ids 0 to 254 and a count of 255; one more would make the
// count 256 and the enum would not compile. The enum is unscoped, so an id converts to an integer
// without a cast.
enum ol_rule_id_t : uint8_t {
    // Hands the macro above to the list as DEF_RULE, which yields RULE_file_input,
    // RULE_file_input_2, RULE_decorated, RULE_funcdef and so on. None has an explicit value, so
    // they count up from zero: these four are 0, 1, 2 and 3. The last entry, yield_arg_from, gets
    // 175, and the enumerator after the list, one higher, is therefore the number of rules, 176. A
    // rule name used twice would declare the same enumerator twice and stop the build.
    OL_GRAMMAR_RULES(OL_GRAMMAR_RULE_ID_)
    OL_RULE_NUMBER_OF,
};
#undef OL_GRAMMAR_RULE_ID_

// Pins the split that the ids rely on: yield_expr closes the group the compiler dispatches on, and
// const_object, an AND of no arguments that no other rule refers to, comes directly after it. A
// rule added behind const_object changes only the count, so 176 must be raised with it; one added
// ahead of yield_expr moves that to 58 and const_object to 59, and all three conditions fail.
// Exchanging two rules within the first 57, or within those after const_object, passes unnoticed
// although their ids change, so code that depends on a particular id there is not protected by
// this check.
static_assert(OL_RULE_NUMBER_OF == 176 && RULE_const_object == 58 && RULE_yield_expr == 57);

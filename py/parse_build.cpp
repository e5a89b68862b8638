// Building parse nodes: tokens become leaves or constant objects, completed
// rules become structured nodes. On the way, parenthesised expressions lose
// their parentheses, constant expressions are folded through the runtime's
// operators (an operation that raises is left for run time), const()
// declarations are evaluated and tuples of constants become constant objects.
#include <cstring>

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/parse_impl.h"
#include "py/parsenum.h"
#include "py/print.h"
#include "py/runtime.h"

// Literal texts up to this long are always interned; longer ones only when
// the same text is interned already.
constexpr size_t PARSE_SHORT_STRING_LEN = 10;

// ---------------------------------------------------------------------------
// const() names.

static bool consts_lookup(parser_t *parser, qstr name, ol_obj_t *value) {
    ol_obj_t key = ol_obj_new_qstr(name);
    // The array holds a name at each even index and its value right after it. Keys are interned
    // names, so comparing the object words finds a match without comparing text. On a miss *value
    // is left unset, so the caller must test the result first.
    for (size_t i = 0; i < parser->consts_len; i += 2) {
        if (parser->consts[i] == key) {
            *value = parser->consts[i + 1];
            return true;
        }
    }
    return false;
}

// Keeps at most one pair per name: a name already present gets its value overwritten in place, so
// the first match in consts_lookup is also the only one.
static void consts_store(parser_t *parser, qstr name, ol_obj_t value) {
    ol_obj_t key = ol_obj_new_qstr(name);
    for (size_t i = 0; i < parser->consts_len; i += 2) {
        if (parser->consts[i] == key) {
            parser->consts[i + 1] = value;
            return;
        }
    }
    // Grows by 8 slots, that is four pairs. With 8 slots in use, 8 + 2 > 8 gives 16. The capacity
    // is recorded after m_renew has returned, so it doesn't run ahead of the real array.
    if (parser->consts_len + 2 > parser->consts_alloc) {
        parser->consts = m_renew<ol_obj_t>(parser->consts, parser->consts_alloc + 8);
        parser->consts_alloc += 8;
    }
    parser->consts[parser->consts_len++] = key;
    parser->consts[parser->consts_len++] = value;
}

// Resets length and capacity together with the pointer: with both at zero consts_lookup finds
// nothing, and the next consts_store allocates before it writes.
void ol_parser_consts_clear(parser_t *parser) {
    m_del(parser->consts);
    parser->consts = nullptr;
    parser->consts_len = parser->consts_alloc = 0;
}

// ---------------------------------------------------------------------------
// Constants in the tree.

bool ol_parse_node_is_const(ol_parse_node_t pn) {
    // Must accept exactly the forms that ol_parse_node_convert_to_obj can turn into an object; a
    // kind added here needs a branch there. The last case is (), an atom_paren with a null child.
    // Identifiers are not constants: a const() name has been replaced by its value before it gets
    // here.
    return OL_PARSE_NODE_IS_SMALL_INT(pn) || OL_PARSE_NODE_IS_STRING(pn) ||
           OL_PARSE_NODE_IS_TOKEN_KIND(pn, OL_TOKEN_ELLIPSIS) ||
           OL_PARSE_NODE_IS_TOKEN_KIND(pn, OL_TOKEN_KW_FALSE) ||
           OL_PARSE_NODE_IS_TOKEN_KIND(pn, OL_TOKEN_KW_NONE) ||
           OL_PARSE_NODE_IS_TOKEN_KIND(pn, OL_TOKEN_KW_TRUE) ||
           OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object) ||
           (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_atom_paren) &&
            OL_PARSE_NODE_IS_NULL(ol_parse_node_struct(pn)->nodes[0]));
}

// The node must satisfy ol_parse_node_is_const. Leaves are handled first because they carry their
// value in the word itself; what is left at the end is a pointer to a structured node.
ol_obj_t ol_parse_node_convert_to_obj(ol_parse_node_t pn) {
    OL_ASSERT(ol_parse_node_is_const(pn));
    if (OL_PARSE_NODE_IS_SMALL_INT(pn)) {
        return ol_obj_new_small_int(OL_PARSE_NODE_LEAF_SMALL_INT(pn));
    }
    if (OL_PARSE_NODE_IS_STRING(pn)) {
        return ol_obj_new_qstr(OL_PARSE_NODE_LEAF_ARG(pn));
    }
    if (OL_PARSE_NODE_IS_TOKEN(pn)) {
        switch (OL_PARSE_NODE_LEAF_ARG(pn)) {
            case OL_TOKEN_ELLIPSIS: return ol_const_ellipsis();
            case OL_TOKEN_KW_FALSE: return ol_const_false;
            case OL_TOKEN_KW_TRUE: return ol_const_true;
            // Given the assertion above, None is the one token that can arrive here.
            default: return ol_const_none;
        }
    }
    ol_parse_node_struct_t *pns = ol_parse_node_struct(pn);
    if (OL_PARSE_NODE_STRUCT_KIND(pns) == RULE_const_object) {
        return ol_parse_node_const_object(pns);
    }
    // Of the structured kinds, a const_object has returned already, so this is the empty pair of
    // parentheses.
    return ol_const_empty_tuple();
}

// Goes by truth value, so 0 and () count as well as the token False. A node that is not constant
// gives false here and in ol_parse_node_is_const_true, so neither is the negation of the other.
bool ol_parse_node_is_const_false(ol_parse_node_t pn) {
    return ol_parse_node_is_const(pn) && !ol_obj_is_true(ol_parse_node_convert_to_obj(pn));
}

bool ol_parse_node_is_const_true(ol_parse_node_t pn) {
    return ol_parse_node_is_const(pn) && ol_obj_is_true(ol_parse_node_convert_to_obj(pn));
}

// Writes *o only when it returns true. The tokens True and False are not numbers here, so True + 1
// stays an operation for run time.
bool ol_parse_node_get_number_maybe(ol_parse_node_t pn, ol_obj_t *o) {
    if (OL_PARSE_NODE_IS_SMALL_INT(pn)) {
        *o = ol_obj_new_small_int(OL_PARSE_NODE_LEAF_SMALL_INT(pn));
        return true;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_const_object)) {
        ol_obj_t v = ol_parse_node_const_object(ol_parse_node_struct(pn));
        if (ol_obj_is_int(v) || ol_obj_is_float(v)) {
            *o = v;
            return true;
        }
    }
    return false;
}

// Lets a caller loop over an optional list in one way: a null node gives 0 items, a node of kind
// pn_kind gives its children, and another node counts as a list of one. In that last case *nodes
// points at the caller's own variable pn, so it must not outlive it.
size_t ol_parse_node_extract_list(ol_parse_node_t *pn, size_t pn_kind, ol_parse_node_t **nodes) {
    if (OL_PARSE_NODE_IS_NULL(*pn)) {
        *nodes = nullptr;
        return 0;
    }
    if (OL_PARSE_NODE_IS_STRUCT_KIND(*pn, static_cast<uint8_t>(pn_kind))) {
        ol_parse_node_struct_t *pns = ol_parse_node_struct(*pn);
        *nodes = pns->nodes;
        return OL_PARSE_NODE_STRUCT_NUM_NODES(pns);
    }
    *nodes = pn;
    return 1;
}

// ---------------------------------------------------------------------------
// Leaves.

static ol_parse_node_t make_node_const_object(parser_t *parser, size_t src_line, ol_obj_t obj) {
    ol_parse_node_struct_t *pns = static_cast<ol_parse_node_struct_t *>(
        ol_parser_alloc(parser, sizeof(ol_parse_node_struct_t) + sizeof(ol_parse_node_t)));
    pns->source_line = static_cast<uint32_t>(src_line);
    // The low 8 bits hold the rule and the bits above them the number of children, here 1.
    pns->kind_num_nodes = RULE_const_object | (1 << 8);
    // The slot holds an object word, not a parse node. Code that walks children must therefore
    // test for RULE_const_object first, as ol_parse_node_print does.
    pns->nodes[0] = static_cast<ol_parse_node_t>(ol_obj_word(obj));
    return reinterpret_cast<ol_parse_node_t>(pns);
}

// A small integer needs no node.
static ol_parse_node_t make_node_const_object_optimised(parser_t *parser, size_t src_line, ol_obj_t obj) {
    if (ol_obj_is_small_int(obj)) {
        return ol_parse_node_new_small_int(ol_obj_small_int_value(obj));
    }
    return make_node_const_object(parser, src_line, obj);
}

// Looks at the lexer's current token, so it must run before the lexer moves on. It pushes one
// result. rule_id matters for names alone: a const() name is replaced by its value where it stands
// as an atom and stays an identifier under other rules.
void ol_parser_push_result_token(parser_t *parser, uint8_t rule_id) {
    ol_lexer_t *lex = parser->lexer;
    const char *text = lex->vstr.buf;
    size_t len = lex->vstr.len;
    ol_parse_node_t pn;
    switch (lex->tok_kind) {
        case OL_TOKEN_NAME: {
            qstr id = qstr_from_strn(text, len);
            ol_obj_t value;
            if (rule_id == RULE_atom && consts_lookup(parser, id, &value)) {
                pn = make_node_const_object_optimised(parser, lex->tok_line, value);
            } else {
                pn = ol_parse_node_new_leaf(OL_PARSE_NODE_ID, id);
            }
            break;
        }
        case OL_TOKEN_INTEGER:
            // Base 0 lets the literal's prefix choose the base: 0x10 selects 16 and gives 1 * 16 +
            // 0 = 16, which becomes a leaf. For 012 the base becomes 1, the digit 1 is rejected,
            // and lex turns the error into a SyntaxError at the token's line.
            pn = make_node_const_object_optimised(parser, lex->tok_line,
                                                  ol_parse_num_integer(text, len, 0, lex));
            break;
        case OL_TOKEN_FLOAT_OR_IMAG:
            // Imaginary literals are allowed, so 2j becomes the complex number with real part 0
            // and imaginary part 2.
            pn = make_node_const_object(parser, lex->tok_line,
                                        ol_parse_num_decimal(text, len, true, false, lex));
            break;
        case OL_TOKEN_STRING: {
            // A text of 10 bytes is interned, one of 11 is just looked up. Both outcomes count as
            // constant in ol_parse_node_is_const, so folding doesn't depend on the length.
            qstr q = len <= PARSE_SHORT_STRING_LEN ? qstr_from_strn(text, len) : qstr_find_strn(text, len);
            if (q != OL_QSTRnull) {
                pn = ol_parse_node_new_leaf(OL_PARSE_NODE_STRING, q);
            } else {
                pn = make_node_const_object(parser, lex->tok_line, ol_obj_new_str(text, len));
            }
            break;
        }
        case OL_TOKEN_BYTES:
            pn = make_node_const_object(parser, lex->tok_line,
                                        ol_obj_new_bytes(reinterpret_cast<const byte *>(text), len));
            break;
        default:
            // Keywords and operators keep their token kind in the leaf; fold_constants reads it
            // back to choose the operation.
            pn = ol_parse_node_new_leaf(OL_PARSE_NODE_TOKEN, lex->tok_kind);
            break;
    }
    ol_parser_push_result(parser, pn);
}

// ---------------------------------------------------------------------------
// Folding.

// `or` keeps its operands up to the first constant true one and drops the
// constant false ones before it (`and` the other way round); the last operand
// always stays. True when one operand is left, which then is the result.
static bool fold_logical_constants(parser_t *parser, uint8_t rule_id, size_t *num_args) {
    if (rule_id == RULE_or_test || rule_id == RULE_and_test) {
        bool is_or = rule_id == RULE_or_test;
        size_t n = *num_args;
        // Operands lie in source order, the first one deepest, so args[0] is the leftmost.
        ol_parse_node_t *args = &parser->result_stack[parser->result_stack_top - n];
        size_t kept = 0;
        // Compacts the operands in place; kept never exceeds i, so no unread operand is
        // overwritten. In 0 or x or 5 or y, 0 vanishes, x is kept, and 5 is kept and stops the
        // loop, leaving x or 5.
        for (size_t i = 0; i < n; i++) {
            ol_parse_node_t pn = args[i];
            bool last = i == n - 1;
            bool stops = is_or ? ol_parse_node_is_const_true(pn) : ol_parse_node_is_const_false(pn);
            bool vanishes = is_or ? ol_parse_node_is_const_false(pn) : ol_parse_node_is_const_true(pn);
            if (last || stops || !vanishes) {
                args[kept++] = pn;
            }
            if (stops) {
                break;
            }
        }
        // The example above lowers the top by 4 - 2 = 2. The new count goes back through num_args
        // because the caller builds its node from the operands that remain. It is at least 1, as
        // either the last operand or the stopping one was kept.
        parser->result_stack_top -= n - kept;
        *num_args = kept;
        return kept == 1;
    }
    if (rule_id == RULE_not_test_2) {
        ol_parse_node_t pn = ol_parser_peek_result(parser, 0);
        // The result is a token that is itself constant, so nested uses fold step by step: not not
        // 0 becomes not True, then False.
        if (ol_parse_node_is_const_false(pn)) {
            pn = ol_parse_node_new_leaf(OL_PARSE_NODE_TOKEN, OL_TOKEN_KW_TRUE);
        } else if (ol_parse_node_is_const_true(pn)) {
            pn = ol_parse_node_new_leaf(OL_PARSE_NODE_TOKEN, OL_TOKEN_KW_FALSE);
        } else {
            return false;
        }
        // The `not` token is not a result: the operand is the only one.
        ol_parser_pop_result(parser);
        ol_parser_push_result(parser, pn);
        return true;
    }
    return false;
}

// Runs the operation under a handler: an operation that raises, or gives a
// complex number, is left for run time.
// An interrupt (or a reload) that arrives while folding is not the
// operation's failure: it goes on to stop the compile.
static void reraise_if_not_error(ol_obj_t exc) {
    // Returns normally just for instances of Exception and its subclasses, after which the callers
    // report that nothing was folded. Other raised objects travel on to the next handler.
    if (!ol_obj_is_exception_instance(exc) || !ol_obj_exception_match(exc, &ol_type_Exception)) {
        nlr_jump(exc);
    }
}

// *res is written on success only. Callers may pass the same variable as lhs and *res, since lhs
// is taken by value.
static bool binary_op_maybe(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs, ol_obj_t *res) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_obj_t r = ol_binary_op(op, lhs, rhs);
        // The handler must be removed before this frame is left, also on the path that rejects a
        // complex result; otherwise a later exception would jump into a frame that has ended.
        nlr_pop();
        if (ol_obj_is_type(r, &ol_type_complex)) {
            return false;
        }
        *res = r;
        return true;
    }
    reraise_if_not_error(nlr.ret_val);
    return false;
}

// Has no test for complex results: its operand comes from ol_parse_node_get_number_maybe, which
// yields only integers and floats.
static bool unary_op_maybe(ol_unary_op_t op, ol_obj_t arg, ol_obj_t *res) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_obj_t r = ol_unary_op(op, arg);
        nlr_pop();
        *res = r;
        return true;
    }
    reraise_if_not_error(nlr.ret_val);
    return false;
}

// name.attribute where name is in the compile-time module table (which holds
// errno alone) and the attribute is a number of that module.
static bool module_constant_maybe(ol_parse_node_t name, ol_parse_node_t trailer, ol_obj_t *res) {
    // The kind of the trailer is checked here because the next step reads it as a structured node.
    if (!OL_PARSE_NODE_IS_ID(name) || OL_PARSE_NODE_LEAF_ARG(name) != OL_QSTR_errno ||
        !OL_PARSE_NODE_IS_STRUCT_KIND(trailer, RULE_trailer_period)) {
        return false;
    }
    ol_parse_node_t attr = ol_parse_node_struct(trailer)->nodes[0];
    if (!OL_PARSE_NODE_IS_ID(attr)) {
        return false;
    }
    ol_map_t *globals = &ol_module_errno.globals->map;
    ol_map_elem_t *elem = ol_map_lookup(globals, ol_obj_new_qstr(OL_PARSE_NODE_LEAF_ARG(attr)), OL_MAP_LOOKUP);
    // An unknown attribute or one that is not a number is no error at this point: the expression
    // is kept and evaluated at run time.
    if (elem == nullptr || !(ol_obj_is_int(elem->value) || ol_obj_is_float(elem->value))) {
        return false;
    }
    *res = elem->value;
    return true;
}

// Only peeks at the operands until the whole expression has a value, so a false return leaves the
// stack as it was for the ordinary node. Position num_args - 1 is the leftmost operand and 0 the
// rightmost. There is no partial folding: 1 + 2 + x keeps its three operands.
static bool fold_constants(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args) {
    ol_obj_t arg0;
    if (rule_id == RULE_expr || rule_id == RULE_xor_expr || rule_id == RULE_and_expr ||
        rule_id == RULE_power) {
        // The ids of the three bitwise rules and the matching operators must run in the same order
        // at a distance of 13. Renumbering either enum would silently fold with the wrong
        // operator.
        ol_binary_op_t op = rule_id == RULE_power ? OL_BINARY_OP_POWER
                                                  : static_cast<ol_binary_op_t>(rule_id - 13);
        if (!ol_parse_node_get_number_maybe(ol_parser_peek_result(parser, num_args - 1), &arg0)) {
            return false;
        }
        // Folds from left to right. For 1 | 2 | 4, arg0 starts as 1, position 1 makes it 3 and
        // position 0 makes it 7.
        for (size_t i = num_args - 1; i > 0;) {
            --i;
            ol_obj_t arg1;
            if (!ol_parse_node_get_number_maybe(ol_parser_peek_result(parser, i), &arg1) ||
                !binary_op_maybe(op, arg0, arg1, &arg0)) {
                return false;
            }
        }
    } else if (rule_id == RULE_shift_expr || rule_id == RULE_arith_expr || rule_id == RULE_term) {
        // Operand, operator token, operand, ...
        if (!ol_parse_node_get_number_maybe(ol_parser_peek_result(parser, num_args - 1), &arg0)) {
            return false;
        }
        // Each round takes one operator and the operand after it. In 10 - 4 - 3 there are five
        // results: i = 4 computes 10 - 4 = 6, i = 2 computes 6 - 3 = 3, and i = 0 ends the loop
        // before i - 2 could wrap around.
        for (size_t i = num_args - 1; i >= 2; i -= 2) {
            ol_obj_t arg1;
            if (!ol_parse_node_get_number_maybe(ol_parser_peek_result(parser, i - 2), &arg1)) {
                return false;
            }
            ol_parse_node_t tok = ol_parser_peek_result(parser, i - 1);
            // Here too the two enums are tied together: operator tokens and binary operators must
            // keep the same order at a distance of 36.
            ol_binary_op_t op = static_cast<ol_binary_op_t>(OL_PARSE_NODE_LEAF_ARG(tok) - 36);
            if (!binary_op_maybe(op, arg0, arg1, &arg0)) {
                return false;
            }
        }
    } else if (rule_id == RULE_factor_2) {
        // The operand is on top and its operator token below it.
        if (!ol_parse_node_get_number_maybe(ol_parser_peek_result(parser, 0), &arg0)) {
            return false;
        }
        uintptr_t tok = OL_PARSE_NODE_LEAF_ARG(ol_parser_peek_result(parser, 1));
        ol_unary_op_t op;
        if (tok == OL_TOKEN_OP_PLUS) {
            op = OL_UNARY_OP_POSITIVE;
        } else if (tok == OL_TOKEN_OP_MINUS) {
            op = OL_UNARY_OP_NEGATIVE;
        } else {
            // Inversion is defined for integers only, so ~1.5 is left to raise at run time.
            if (!ol_obj_is_int(arg0)) {
                return false;
            }
            op = OL_UNARY_OP_INVERT;
        }
        if (!unary_op_maybe(op, arg0, &arg0)) {
            return false;
        }
    } else if (rule_id == RULE_atom_expr_normal) {
        if (num_args != 2 || !module_constant_maybe(ol_parser_peek_result(parser, 1),
                                                    ol_parser_peek_result(parser, 0), &arg0)) {
            return false;
        }
    } else {
        return false;
    }
    // The stack changes from here on, when folding can no longer be refused. The operands give way
    // to a single constant that enclosing rules can fold in turn: (1 + 2) * 3 first becomes 3 * 3,
    // then 9.
    for (size_t i = 0; i < num_args; i++) {
        ol_parser_pop_result(parser);
    }
    ol_parser_push_result(parser, make_node_const_object_optimised(parser, src_line, arg0));
    return true;
}

// name = const(value): remembers the value under the name. Returns true when
// the statement was replaced (private names assign nothing at run time).
static bool fold_const_declaration(parser_t *parser, size_t src_line, size_t num_args) {
    // Two results mean a target and what follows it: the target at position 1, the candidate call
    // at position 0.
    if (num_args != 2) {
        return false;
    }
    ol_parse_node_t pn0 = ol_parser_peek_result(parser, 1);
    ol_parse_node_t pn1 = ol_parser_peek_result(parser, 0);
    if (!OL_PARSE_NODE_IS_ID(pn0) || !OL_PARSE_NODE_IS_STRUCT_KIND(pn1, RULE_atom_expr_normal)) {
        return false;
    }
    ol_parse_node_struct_t *call = ol_parse_node_struct(pn1);
    // Matches the exact shape const(...): the bare name const followed by one call trailer.
    // Anything else is an ordinary assignment.
    if (OL_PARSE_NODE_STRUCT_NUM_NODES(call) != 2 || !OL_PARSE_NODE_IS_ID(call->nodes[0]) ||
        OL_PARSE_NODE_LEAF_ARG(call->nodes[0]) != OL_QSTR_const ||
        !OL_PARSE_NODE_IS_STRUCT_KIND(call->nodes[1], RULE_trailer_paren)) {
        return false;
    }
    ol_parse_node_t pn_value = ol_parse_node_struct(call->nodes[1])->nodes[0];
    // The argument was folded when its own rule completed, so const(1 << 3) arrives as 8. An
    // argument that is still not constant is an error instead of an ordinary call, reported at the
    // line of the call.
    if (!ol_parse_node_is_const(pn_value)) {
        ol_obj_t exc = ol_obj_new_exception_msg(&ol_type_SyntaxError, OL_ERROR_TEXT("not a constant"));
        ol_obj_exception_add_traceback(exc, parser->lexer->source_name, call->source_line, OL_QSTRnull);
        nlr_raise(exc);
    }
    qstr id = OL_PARSE_NODE_LEAF_ARG(pn0);
    // Stored for private and public names alike, so later uses of either are replaced by the
    // value.
    consts_store(parser, id, ol_parse_node_convert_to_obj(pn_value));
    if (qstr_str(id)[0] == '_') {
        ol_parser_pop_result(parser);
        ol_parser_pop_result(parser);
        // The statement still has to leave one result, so a pass statement without children takes
        // the place of the two popped nodes.
        ol_parser_push_result_rule(parser, src_line, RULE_pass_stmt, 0);
        return true;
    }
    // A public name is still assigned at run time. Swapping the call for its value keeps two
    // results on the stack, and returning false lets the caller build X = 5 from X = const(5).
    ol_parser_pop_result(parser);
    ol_parser_push_result(parser, pn_value);
    return false;
}

// Checks each element before popping the first, so a false return leaves the stack untouched.
// Tuples nest, since a finished one is a constant itself: ((1, 2), 3) becomes one object.
static bool build_tuple_from_stack(parser_t *parser, size_t src_line, size_t num_args) {
    for (size_t i = 0; i < num_args; i++) {
        if (!ol_parse_node_is_const(ol_parser_peek_result(parser, i))) {
            return false;
        }
    }
    ol_obj_t tuple = ol_obj_new_tuple(num_args, nullptr);
    ol_obj_tuple_t *t = ol_obj_to_ptr<ol_obj_tuple_t>(tuple);
    // The last element is on top of the stack, so the items are filled from the end.
    for (size_t i = num_args; i > 0;) {
        --i;
        ol_parse_node_t pn = ol_parser_pop_result(parser);
        t->items[i] = ol_parse_node_convert_to_obj(pn);
        // Freed only after the conversion, which reads the object out of the node. Leaves own no
        // memory and are skipped.
        if (OL_PARSE_NODE_IS_STRUCT(pn)) {
            ol_parser_free_node(parser, pn);
        }
    }
    ol_parser_push_result(parser, make_node_const_object(parser, src_line, tuple));
    return true;
}

static bool build_tuple(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args) {
    // The rule on top of the rule stack is the enclosing one. The elements of a list display share
    // testlist_comp, and must not turn into a tuple.
    if (rule_id == RULE_testlist_comp && ol_parser_peek_rule(parser, 0) == RULE_atom_paren) {
        return build_tuple_from_stack(parser, src_line, num_args);
    }
    if (rule_id == RULE_testlist_star_expr || rule_id == RULE_testlist || rule_id == RULE_subscriptlist) {
        return build_tuple_from_stack(parser, src_line, num_args);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Structured nodes.

void ol_parser_push_result_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args) {
    // Replaces a rule's results by one result, folded where possible. The exception is
    // testlist_comp_3c, which also takes the element below its own results and, unless it folds,
    // pushes its node twice.
    if (rule_id == RULE_atom_paren) {
        // A parenthesised expression is the expression itself; () and tuples
        // keep their node.
        ol_parse_node_t pn = ol_parser_peek_result(parser, 0);
        // Returning with the stack untouched is what drops the parentheses: (x) leaves x. A tuple
        // already folded to a constant passes through the same way.
        if (!OL_PARSE_NODE_IS_NULL(pn) && !OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp)) {
            return;
        }
    } else if (rule_id == RULE_testlist_comp) {
        // The two results are the first element and whatever followed it; the kind of the second
        // decides the case.
        OL_ASSERT(num_args == 2);
        ol_parse_node_t pn = ol_parser_peek_result(parser, 0);
        if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp_3b)) {
            // One element and a trailing comma.
            ol_parser_pop_result(parser);
            // For (x,) the count falls from 2 to 1 and a testlist_comp with one child is built
            // below; for (1,) build_tuple makes a constant tuple instead.
            num_args--;
        } else if (OL_PARSE_NODE_IS_STRUCT_KIND(pn, RULE_testlist_comp_3c)) {
            // The 3c node took the first element and lies below itself too.
            ol_parser_pop_result(parser);
            OL_ASSERT(ol_parser_peek_result(parser, 0) == pn);
            ol_parse_node_struct_t *pns = ol_parse_node_struct(pn);
            // Changes the rule and keeps the child count. For (x, 1, 2) the 3c node already holds
            // three children, so it serves as the testlist_comp without copying, and the entry
            // left on the stack is the result.
            pns->kind_num_nodes = RULE_testlist_comp | (OL_PARSE_NODE_STRUCT_NUM_NODES(pns) << 8);
            return;
        }
    } else if (rule_id == RULE_testlist_comp_3c) {
        OL_ASSERT(ol_parser_peek_rule(parser, 0) == RULE_testlist_comp_3b);
        OL_ASSERT(ol_parser_peek_rule(parser, 1) == RULE_testlist_comp);
        // Take the first element, which lies below this rule's own results.
        num_args++;
        // The depth test comes first so that the peek at position 2 stays inside the rule stack.
        if (parser->rule_stack_top > 2 && ol_parser_peek_rule(parser, 2) == RULE_atom_paren &&
            build_tuple_from_stack(parser, src_line, num_args)) {
            // (a, b, ...) of constants: the tuple replaces testlist_comp.
            parser->rule_stack_top -= 2;
            return;
        }
    }

    // Comes before the node is built because it may lower num_args. Each folding step that
    // declines leaves num_args matching results on the stack for the next one.
    if (fold_logical_constants(parser, rule_id, &num_args)) {
        return;
    }
    if (rule_id == RULE_expr_stmt && fold_const_declaration(parser, src_line, num_args)) {
        return;
    }
    if (fold_constants(parser, src_line, rule_id, num_args)) {
        return;
    }
    if (build_tuple(parser, src_line, rule_id, num_args)) {
        return;
    }

    ol_parse_node_struct_t *pns = static_cast<ol_parse_node_struct_t *>(
        ol_parser_alloc(parser, sizeof(ol_parse_node_struct_t) + sizeof(ol_parse_node_t) * num_args));
    pns->source_line = static_cast<uint32_t>(src_line);
    pns->kind_num_nodes = rule_id | static_cast<uint32_t>(num_args << 8);
    // Pops run from the last child to the first, so the children end up in source order.
    for (size_t i = num_args; i > 0; i--) {
        pns->nodes[i - 1] = ol_parser_pop_result(parser);
    }
    ol_parse_node_t pn = reinterpret_cast<ol_parse_node_t>(pns);
    if (rule_id == RULE_testlist_comp_3c) {
        // Stands in for the first element it took; testlist_comp drops it.
        ol_parser_push_result(parser, pn);
    }
    ol_parser_push_result(parser, pn);
}

// ---------------------------------------------------------------------------
// Printing, for developers.

void ol_parse_node_print(const ol_print_t *print, ol_parse_node_t pn, size_t indent) {
    for (size_t i = 0; i < indent; i++) {
        print->print_strn(print->data, " ", 1);
    }
    if (OL_PARSE_NODE_IS_NULL(pn)) {
        ol_printf(print, "NULL\n");
    } else if (OL_PARSE_NODE_IS_SMALL_INT(pn)) {
        ol_printf(print, "int(%d)\n", static_cast<int>(OL_PARSE_NODE_LEAF_SMALL_INT(pn)));
    } else if (OL_PARSE_NODE_IS_ID(pn)) {
        ol_printf(print, "id(%q)\n", static_cast<qstr>(OL_PARSE_NODE_LEAF_ARG(pn)));
    } else if (OL_PARSE_NODE_IS_STRING(pn)) {
        ol_printf(print, "str(");
        ol_obj_print_helper(print, ol_obj_new_qstr(OL_PARSE_NODE_LEAF_ARG(pn)), PRINT_REPR);
        ol_printf(print, ")\n");
    } else if (OL_PARSE_NODE_IS_TOKEN(pn)) {
        ol_printf(print, "tok(%s)\n", ol_token_kind_name(static_cast<ol_token_kind_t>(OL_PARSE_NODE_LEAF_ARG(pn))));
    } else {
        ol_parse_node_struct_t *pns = ol_parse_node_struct(pn);
        // Must be tested before the children are visited: the slot of a const_object holds an
        // object, and printing it as a parse node would misread it.
        if (OL_PARSE_NODE_STRUCT_KIND(pns) == RULE_const_object) {
            ol_printf(print, "const(");
            ol_obj_print_helper(print, ol_parse_node_const_object(pns), PRINT_REPR);
            ol_printf(print, ")\n");
            return;
        }
        size_t n = OL_PARSE_NODE_STRUCT_NUM_NODES(pns);
        ol_printf(print, "%s(line %u, n=%u)\n", ol_parse_rule_name(OL_PARSE_NODE_STRUCT_KIND(pns)),
                  static_cast<unsigned>(pns->source_line), static_cast<unsigned>(n));
        // Children are printed two columns further in, one per line, so the indentation shows the
        // depth in the tree.
        for (size_t i = 0; i < n; i++) {
            ol_parse_node_print(print, pns->nodes[i], indent + 2);
        }
    }
}

// The table-driven parser: one loop over an explicit rule stack and result
// stack walks the grammar tables generated from grammar.h, with one token of
// look-ahead; a rule may fail without error only before it consumed a token.
// Nodes are carved from chunks that grow in place; node building (folding,
// const(), constant tuples) is in parse_build.cpp.
#include "py/parse.h"

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse_impl.h"
#include "py/runtime.h"

// ---------------------------------------------------------------------------
// The grammar tables.

// Not constexpr: reaching it during constant evaluation stops the compilation.
void grammar_table_mismatch();

namespace {

// One action byte per rule: the low four bits hold the argument count or the list variant, the
// next two the kind, and the top two are flags that apply to AND rules.
constexpr uint8_t RULE_ACT_ARG_MASK = 0x0f;
constexpr uint8_t RULE_ACT_KIND_MASK = 0x30;
constexpr uint8_t RULE_ACT_OR = 0x10;
constexpr uint8_t RULE_ACT_AND = 0x20;
constexpr uint8_t RULE_ACT_LIST = 0x30;
constexpr uint8_t RULE_ACT_ALLOW_IDENT = 0x40;
constexpr uint8_t RULE_ACT_ADD_BLANK = 0x80;

// An argument word holds its kind in the top four bits and a token kind or rule id in the low
// twelve.
constexpr uint16_t RULE_ARG_KIND_MASK = 0xf000;
constexpr uint16_t RULE_ARG_ARG_MASK = 0x0fff;
constexpr uint16_t RULE_ARG_TOK = 0x1000;
constexpr uint16_t RULE_ARG_RULE = 0x2000;
constexpr uint16_t RULE_ARG_OPT_RULE = 0x3000;

// Must stay within the four-bit count of the action byte. A rule with more arguments would write
// past args in make_rule, which stops constant evaluation.
constexpr size_t MAX_RULE_ARGS = 13;

struct rule_def_t {
    uint8_t act;
    uint8_t n_args;
    uint16_t args[MAX_RULE_ARGS];
};

constexpr rule_def_t make_rule(uint8_t act, std::initializer_list<uint16_t> args) {
    rule_def_t r{act, static_cast<uint8_t>(args.size()), {}};
    size_t i = 0;
    for (uint16_t a : args) {
        r.args[i++] = a;
    }
    return r;
}

// Shorthand for grammar.h. RUL names a rule that must match, while OPT names one whose absence
// leaves a null result. The three list forms store 1, 2 or 3 where the other kinds store a count.
#define OR(n) (RULE_ACT_OR | (n))
#define AND(n) (RULE_ACT_AND | (n))
#define LIST (RULE_ACT_LIST | 1)
#define PLUS (RULE_ACT_LIST | 2)
#define LIST_T (RULE_ACT_LIST | 3)
#define PASS RULE_ACT_ALLOW_IDENT
#define EXTRA RULE_ACT_ADD_BLANK
#define TOK(t) static_cast<uint16_t>(RULE_ARG_TOK | OL_TOKEN_##t)
#define RUL(r) static_cast<uint16_t>(RULE_ARG_RULE | RULE_##r)
#define OPT(r) static_cast<uint16_t>(RULE_ARG_OPT_RULE | RULE_##r)
#define RULE_DEF_(name, act, ...) make_rule(static_cast<uint8_t>(act), {__VA_ARGS__}),
constexpr rule_def_t rule_defs[] = {OL_GRAMMAR_RULES(RULE_DEF_)};
#undef RULE_DEF_
#undef OR
#undef AND
#undef LIST
#undef PLUS
#undef LIST_T
#undef PASS
#undef EXTRA
#undef TOK
#undef RUL
#undef OPT

// Total number of arguments over all rules. Adding or removing an argument in grammar.h changes
// it, and make_tables stops the build until this number agrees.
constexpr size_t NUM_COMBINED_ARGS = 452;

struct grammar_tables_t {
    uint8_t rule_act_table[OL_RULE_NUMBER_OF];
    uint8_t rule_arg_offset_table[OL_RULE_NUMBER_OF];
    uint16_t rule_arg_combined_table[NUM_COMBINED_ARGS];
};


// Lays the arguments of all rules end to end and records where each rule starts. It runs during
// compilation, so a failed check is a build error and costs nothing at run time.
constexpr grammar_tables_t make_tables() {
    grammar_tables_t t{};
    size_t at = 0;
    for (size_t r = 0; r < OL_RULE_NUMBER_OF; r++) {
        const rule_def_t &d = rule_defs[r];
        t.rule_act_table[r] = d.act;
        // Offsets are stored in a byte: rules from 100 on add 256.
        size_t base = r >= 100 ? 256 : 0;
        // Rules below 100 must start at 0 to 255 and the later ones at 256 to 511. For example,
        // rule 120 starting at 300 is stored as 44. Reordering or shrinking the early rules can
        // break this split.
        if (at < base || at - base > 255) {
            grammar_table_mismatch();
        }
        t.rule_arg_offset_table[r] = static_cast<uint8_t>(at - base);
        // A list has its item and separator, or only the item when it has none.
        size_t expect = (d.act & RULE_ACT_KIND_MASK) == RULE_ACT_LIST
                            ? ((d.act & RULE_ACT_ARG_MASK) == 2 ? 1 : 2)
                            : (d.act & RULE_ACT_ARG_MASK);
        // The parser takes the argument count from the action byte alone, so a disagreement would
        // make it read into the next rule's arguments.
        if (d.n_args != expect) {
            grammar_table_mismatch();
        }
        for (size_t i = 0; i < d.n_args; i++) {
            t.rule_arg_combined_table[at++] = d.args[i];
        }
    }
    if (at != NUM_COMBINED_ARGS) {
        grammar_table_mismatch();
    }
    return t;
}

constexpr grammar_tables_t grammar = make_tables();

// Undoes the byte split of make_tables; the 100 and 256 here must match the ones there. The result
// carries no length, so callers bound their index by the rule's action byte.
const uint16_t *get_rule_arg(uint8_t r) {
    size_t off = grammar.rule_arg_offset_table[r] + (r >= 100 ? 256 : 0);
    return &grammar.rule_arg_combined_table[off];
}

#define RULE_NAME_(name, ...) #name,
constexpr const char *rule_names[] = {OL_GRAMMAR_RULES(RULE_NAME_)};
#undef RULE_NAME_

}  // namespace

const char *ol_parse_rule_name(uint8_t rule) {
    return rule < OL_RULE_NUMBER_OF ? rule_names[rule] : "?";
}

// ---------------------------------------------------------------------------
// Stacks and node memory.

constexpr size_t RULE_STACK_INIT = 64;
// Stack sizes count entries, while the chunk size counts bytes. Both initial stack sizes are only
// wishes: alloc_stack may settle for less.
constexpr size_t RESULT_STACK_INIT = 32;
constexpr size_t STACK_GROW = 16;
constexpr size_t PARSE_CHUNK_INIT = 16;

// Saves where a rule is to resume: arg_i is the next argument to try. The entry's address is taken
// after the growth, since m_renew may move the stack.
static void push_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t arg_i) {
    if (parser->rule_stack_top >= parser->rule_stack_alloc) {
        parser->rule_stack = m_renew<rule_stack_t>(parser->rule_stack, parser->rule_stack_alloc + STACK_GROW);
        parser->rule_stack_alloc += STACK_GROW;
    }
    rule_stack_t *rs = &parser->rule_stack[parser->rule_stack_top++];
    rs->src_line = static_cast<uint32_t>(src_line);
    rs->rule_id = rule_id;
    rs->arg_i = arg_i;
}

// A fresh rule starts at argument 0 and takes the line of the look-ahead token, the first one it
// could consume. A resumed rule keeps its old line instead.
static void push_rule_from_arg(parser_t *parser, uint16_t arg) {
    push_rule(parser, parser->lexer->tok_line, static_cast<uint8_t>(arg & RULE_ARG_ARG_MASK), 0);
}

// Does not check for an empty stack; the main loop tests that before each call.
static uint8_t pop_rule(parser_t *parser, size_t *arg_i, size_t *src_line) {
    rule_stack_t *rs = &parser->rule_stack[--parser->rule_stack_top];
    *arg_i = rs->arg_i;
    *src_line = rs->src_line;
    return static_cast<uint8_t>(rs->rule_id);
}

// Counts from the top. The rule being worked on has already been popped, so while its node is
// built n = 0 names its parent.
uint8_t ol_parser_peek_rule(parser_t *parser, size_t n) {
    OL_ASSERT(parser->rule_stack_top > n);
    return static_cast<uint8_t>(parser->rule_stack[parser->rule_stack_top - 1 - n].rule_id);
}

void ol_parser_push_result(parser_t *parser, ol_parse_node_t pn) {
    if (parser->result_stack_top >= parser->result_stack_alloc) {
        parser->result_stack = m_renew<ol_parse_node_t>(parser->result_stack, parser->result_stack_alloc + STACK_GROW);
        parser->result_stack_alloc += STACK_GROW;
    }
    parser->result_stack[parser->result_stack_top++] = pn;
}

// Nodes refer to each other by address, so a chunk may grow but must never move. With 12 of 16
// bytes used, a request for 12 grows the chunk to 28 and leaves 24 used. The returned bytes are
// not cleared.
void *ol_parser_alloc(parser_t *parser, size_t num_bytes) {
    ol_parse_chunk_t *chunk = parser->cur_chunk;
    if (chunk != nullptr && chunk->union_.used + num_bytes > chunk->alloc) {
        // Grow the chunk in place; if it cannot, retire it to the tree's list.
        void *grown = m_realloc_maybe(chunk, sizeof(ol_parse_chunk_t) + chunk->alloc + num_bytes, false);
        if (grown == nullptr) {
            (void)m_realloc_maybe(chunk, sizeof(ol_parse_chunk_t) + chunk->union_.used, false);
            // The used count has to be saved first: it shares storage with next, which the
            // following line overwrites.
            chunk->alloc = chunk->union_.used;
            chunk->union_.next = parser->tree.chunk;
            parser->tree.chunk = chunk;
            parser->cur_chunk = nullptr;
            chunk = nullptr;
        } else {
            chunk->alloc += num_bytes;
        }
    }
    // Reached for the first node and again after a chunk was retired. A request above the initial
    // size gets a chunk of exactly its own size.
    if (chunk == nullptr) {
        size_t alloc = num_bytes > PARSE_CHUNK_INIT ? num_bytes : PARSE_CHUNK_INIT;
        chunk = static_cast<ol_parse_chunk_t *>(m_malloc(sizeof(ol_parse_chunk_t) + alloc));
        chunk->alloc = alloc;
        chunk->union_.used = 0;
        parser->cur_chunk = chunk;
    }
    byte *ret = chunk->data + chunk->union_.used;
    chunk->union_.used += num_bytes;
    return ret;
}

void ol_parser_free_node(parser_t *parser, ol_parse_node_t pn) {
    // Only the newest node of the chunk being filled can give its space back;
    // anything behind it may still be in use.
    ol_parse_chunk_t *chunk = parser->cur_chunk;
    // pn must be a structured node: its header is read for the child count, from which its size
    // follows.
    ol_parse_node_struct_t *pns = ol_parse_node_struct(pn);
    size_t size = sizeof(ol_parse_node_struct_t) + sizeof(ol_parse_node_t) * OL_PARSE_NODE_STRUCT_NUM_NODES(pns);
    if (chunk != nullptr && reinterpret_cast<byte *>(pns) + size == chunk->data + chunk->union_.used &&
        reinterpret_cast<byte *>(pns) >= chunk->data) {
        chunk->union_.used -= size;
    }
}

// ---------------------------------------------------------------------------
// The main loop.

[[noreturn]] static void raise_syntax_error(ol_lexer_t *lex) {
    // The look-ahead token picks the exception, so callers must raise before they advance the
    // lexer.
    ol_obj_t exc;
    switch (lex->tok_kind) {
        case OL_TOKEN_INDENT:
            exc = ol_obj_new_exception_msg(&ol_type_IndentationError, OL_ERROR_TEXT("unexpected indent"));
            break;
        case OL_TOKEN_DEDENT_MISMATCH:
            exc = ol_obj_new_exception_msg(&ol_type_IndentationError,
                                           OL_ERROR_TEXT("unindent doesn't match any outer indent level"));
            break;
        case OL_TOKEN_MALFORMED_FSTRING:
            exc = ol_obj_new_exception_msg(&ol_type_SyntaxError, OL_ERROR_TEXT("malformed f-string"));
            break;
        default:
            exc = ol_obj_new_exception_msg(&ol_type_SyntaxError, OL_ERROR_TEXT("invalid syntax"));
            break;
    }
    // The source name and line are read from the lexer now, because the raise below runs the
    // cleanup that frees it.
    ol_obj_exception_add_traceback(exc, lex->source_name, lex->tok_line, OL_QSTRnull);
    nlr_raise(exc);
}

// node has to stay the first member: only its address is registered, and free_lexer casts that
// pointer back to the whole struct.
struct lexer_cleanup_t {
    nlr_jump_callback_node_t node;
    ol_lexer_t *lex;
};

static void free_lexer(void *ctx) { ol_lexer_free(static_cast<lexer_cleanup_t *>(ctx)->lex); }

template <typename T>
static T *alloc_stack(size_t *alloc) {
    // Halves the request until it succeeds, so a request for 64 entries tries 64, 32 and so on
    // down to 2 before giving up. The size obtained is stored through alloc, which the push
    // functions need to know when to grow.
    for (size_t n = *alloc; n >= 2; n /= 2) {
        T *p = m_new_maybe<T>(n);
        if (p != nullptr) {
            *alloc = n;
            return p;
        }
    }
    return nullptr;
}

// Lists: n = 1 is item (sep item)*, n = 2 is item+, n = 3 allows a trailing
// separator. Returns false when the list fails before its first item.
static bool finish_list(parser_t *parser, uint8_t rule_id, size_t n, size_t i, bool had_trailing_sep,
                        size_t src_line) {
    const uint16_t *rule_arg = get_rule_arg(rule_id);
    // i is one past the position where the list stopped. For "a, b" the missing second comma is
    // position 3, so i is 4 and num is 3, which the halving below turns into 2 items. A separator
    // that is a rule leaves its own result and stays in the count.
    size_t num = i - 1;
    if ((n & 1) && (rule_arg[1] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
        // Token separators are not on the result stack.
        num = (num + 1) / 2;
    }
    // A lone item stays on the result stack without a list node around it. With a trailing
    // separator it is wrapped even so, which keeps "a," distinct from "a".
    if (num != 1 || had_trailing_sep) {
        ol_parser_push_result_rule(parser, src_line, rule_id, num);
    }
    return true;
}

ol_parse_tree_t ol_parse(ol_lexer_t *lex, ol_parse_input_kind_t input_kind) {
    lexer_cleanup_t cleanup;
    cleanup.lex = lex;
    // Registered before the first allocation, so that running out of memory while the stacks are
    // set up still frees the lexer. cleanup must stay in scope until the callback is popped.
    nlr_push_jump_callback(&cleanup.node, free_lexer);

    parser_t parser;
    parser.input_kind = input_kind;
    parser.rule_stack_alloc = RULE_STACK_INIT;
    parser.rule_stack_top = 0;
    parser.rule_stack = alloc_stack<rule_stack_t>(&parser.rule_stack_alloc);
    parser.result_stack_alloc = RESULT_STACK_INIT;
    parser.result_stack_top = 0;
    parser.result_stack = alloc_stack<ol_parse_node_t>(&parser.result_stack_alloc);
    parser.lexer = lex;
    parser.tree.root = OL_PARSE_NODE_NULL;
    parser.tree.chunk = nullptr;
    parser.cur_chunk = nullptr;
    parser.consts = nullptr;
    parser.consts_len = 0;
    parser.consts_alloc = 0;
    if (parser.rule_stack == nullptr || parser.result_stack == nullptr) {
        ol_raise_msg(&ol_type_MemoryError, OL_ERROR_TEXT("Unable to init parser"));
    }

    uint8_t top_level_rule = input_kind == OL_PARSE_SINGLE_INPUT ? RULE_single_input
                             : input_kind == OL_PARSE_EVAL_INPUT ? RULE_eval_input
                                                                 : RULE_file_input;
    push_rule(&parser, lex->tok_line, top_level_rule, 0);

    // Carries a failure from a rule to the parent popped next: the child did not match and pushed
    // no result. The parent must either clear it by trying something else or leave it set to fail
    // in turn.
    bool backtrack = false;
    while (parser.rule_stack_top > 0) {
        size_t i;
        size_t src_line;
        // Starts a new rule or resumes a waiting one. A rule that needs a child pushes itself back
        // with the position after that child, then pushes the child, so the child runs to its end
        // first.
        uint8_t rule_id = pop_rule(&parser, &i, &src_line);
        uint8_t rule_act = grammar.rule_act_table[rule_id];
        const uint16_t *rule_arg = get_rule_arg(rule_id);
        size_t n = rule_act & RULE_ACT_ARG_MASK;

        switch (rule_act & RULE_ACT_KIND_MASK) {
            case RULE_ACT_OR: {
                // The alternative's result is already on the stack and serves as this rule's
                // result, so an OR rule builds no node of its own.
                if (i > 0 && !backtrack) {
                    break;  // a sub-rule succeeded
                }
                backtrack = false;
                bool done = false;
                for (; i < n && !done; i++) {
                    if ((rule_arg[i] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if (lex->tok_kind == (rule_arg[i] & RULE_ARG_ARG_MASK)) {
                            ol_parser_push_result_token(&parser, rule_id);
                            ol_lexer_to_next(lex);
                            done = true;
                        }
                    } else {
                        // The last alternative is pushed without coming back here: its success or
                        // failure is also this rule's and goes straight to the parent.
                        if (i + 1 < n) {
                            push_rule(&parser, src_line, rule_id, i + 1);
                        }
                        push_rule_from_arg(&parser, rule_arg[i]);
                        done = true;
                    }
                }
                // All alternatives are used up, and none of them consumed a token.
                if (!done) {
                    backtrack = true;
                }
                break;
            }

            case RULE_ACT_AND: {
                if (backtrack) {
                    // New rules are only pushed with the flag clear, so a set flag means that
                    // argument i - 1 just failed.
                    OL_ASSERT(i > 0);
                    if ((rule_arg[i - 1] & RULE_ARG_KIND_MASK) == RULE_ARG_OPT_RULE) {
                        // The null keeps the later children at fixed positions and keeps the count
                        // of results below correct.
                        ol_parser_push_result(&parser, OL_PARSE_NODE_NULL);
                        backtrack = false;
                    } else if (i == 1) {
                        break;  // nothing consumed: the parent may try something else
                    } else {
                        // The position decides here: once the first argument is behind, a missing
                        // required one is an error, even if that first argument was an absent
                        // optional.
                        raise_syntax_error(lex);
                    }
                }
                bool descended = false;
                for (; i < n; i++) {
                    if ((rule_arg[i] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        ol_token_kind_t tok_kind = static_cast<ol_token_kind_t>(rule_arg[i] & RULE_ARG_ARG_MASK);
                        if (lex->tok_kind != tok_kind) {
                            if (i == 0) {
                                backtrack = true;
                                break;
                            }
                            raise_syntax_error(lex);
                        }
                        // Other tokens are implied by the rule id and leave no result. The
                        // counting loop below relies on exactly this distinction.
                        if (tok_kind == OL_TOKEN_NAME) {
                            ol_parser_push_result_token(&parser, rule_id);
                        }
                        ol_lexer_to_next(lex);
                    } else {
                        push_rule(&parser, src_line, rule_id, i + 1);
                        push_rule_from_arg(&parser, rule_arg[i]);
                        descended = true;
                        break;
                    }
                }
                if (backtrack || descended) {
                    break;
                }

                // An expr_stmt leaves two results, the expression and a null when nothing follows
                // it. Names are kept because evaluating one can raise NameError, and single input
                // keeps its constants too.
                if (input_kind != OL_PARSE_SINGLE_INPUT && rule_id == RULE_expr_stmt &&
                    ol_parser_peek_result(&parser, 0) == OL_PARSE_NODE_NULL) {
                    // A bare constant statement (a docstring, say) does nothing.
                    ol_parse_node_t p = ol_parser_peek_result(&parser, 1);
                    if ((OL_PARSE_NODE_IS_LEAF(p) && !OL_PARSE_NODE_IS_ID(p)) ||
                        OL_PARSE_NODE_IS_STRUCT_KIND(p, RULE_const_object)) {
                        ol_parser_pop_result(&parser);
                        ol_parser_pop_result(&parser);
                        // The statement still needs one result for its parent, so an empty
                        // pass_stmt takes the place of the two popped.
                        ol_parser_push_result_rule(&parser, src_line, RULE_pass_stmt, 0);
                        break;
                    }
                }

                // Count the results: only NAME tokens were pushed, every rule was.
                size_t num = 0;
                // Counts the results that carry something, to decide whether the rule needs a node
                // at all.
                size_t num_not_nil = 0;
                // Going from the last argument to the first matches the stack from its top down,
                // so num serves both as the count and as the depth to peek at.
                for (size_t x = n; x > 0;) {
                    --x;
                    if ((rule_arg[x] & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                        if ((rule_arg[x] & RULE_ARG_ARG_MASK) == OL_TOKEN_NAME) {
                            num++;
                            num_not_nil++;
                        }
                    } else {
                        if (ol_parser_peek_result(&parser, num) != OL_PARSE_NODE_NULL) {
                            num_not_nil++;
                        }
                        num++;
                    }
                }
                // A rule that only passes one operand through gets no node: results a and null
                // collapse to a. All num entries are popped even so, to leave the stack balanced.
                if (num_not_nil == 1 && (rule_act & RULE_ACT_ALLOW_IDENT)) {
                    ol_parse_node_t pn = OL_PARSE_NODE_NULL;
                    for (size_t x = 0; x < num; x++) {
                        ol_parse_node_t pn2 = ol_parser_pop_result(&parser);
                        if (pn2 != OL_PARSE_NODE_NULL) {
                            pn = pn2;
                        }
                    }
                    ol_parser_push_result(&parser, pn);
                } else {
                    // Adds a null last child to the node, counted in num like the parsed ones.
                    if (rule_act & RULE_ACT_ADD_BLANK) {
                        ol_parser_push_result(&parser, OL_PARSE_NODE_NULL);
                        num++;
                    }
                    ol_parser_push_result_rule(&parser, src_line, rule_id, num);
                }
                break;
            }

            case RULE_ACT_LIST: {
                bool had_trailing_sep = false;
                // A set flag means the item or separator at position i - 1 did not match, which
                // ends the list or, at the first item, fails it.
                bool ended = backtrack;
                if (!backtrack) {
                    for (;;) {
                        // With n of 1 or 3 this alternates between 0, the item, and 1, the
                        // separator, as i grows. With n = 2 the low bit is clear, so it stays 0
                        // and no separator is looked up.
                        uint16_t arg = rule_arg[i & 1 & n];
                        if ((arg & RULE_ARG_KIND_MASK) == RULE_ARG_TOK) {
                            if (lex->tok_kind == (arg & RULE_ARG_ARG_MASK)) {
                                // Only item tokens become results. Separator tokens are dropped,
                                // which is why finish_list halves the count for them.
                                if (!(i & 1 & n)) {
                                    ol_parser_push_result_token(&parser, rule_id);
                                }
                                ol_lexer_to_next(lex);
                                i++;
                            } else {
                                // Moves past the failed position as the push below does for a
                                // rule, so that i means the same after either kind of failure.
                                i++;
                                ended = true;
                                break;
                            }
                        } else {
                            push_rule(&parser, src_line, rule_id, i + 1);
                            push_rule_from_arg(&parser, arg);
                            break;
                        }
                    }
                }
                if (!ended) {
                    break;  // descended into the item or separator
                }
                // The list ended at position i - 1.
                if (i == 1) {
                    backtrack = true;  // the first item is missing
                    break;
                }
                // The failure only marked the end of the list, so the parent must see a success.
                backtrack = false;
                // An odd i means the missing element was an item. For "a," the item at position 2
                // is missing and i is 3. Variant 2 has no separators, so its items may stop
                // anywhere.
                if (n != 2 && (i & 1) == 1) {
                    // Ended at an item after a separator.
                    if (n == 1) {
                        raise_syntax_error(lex);
                    }
                    had_trailing_sep = true;
                }
                finish_list(&parser, rule_id, n, i, had_trailing_sep, src_line);
                break;
            }

            default:
                OL_ASSERT(!"rule kind");
                break;
        }
    }

    // Retire the last chunk.
    if (parser.cur_chunk != nullptr) {
        ol_parse_chunk_t *chunk = parser.cur_chunk;
        (void)m_realloc_maybe(chunk, sizeof(ol_parse_chunk_t) + chunk->union_.used, false);
        // As in ol_parser_alloc, the size is saved before the link overwrites it. The chunk has to
        // join the list here, because ol_parse_tree_clear frees only what the list reaches.
        chunk->alloc = chunk->union_.used;
        chunk->union_.next = parser.tree.chunk;
        parser.tree.chunk = chunk;
        parser.cur_chunk = nullptr;
    }

    // Catches input left over after a complete parse, and a top-level rule that failed without a
    // token and so left no result.
    if (lex->tok_kind != OL_TOKEN_END || parser.result_stack_top != 1) {
        raise_syntax_error(lex);
    }
    // Taken before the result stack that holds it is released. The nodes themselves lie in the
    // chunks and outlive both stacks.
    parser.tree.root = parser.result_stack[0];

    m_del(parser.rule_stack);
    m_del(parser.result_stack);
    ol_parser_consts_clear(&parser);
    // Passing true runs free_lexer on the way out, so the success path frees the lexer here and
    // lex must not be used afterwards.
    nlr_pop_jump_callback(true);
    return parser.tree;
}

// Frees all nodes at once, so node pointers taken from the tree end here, root included, although
// root keeps its old value. A second call finds no chunk and does nothing.
void ol_parse_tree_clear(ol_parse_tree_t *tree) {
    ol_parse_chunk_t *chunk = tree->chunk;
    while (chunk != nullptr) {
        // The link lies inside the chunk, so it is read before the chunk is freed.
        ol_parse_chunk_t *next = chunk->union_.next;
        m_del(chunk);
        chunk = next;
    }
    tree->chunk = nullptr;
}

// The parser's state and the routines its source files share: the main loop
// (parse.cpp) and node building with its folding (parse_build.cpp).
#pragma once

#include "py/parse.h"

struct rule_stack_t {
    uint32_t src_line : 24;
    uint32_t rule_id : 8;
    size_t arg_i;
};

struct parser_t {
    size_t rule_stack_alloc;
    size_t rule_stack_top;
    rule_stack_t *rule_stack;

    size_t result_stack_alloc;
    size_t result_stack_top;
    ol_parse_node_t *result_stack;

    ol_lexer_t *lexer;
    ol_parse_tree_t tree;
    ol_parse_chunk_t *cur_chunk;

    // The const() names of this parse: pairs of (interned name, value).
    // FIXME: an ol_map_t once the maps are in.
    ol_obj_t *consts;
    size_t consts_len;
    size_t consts_alloc;

    ol_parse_input_kind_t input_kind;
};

uint8_t ol_parser_peek_rule(parser_t *parser, size_t n);
void ol_parser_push_result(parser_t *parser, ol_parse_node_t pn);
inline ol_parse_node_t ol_parser_pop_result(parser_t *parser) {
    return parser->result_stack[--parser->result_stack_top];
}
inline ol_parse_node_t ol_parser_peek_result(parser_t *parser, size_t pos) {
    return parser->result_stack[parser->result_stack_top - 1 - pos];
}
void *ol_parser_alloc(parser_t *parser, size_t num_bytes);
void ol_parser_free_node(parser_t *parser, ol_parse_node_t pn);

// Turns the current token into a result of rule_id.
void ol_parser_push_result_token(parser_t *parser, uint8_t rule_id);
// Builds the node of a completed rule from its num_args results.
void ol_parser_push_result_rule(parser_t *parser, size_t src_line, uint8_t rule_id, size_t num_args);
void ol_parser_consts_clear(parser_t *parser);

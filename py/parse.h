// The parse tree: parse nodes are tagged words (null, small int, identifier,
// interned string, token, or the address of a structured node carved from the
// tree's chunks), and ol_parse turns a lexer's tokens into such a tree while
// folding constants. The compiler walks the tree and then clears it.
#pragma once

#include "py/grammar.h"
#include "py/lexer.h"
#include "py/obj.h"

// Rule ids under the names the compiler dispatches on.
#define OL_GRAMMAR_PN_ID_(name, ...) constexpr uint8_t PN_##name = RULE_##name;
OL_GRAMMAR_RULES(OL_GRAMMAR_PN_ID_)
#undef OL_GRAMMAR_PN_ID_

typedef uintptr_t ol_parse_node_t;

// Leaf tags in the low four bits; a small int only needs bit 0.
constexpr ol_parse_node_t OL_PARSE_NODE_NULL = 0;
constexpr ol_parse_node_t OL_PARSE_NODE_SMALL_INT = 0x1;
constexpr ol_parse_node_t OL_PARSE_NODE_ID = 0x02;
constexpr ol_parse_node_t OL_PARSE_NODE_STRING = 0x06;
constexpr ol_parse_node_t OL_PARSE_NODE_TOKEN = 0x0a;

struct ol_parse_node_struct_t {
    uint32_t source_line;
    uint32_t kind_num_nodes;  // rule id in the low 8 bits, child count above
    ol_parse_node_t nodes[];
};

constexpr bool OL_PARSE_NODE_IS_NULL(ol_parse_node_t pn) { return pn == OL_PARSE_NODE_NULL; }
constexpr bool OL_PARSE_NODE_IS_LEAF(ol_parse_node_t pn) { return (pn & 3) != 0; }
constexpr bool OL_PARSE_NODE_IS_STRUCT(ol_parse_node_t pn) { return pn != 0 && (pn & 3) == 0; }
constexpr bool OL_PARSE_NODE_IS_SMALL_INT(ol_parse_node_t pn) { return (pn & 1) != 0; }
constexpr bool OL_PARSE_NODE_IS_ID(ol_parse_node_t pn) { return (pn & 0xf) == OL_PARSE_NODE_ID; }
constexpr bool OL_PARSE_NODE_IS_STRING(ol_parse_node_t pn) { return (pn & 0xf) == OL_PARSE_NODE_STRING; }
constexpr bool OL_PARSE_NODE_IS_TOKEN(ol_parse_node_t pn) { return (pn & 0xf) == OL_PARSE_NODE_TOKEN; }
constexpr bool OL_PARSE_NODE_IS_TOKEN_KIND(ol_parse_node_t pn, ol_token_kind_t k) {
    return pn == (OL_PARSE_NODE_TOKEN | (static_cast<ol_parse_node_t>(k) << 4));
}
// The tag of a leaf: OL_PARSE_NODE_SMALL_INT, _ID, _STRING or _TOKEN.
constexpr ol_parse_node_t OL_PARSE_NODE_LEAF_KIND(ol_parse_node_t pn) {
    return (pn & 1) ? OL_PARSE_NODE_SMALL_INT : (pn & 0xf);
}
constexpr ol_int_t OL_PARSE_NODE_LEAF_SMALL_INT(ol_parse_node_t pn) {
    return static_cast<ol_int_t>(pn) >> 1;
}
// The qstr of an identifier or string leaf, or the token kind of a token leaf.
constexpr uintptr_t OL_PARSE_NODE_LEAF_ARG(ol_parse_node_t pn) { return pn >> 4; }

constexpr ol_parse_node_t ol_parse_node_new_small_int(ol_int_t v) {
    return (static_cast<ol_parse_node_t>(v) << 1) | OL_PARSE_NODE_SMALL_INT;
}
constexpr ol_parse_node_t ol_parse_node_new_leaf(ol_parse_node_t kind, uintptr_t arg) {
    return kind | (arg << 4);
}
// Small ints that fit the node's 31 bits, the same range as the object word.
constexpr bool ol_parse_node_small_int_fits(ol_int_t v) {
    return v >= OL_SMALL_INT_MIN && v <= OL_SMALL_INT_MAX;
}

inline ol_parse_node_struct_t *ol_parse_node_struct(ol_parse_node_t pn) {
    return reinterpret_cast<ol_parse_node_struct_t *>(pn);
}
inline bool OL_PARSE_NODE_IS_STRUCT_KIND(ol_parse_node_t pn, uint8_t rule) {
    return OL_PARSE_NODE_IS_STRUCT(pn) && (ol_parse_node_struct(pn)->kind_num_nodes & 0xff) == rule;
}
inline uint8_t OL_PARSE_NODE_STRUCT_KIND(const ol_parse_node_struct_t *pns) {
    return pns->kind_num_nodes & 0xff;
}
inline size_t OL_PARSE_NODE_STRUCT_NUM_NODES(const ol_parse_node_struct_t *pns) {
    return pns->kind_num_nodes >> 8;
}

// A node of RULE_const_object holds its object in the child word.
inline ol_obj_t ol_parse_node_const_object(const ol_parse_node_struct_t *pns) {
    return static_cast<ol_obj_t>(pns->nodes[0]);
}

// Memory chunks that hold the structured nodes. `union_` is the number of bytes
// used while the chunk is being filled, and the link to the next chunk once it
// is retired to the tree's list.
struct ol_parse_chunk_t {
    size_t alloc;
    union {
        size_t used;
        ol_parse_chunk_t *next;
    } union_;
    byte data[];
};

struct ol_parse_tree_t {
    ol_parse_node_t root;
    ol_parse_chunk_t *chunk;
};

enum ol_parse_input_kind_t : uint8_t {
    OL_PARSE_SINGLE_INPUT = 0,
    OL_PARSE_FILE_INPUT = 1,
    OL_PARSE_EVAL_INPUT = 2,
};

// Parses the whole input; always frees the lexer, also when it raises.
ol_parse_tree_t ol_parse(ol_lexer_t *lex, ol_parse_input_kind_t input_kind);
void ol_parse_tree_clear(ol_parse_tree_t *tree);

size_t ol_parse_node_extract_list(ol_parse_node_t *pn, size_t pn_kind, ol_parse_node_t **nodes);
bool ol_parse_node_is_const(ol_parse_node_t pn);
bool ol_parse_node_is_const_false(ol_parse_node_t pn);
bool ol_parse_node_is_const_true(ol_parse_node_t pn);
ol_obj_t ol_parse_node_convert_to_obj(ol_parse_node_t pn);
bool ol_parse_node_get_number_maybe(ol_parse_node_t pn, ol_obj_t *o);

// Prints the tree for developers: one node per line, indented by depth.
void ol_parse_node_print(const ol_print_t *print, ol_parse_node_t pn, size_t indent);
// The rule's name, for dumps.
const char *ol_parse_rule_name(uint8_t rule);

// The lexer: turns source text read through an ol_reader_t into one current
// token at a time, with INDENT/DEDENT from an indentation stack, joined string
// literals and f-strings rewritten into a str.format call. Lexical errors
// become token kinds that the parser reports; only `\N` escapes raise here.
#pragma once

#include "py/reader.h"
#include "py/vstr.h"

typedef uint32_t unichar;
constexpr unichar OL_LEXER_EOF = static_cast<unichar>(-1);

// The numbers are fixed: the compiler derives operators and constants from them
// and the grammar tables name tokens by number. In order: the special kinds
// (0-13), the keywords in the order of the keyword table (14-49), the
// operators (50-70: := ~, the comparisons < > == <= >= != whose kind - 52 is
// the comparison operator, then | ^ & << >> + - * @ // / % ** whose kind - 36
// is the binary operator), the augmented assignments each 13 after its
// operator (71-83, kind - 62 is the in-place operator) and the delimiters
// (84-95). MALFORMED_FSTRING is never produced by this lexer.
#define OL_TOKEN_KINDS(X) \
    X(END) X(INVALID) X(DEDENT_MISMATCH) X(LONELY_STRING_OPEN) X(MALFORMED_FSTRING) \
    X(NEWLINE) X(INDENT) X(DEDENT) X(NAME) X(INTEGER) X(FLOAT_OR_IMAG) X(STRING) \
    X(BYTES) X(ELLIPSIS) X(KW_FALSE) X(KW_NONE) X(KW_TRUE) X(KW___DEBUG__) X(KW_AND) \
    X(KW_AS) X(KW_ASSERT) X(KW_ASYNC) X(KW_AWAIT) X(KW_BREAK) X(KW_CLASS) \
    X(KW_CONTINUE) X(KW_DEF) X(KW_DEL) X(KW_ELIF) X(KW_ELSE) X(KW_EXCEPT) \
    X(KW_FINALLY) X(KW_FOR) X(KW_FROM) X(KW_GLOBAL) X(KW_IF) X(KW_IMPORT) X(KW_IN) \
    X(KW_IS) X(KW_LAMBDA) X(KW_NONLOCAL) X(KW_NOT) X(KW_OR) X(KW_PASS) X(KW_RAISE) \
    X(KW_RETURN) X(KW_TRY) X(KW_WHILE) X(KW_WITH) X(KW_YIELD) X(OP_ASSIGN) \
    X(OP_TILDE) X(OP_LESS) X(OP_MORE) X(OP_DBL_EQUAL) X(OP_LESS_EQUAL) \
    X(OP_MORE_EQUAL) X(OP_NOT_EQUAL) X(OP_PIPE) X(OP_CARET) X(OP_AMPERSAND) \
    X(OP_DBL_LESS) X(OP_DBL_MORE) X(OP_PLUS) X(OP_MINUS) X(OP_STAR) X(OP_AT) \
    X(OP_DBL_SLASH) X(OP_SLASH) X(OP_PERCENT) X(OP_DBL_STAR) X(DEL_PIPE_EQUAL) \
    X(DEL_CARET_EQUAL) X(DEL_AMPERSAND_EQUAL) X(DEL_DBL_LESS_EQUAL) \
    X(DEL_DBL_MORE_EQUAL) X(DEL_PLUS_EQUAL) X(DEL_MINUS_EQUAL) X(DEL_STAR_EQUAL) \
    X(DEL_AT_EQUAL) X(DEL_DBL_SLASH_EQUAL) X(DEL_SLASH_EQUAL) X(DEL_PERCENT_EQUAL) \
    X(DEL_DBL_STAR_EQUAL) X(DEL_PAREN_OPEN) X(DEL_PAREN_CLOSE) X(DEL_BRACKET_OPEN) \
    X(DEL_BRACKET_CLOSE) X(DEL_BRACE_OPEN) X(DEL_BRACE_CLOSE) X(DEL_COMMA) \
    X(DEL_COLON) X(DEL_PERIOD) X(DEL_SEMICOLON) X(DEL_EQUAL) X(DEL_MINUS_MORE)

#define OL_TOKEN_KIND_ENUM_(name) OL_TOKEN_##name,
enum ol_token_kind_t : uint8_t {
    OL_TOKEN_KINDS(OL_TOKEN_KIND_ENUM_)
    OL_TOKEN_NUMBER_OF,
};
#undef OL_TOKEN_KIND_ENUM_
static_assert(OL_TOKEN_KW_FALSE == 14 && OL_TOKEN_KW_YIELD == 49);
static_assert(OL_TOKEN_OP_ASSIGN == 50 && OL_TOKEN_OP_LESS == 52 && OL_TOKEN_OP_NOT_EQUAL == 57);
static_assert(OL_TOKEN_OP_PIPE == 58 && OL_TOKEN_OP_DBL_STAR == 70);
static_assert(OL_TOKEN_DEL_PIPE_EQUAL == 71 && OL_TOKEN_DEL_DBL_STAR_EQUAL == 83);
static_assert(OL_TOKEN_DEL_PAREN_OPEN == 84 && OL_TOKEN_DEL_MINUS_MORE == 95);
static_assert(OL_TOKEN_NUMBER_OF == 96);

struct ol_lexer_t {
    qstr source_name;
    ol_reader_t reader;

    unichar chr0, chr1, chr2;
    unichar chr0_saved, chr1_saved, chr2_saved;

    size_t line;
    size_t column;

    ol_int_t emit_dent;
    ol_int_t nested_bracket_level;

    size_t alloc_indent_level;
    size_t num_indent_level;
    uint16_t *indent_level;

    size_t tok_line;
    size_t tok_column;
    ol_token_kind_t tok_kind;
    vstr_t vstr;

    vstr_t fstring_args;
    size_t fstring_args_idx;
};

ol_lexer_t *ol_lexer_new(qstr src_name, ol_reader_t reader);
ol_lexer_t *ol_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len);
ol_lexer_t *ol_lexer_new_from_file(qstr filename);
void ol_lexer_free(ol_lexer_t *lex);
void ol_lexer_to_next(ol_lexer_t *lex);

// The kind's name without the OL_TOKEN_ prefix, for dumps and tests.
const char *ol_token_kind_name(ol_token_kind_t kind);

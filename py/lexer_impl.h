// What the lexer's source files share: character classes (ASCII only; every
// character at or above 128 is in no class) and the character input, white
// space and literal routines.
#pragma once

#include "py/lexer.h"

constexpr bool ol_lexer_is_space(unichar c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool ol_lexer_is_alpha(unichar c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool ol_lexer_is_digit(unichar c) { return c >= '0' && c <= '9'; }
constexpr bool ol_lexer_is_hex_digit(unichar c) {
    return ol_lexer_is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr unichar ol_lexer_hex_value(unichar c) {
    return ol_lexer_is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
// Non-ASCII bytes of UTF-8 text are accepted in names without further checks.
constexpr bool ol_lexer_is_name_start(unichar c) {
    return ol_lexer_is_alpha(c) || c == '_' || (c >= 0x80 && c != OL_LEXER_EOF);
}
constexpr bool ol_lexer_is_name_char(unichar c) {
    return ol_lexer_is_name_start(c) || ol_lexer_is_digit(c);
}

void ol_lexer_next_char(ol_lexer_t *lex);
// Returns true when it stopped at a line feed.
bool ol_lexer_skip_whitespace(ol_lexer_t *lex, bool stop_at_newline);
bool ol_lexer_is_string_or_bytes(const ol_lexer_t *lex);
// Lexes one literal and every adjacent literal of the same kind.
void ol_lexer_lex_strings(ol_lexer_t *lex);

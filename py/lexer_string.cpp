// String and bytes literals: prefixes, escapes, adjacent-literal joining and
// the f-string rewrite, in which f'a{x}b' lexes as the STRING 'a{}b' followed
// by the tokens of .format((x),) replayed from the argument buffer.
#include <cstring>

#include "py/lexer_impl.h"
#include "py/runtime.h"

static bool is_quote(unichar c) { return c == '\'' || c == '"'; }

// Prefixes are lower case only: B'x' is the name B and then a string.
static bool is_prefix2(unichar a, unichar b) {
    return (a == 'b' && b == 'r') || (a == 'f' && b == 'r') || (a == 'r' && b == 'b') ||
           (a == 'r' && b == 'f');
}

bool ol_lexer_is_string_or_bytes(const ol_lexer_t *lex) {
    unichar c0 = lex->chr0;
    return is_quote(c0) ||
           ((c0 == 'b' || c0 == 'f' || c0 == 'r' || c0 == 'u') && is_quote(lex->chr1)) ||
           (is_prefix2(c0, lex->chr1) && is_quote(lex->chr2));
}

// The kind a literal starting at the current character gives.
static ol_token_kind_t literal_kind(const ol_lexer_t *lex) {
    bool is_bytes = lex->chr0 == 'b' || (!is_quote(lex->chr0) && !is_quote(lex->chr1) && lex->chr1 == 'b');
    return is_bytes ? OL_TOKEN_BYTES : OL_TOKEN_STRING;
}

// Reads num_digits hex digits after the escape letter. It only advances over
// digits, so after a failure the character that is not one is lexed next as
// part of the literal (and a closing quote still closes it).
static bool get_hex(ol_lexer_t *lex, size_t num_digits, unichar *result) {
    unichar num = 0;
    while (num_digits-- != 0) {
        if (!ol_lexer_is_hex_digit(lex->chr1)) {
            return false;
        }
        ol_lexer_next_char(lex);
        num = (num << 4) + ol_lexer_hex_value(lex->chr0);
    }
    *result = num;
    return true;
}

// Handles the escape whose backslash is the current character; leaves the
// last character of the escape current.
static void lex_escape(ol_lexer_t *lex, bool is_raw, bool is_bytes) {
    vstr_t *vstr = &lex->vstr;
    ol_lexer_next_char(lex);
    unichar c = lex->chr0;
    if (c == OL_LEXER_EOF) {
        // The literal is unterminated; the body loop reports it.
        if (is_raw) {
            vstr_add_byte(vstr, '\\');
        }
        return;
    }
    if (is_raw) {
        // Raw literals keep the backslash, and the escaped quote does not end them.
        vstr_add_byte(vstr, '\\');
        vstr_add_byte(vstr, static_cast<byte>(c));
        return;
    }
    unichar value;
    switch (c) {
        case '\n': return;
        case '\\':
        case '\'':
        case '"': vstr_add_byte(vstr, static_cast<byte>(c)); return;
        case 'a': value = 7; break;
        case 'b': value = 8; break;
        case 'f': value = 12; break;
        case 'n': value = 10; break;
        case 'r': value = 13; break;
        case 't': value = 9; break;
        case 'v': value = 11; break;
        case 'N': ol_raise_NotImplementedError(OL_ERROR_TEXT("unicode name escapes"));
        case 'x':
        case 'u':
        case 'U': {
            if (is_bytes && c != 'x') {
                vstr_add_byte(vstr, '\\');
                vstr_add_byte(vstr, static_cast<byte>(c));
                return;
            }
            size_t num_digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
            if (!get_hex(lex, num_digits, &value)) {
                lex->tok_kind = OL_TOKEN_INVALID;
                return;
            }
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                value = c - '0';
                for (int digits = 1; digits < 3 && lex->chr1 >= '0' && lex->chr1 <= '7'; digits++) {
                    ol_lexer_next_char(lex);
                    value = value * 8 + (lex->chr0 - '0');
                }
            } else {
                // An unknown escape stays as written.
                vstr_add_byte(vstr, '\\');
                vstr_add_byte(vstr, static_cast<byte>(c));
                return;
            }
            break;
    }
    if (value >= 0x110000 || (is_bytes && value > 255)) {
        lex->tok_kind = OL_TOKEN_INVALID;
    } else if (is_bytes || value < 0x80) {
        vstr_add_byte(vstr, static_cast<byte>(value));
    } else {
        vstr_add_char(vstr, value);
    }
}

// The current character is the `{` that opens a replacement field. Copies the
// expression into the argument buffer and leaves the terminating `:`, `!` or
// `}` current, to go into the literal's text for str.format.
static void lex_fstring_field(ol_lexer_t *lex) {
    vstr_t *args = &lex->fstring_args;
    ol_lexer_next_char(lex);
    vstr_add_byte(args, '(');
    size_t expr_start = args->len;
    // Only [] and {} are counted: a `:` inside parentheses ends the expression.
    ol_int_t depth = 0;
    while (lex->chr0 != OL_LEXER_EOF) {
        unichar c = lex->chr0;
        if (depth == 0) {
            if (c == ':' || c == '}') {
                break;
            }
            if (c == '!' && (lex->chr1 == 'r' || lex->chr1 == 's') && (lex->chr2 == ':' || lex->chr2 == '}')) {
                break;
            }
        }
        if (c == '[' || c == '{') {
            depth++;
        } else if (c == ']' || c == '}') {
            depth--;
        }
        vstr_add_byte(args, static_cast<byte>(c));
        ol_lexer_next_char(lex);
    }
    if (args->len > expr_start && args->buf[args->len - 1] == '=') {
        // A self-documenting field: the text "expr=" goes before the value.
        vstr_add_strn(&lex->vstr, args->buf + expr_start, args->len - expr_start);
        args->len -= 1;
    }
    vstr_add_strn(args, "),", 2);
    vstr_add_byte(&lex->vstr, '{');
}

// Lexes one literal whose prefix starts at the current character.
static void lex_literal(ol_lexer_t *lex) {
    bool is_raw = false;
    bool is_fstring = false;
    bool is_bytes = false;
    while (!is_quote(lex->chr0)) {
        switch (lex->chr0) {
            case 'r': is_raw = true; break;
            case 'f': is_fstring = true; break;
            case 'b': is_bytes = true; break;
            default: break;
        }
        ol_lexer_next_char(lex);
    }
    if (is_fstring && lex->fstring_args_idx != 0) {
        // A field that holds an f-string: there is only one argument buffer.
        lex->tok_kind = OL_TOKEN_INVALID;
        is_fstring = false;
    }

    unichar quote = lex->chr0;
    ol_lexer_next_char(lex);
    size_t num_quotes = 1;
    if (lex->chr0 == quote && lex->chr1 == quote) {
        ol_lexer_next_char(lex);
        ol_lexer_next_char(lex);
        num_quotes = 3;
    }
    if (is_fstring && lex->fstring_args.len == 0) {
        vstr_add_str(&lex->fstring_args, ".format(");
    }

    vstr_t *vstr = &lex->vstr;
    size_t n_closing = 0;
    while (n_closing < num_quotes) {
        unichar c = lex->chr0;
        if (c == OL_LEXER_EOF || (c == '\n' && num_quotes == 1)) {
            lex->tok_kind = OL_TOKEN_LONELY_STRING_OPEN;
            break;
        }
        if (c == quote) {
            n_closing++;
            vstr_add_byte(vstr, static_cast<byte>(c));
        } else {
            n_closing = 0;
            if (is_fstring && c == '{') {
                if (lex->chr1 == '{') {
                    // "{{" is passed on for str.format to make one brace of.
                    vstr_add_strn(vstr, "{{", 2);
                    ol_lexer_next_char(lex);
                } else {
                    lex_fstring_field(lex);
                    continue;
                }
            } else if (c == '\\') {
                lex_escape(lex, is_raw, is_bytes);
            } else {
                vstr_add_byte(vstr, static_cast<byte>(c));
            }
        }
        ol_lexer_next_char(lex);
    }
    vstr_cut_tail_bytes(vstr, n_closing);
}

void ol_lexer_lex_strings(ol_lexer_t *lex) {
    lex->tok_kind = literal_kind(lex);
    ol_token_kind_t kind = lex->tok_kind;
    for (;;) {
        lex_literal(lex);
        if (lex->tok_kind != kind) {
            return;
        }
        ol_lexer_skip_whitespace(lex, true);
        if (!ol_lexer_is_string_or_bytes(lex) || literal_kind(lex) != kind) {
            return;
        }
    }
}

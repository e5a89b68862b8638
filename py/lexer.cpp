// The lexer: three characters of look-ahead over a reader, line ends made LF
// and a final LF forced, indentation turned into INDENT/DEDENT tokens, and the
// token recognisers for names, numbers, operators and literals (the literal
// recogniser, with its f-string rewrite, is in lexer_string.cpp).
#include "py/lexer.h"

#include <cstring>

#include "py/lexer_impl.h"
#include "py/runtime.h"
#include "py/state.h"

// Moves the three-character window one step: first the position is advanced by the character being
// left, then the window shifts and chr2 is refilled from the replay buffer or the reader. Because
// chr1 and chr2 are cleaned up here, chr0 reaches the recognisers with line ends already in LF
// form.
void ol_lexer_next_char(ol_lexer_t *lex) {
    if (lex->chr0 == '\n') {
        lex->line += 1;
        lex->column = 1;
    } else if (lex->chr0 == '\t') {
        // A tab moves to the next stop of eight columns, counted from 1: from column 1, (1 + 7) &
        // ~7 is 8, plus 1 gives 9; from column 9 it gives 17.
        lex->column = ((lex->column + 7) & ~static_cast<size_t>(7)) + 1;
    } else {
        lex->column += 1;
    }

    lex->chr0 = lex->chr1;
    lex->chr1 = lex->chr2;

    // A nonzero index means that f-string argument text is being replayed, and it is also the
    // position of the next byte to load into chr2.
    if (lex->fstring_args_idx != 0) {
        if (lex->fstring_args_idx < lex->fstring_args.len) {
            lex->chr2 = static_cast<byte>(lex->fstring_args.buf[lex->fstring_args_idx++]);
        } else {
            // Zeros pad the window behind the last replayed byte, so the final characters still
            // pass through chr1 and chr0 before the switch back.
            lex->chr2 = 0;
        }
        if (lex->chr0 == 0) {
            // The replayed argument text is used up: back to the source.
            lex->fstring_args.len = 0;
            // Clearing both length and index ends the replay and lets a later f-string start a new
            // one. The early return is right because the saved characters went through the
            // line-end handling below when they were first read.
            lex->fstring_args_idx = 0;
            lex->chr0 = lex->chr0_saved;
            lex->chr1 = lex->chr1_saved;
            lex->chr2 = lex->chr2_saved;
            return;
        }
    } else {
        lex->chr2 = lex->reader.readbyte(lex->reader.data);
    }

    // A lone CR becomes LF, and for CR LF the second character is replaced by the one after it.
    // With "a\r\nb", once chr1 is the CR, the window ends as LF, 'b', so the pair counts as one
    // line.
    if (lex->chr1 == '\r') {
        lex->chr1 = '\n';
        if (lex->chr2 == '\n') {
            lex->chr2 = lex->reader.readbyte(lex->reader.data);
        }
    }

    // Every source ends with a line feed. The 0 placeholders that fill the
    // look-ahead before the first character are not source, so an empty input
    // stays empty.
    if (lex->chr2 == OL_LEXER_EOF && lex->chr1 != OL_LEXER_EOF && lex->chr1 != '\n' &&
        lex->chr1 != 0) {
        // For a source ending in 'x', the end marker behind it is turned into a line feed. The
        // next call reads the reader again, which has to report the end once more; chr1 is then
        // the line feed, so no second one is added.
        lex->chr2 = '\n';
    }
}

// Skips blanks, comments and backslash continuations. The line feed it stops at stays current, so
// the caller decides what to do with it; inside brackets, line feeds are skipped like blanks even
// when stop_at_newline is set.
bool ol_lexer_skip_whitespace(ol_lexer_t *lex, bool stop_at_newline) {
    while (lex->chr0 != OL_LEXER_EOF) {
        if (lex->chr0 == '\n') {
            if (stop_at_newline && lex->nested_bracket_level == 0) {
                return true;
            }
            ol_lexer_next_char(lex);
        } else if (ol_lexer_is_space(lex->chr0)) {
            ol_lexer_next_char(lex);
        } else if (lex->chr0 == '#') {
            // The comment's own line feed is left for the outer loop, which may have to stop at
            // it.
            while (lex->chr0 != OL_LEXER_EOF && lex->chr0 != '\n') {
                ol_lexer_next_char(lex);
            }
        } else if (lex->chr0 == '\\' && lex->chr1 == '\n') {
            // Both the backslash and the line feed are consumed, so a continued line yields no
            // NEWLINE token.
            ol_lexer_next_char(lex);
            ol_lexer_next_char(lex);
        } else {
            break;
        }
    }
    return false;
}

// Appends a level to the indentation stack, growing it by eight entries when full. The recorded
// capacity changes only after the reallocation has returned.
static void push_indent(ol_lexer_t *lex, size_t width) {
    if (lex->num_indent_level >= lex->alloc_indent_level) {
        lex->indent_level = m_renew<uint16_t>(lex->indent_level, lex->alloc_indent_level + 8);
        lex->alloc_indent_level += 8;
    }
    lex->indent_level[lex->num_indent_level++] = static_cast<uint16_t>(width);
}

// Compares the column of the first token on a new line with the top of the indentation stack. The
// result is left in emit_dent, positive for an INDENT and negative for the number of DEDENTs that
// later ol_lexer_to_next calls hand out.
static void judge_indentation(ol_lexer_t *lex) {
    size_t width = lex->column - 1;
    size_t top = lex->indent_level[lex->num_indent_level - 1];
    if (width > top) {
        push_indent(lex, width);
        lex->emit_dent = 1;
    } else if (width < top) {
        // With levels 0, 4, 8 and a width of 0, two levels are popped and emit_dent becomes -2.
        // The bottom entry is 0 and width is unsigned, so the loop cannot pop past it.
        while (width < top) {
            lex->num_indent_level -= 1;
            lex->emit_dent -= 1;
            top = lex->indent_level[lex->num_indent_level - 1];
        }
        // The width must equal a level still on the stack. With levels 0, 4, 8, a width of 6 pops
        // the 8 and stops at 4, and the mismatch kind replaces the NEWLINE set by the caller.
        if (width != top) {
            lex->tok_kind = OL_TOKEN_DEDENT_MISMATCH;
        }
    }
}

// Sorted byte-wise: the search stops at the first entry that is greater.
static constexpr const char *tok_kw[] = {
    "False", "None", "True", "__debug__", "and", "as", "assert", "async", "await",
    "break", "class", "continue", "def", "del", "elif", "else", "except", "finally",
    "for", "from", "global", "if", "import", "in", "is", "lambda", "nonlocal", "not",
    "or", "pass", "raise", "return", "try", "while", "with", "yield",
};
// lex_name computes a keyword's kind as OL_TOKEN_KW_FALSE plus its table index, so table and enum
// must have the same length and order; this checks the length.
static_assert(OL_ARRAY_SIZE(tok_kw) == OL_TOKEN_KW_YIELD - OL_TOKEN_KW_FALSE + 1);

// Checks at compile time that each entry is strictly greater than the one before, which also rules
// out duplicates.
static constexpr bool tok_kw_sorted() {
    for (size_t i = 1; i < OL_ARRAY_SIZE(tok_kw); i++) {
        const char *a = tok_kw[i - 1];
        const char *b = tok_kw[i];
        // Stops at the first difference or at the end of a. For "as" and "assert" that compares
        // the terminator 0 with 's', so the shorter word sorts first.
        while (*a != 0 && *a == *b) {
            a++;
            b++;
        }
        if (static_cast<byte>(*a) >= static_cast<byte>(*b)) {
            return false;
        }
    }
    return true;
}
static_assert(tok_kw_sorted());

// Collects the name into vstr, then looks it up among the keywords; without a match the kind stays
// NAME.
static void lex_name(ol_lexer_t *lex) {
    lex->tok_kind = OL_TOKEN_NAME;
    while (ol_lexer_is_name_char(lex->chr0)) {
        vstr_add_byte(&lex->vstr, static_cast<byte>(lex->chr0));
        ol_lexer_next_char(lex);
    }
    const char *s = vstr_null_terminated_str(&lex->vstr);
    for (size_t i = 0; i < OL_ARRAY_SIZE(tok_kw); i++) {
        int cmp = std::strcmp(s, tok_kw[i]);
        if (cmp == 0) {
            lex->tok_kind = static_cast<ol_token_kind_t>(OL_TOKEN_KW_FALSE + i);
            // __debug__ is resolved while lexing: it becomes True when the optimise value is 0 and
            // False otherwise, so its own kind does not leave this function.
            if (lex->tok_kind == OL_TOKEN_KW___DEBUG__) {
                lex->tok_kind = OL_STATE_VM(ol_optimise_value) == 0 ? OL_TOKEN_KW_TRUE : OL_TOKEN_KW_FALSE;
            }
            break;
        }
        // For "cat" the search passes "break" and ends at "class", since no later entry can match.
        if (cmp < 0) {
            break;
        }
    }
}

// Lenient on purpose: anything that could continue a number is taken, and the
// number parsers report what is wrong with it.
static void lex_number(ol_lexer_t *lex) {
    // Set for 0b, 0o and 0x prefixes so that 'e' is not taken as an exponent there: 0xe+1 must lex
    // as 0xe, '+', 1 and not as a single number.
    bool forced_integer = false;
    if (lex->chr0 == '.') {
        lex->tok_kind = OL_TOKEN_FLOAT_OR_IMAG;
    } else {
        lex->tok_kind = OL_TOKEN_INTEGER;
        // Setting bit 0x20 folds upper-case prefix letters to lower case.
        unichar c = lex->chr1 | 0x20;
        if (lex->chr0 == '0' && (c == 'b' || c == 'o' || c == 'x')) {
            forced_integer = true;
        }
    }
    vstr_add_byte(&lex->vstr, static_cast<byte>(lex->chr0));
    ol_lexer_next_char(lex);
    while (lex->chr0 != OL_LEXER_EOF) {
        unichar c = lex->chr0;
        if (!forced_integer && (c == 'e' || c == 'E')) {
            lex->tok_kind = OL_TOKEN_FLOAT_OR_IMAG;
            // The exponent letter is stored in lower case, and a sign directly after it belongs to
            // the number: 1E-5 gives the text "1e-5", whereas the '-' in 1-5 ends the first
            // number.
            vstr_add_byte(&lex->vstr, 'e');
            ol_lexer_next_char(lex);
            if (lex->chr0 == '+' || lex->chr0 == '-') {
                vstr_add_byte(&lex->vstr, static_cast<byte>(lex->chr0));
                ol_lexer_next_char(lex);
            }
        } else if (ol_lexer_is_alpha(c) || ol_lexer_is_digit(c) || c == '.') {
            if (c == '.' || c == 'j' || c == 'J') {
                lex->tok_kind = OL_TOKEN_FLOAT_OR_IMAG;
            }
            vstr_add_byte(&lex->vstr, static_cast<byte>(c));
            ol_lexer_next_char(lex);
        } else if (c == '_') {
            // Underscores are dropped from the text, so 1_000 reaches the number parsers as
            // "1000".
            ol_lexer_next_char(lex);
        } else {
            break;
        }
    }
}

// Each plain character is an entry; after it, "e" + x is an entry that takes x
// and stops, "c" + x one that takes x and goes on with the following pairs.
// '!' and '.' are special and end the string.
static constexpr char tok_enc[] =
    "()[]{},;~"
    ":e="
    "<e=c<e="
    ">e=c>e="
    "*e=c*e="
    "+e="
    "-e=e>"
    "&e="
    "|e="
    "/e=c/e="
    "%e="
    "^e="
    "@e="
    "=e="
    "!.";

static constexpr uint8_t tok_enc_kind[] = {
    OL_TOKEN_DEL_PAREN_OPEN, OL_TOKEN_DEL_PAREN_CLOSE,
    OL_TOKEN_DEL_BRACKET_OPEN, OL_TOKEN_DEL_BRACKET_CLOSE,
    OL_TOKEN_DEL_BRACE_OPEN, OL_TOKEN_DEL_BRACE_CLOSE,
    OL_TOKEN_DEL_COMMA, OL_TOKEN_DEL_SEMICOLON, OL_TOKEN_OP_TILDE,

    OL_TOKEN_DEL_COLON, OL_TOKEN_OP_ASSIGN,
    OL_TOKEN_OP_LESS, OL_TOKEN_OP_LESS_EQUAL, OL_TOKEN_OP_DBL_LESS, OL_TOKEN_DEL_DBL_LESS_EQUAL,
    OL_TOKEN_OP_MORE, OL_TOKEN_OP_MORE_EQUAL, OL_TOKEN_OP_DBL_MORE, OL_TOKEN_DEL_DBL_MORE_EQUAL,
    OL_TOKEN_OP_STAR, OL_TOKEN_DEL_STAR_EQUAL, OL_TOKEN_OP_DBL_STAR, OL_TOKEN_DEL_DBL_STAR_EQUAL,
    OL_TOKEN_OP_PLUS, OL_TOKEN_DEL_PLUS_EQUAL,
    OL_TOKEN_OP_MINUS, OL_TOKEN_DEL_MINUS_EQUAL, OL_TOKEN_DEL_MINUS_MORE,
    OL_TOKEN_OP_AMPERSAND, OL_TOKEN_DEL_AMPERSAND_EQUAL,
    OL_TOKEN_OP_PIPE, OL_TOKEN_DEL_PIPE_EQUAL,
    OL_TOKEN_OP_SLASH, OL_TOKEN_DEL_SLASH_EQUAL, OL_TOKEN_OP_DBL_SLASH, OL_TOKEN_DEL_DBL_SLASH_EQUAL,
    OL_TOKEN_OP_PERCENT, OL_TOKEN_DEL_PERCENT_EQUAL,
    OL_TOKEN_OP_CARET, OL_TOKEN_DEL_CARET_EQUAL,
    OL_TOKEN_OP_AT, OL_TOKEN_DEL_AT_EQUAL,
    OL_TOKEN_DEL_EQUAL, OL_TOKEN_OP_DBL_EQUAL,
};

// Counts the entries before '!', taking a modifier and its character as one. The assertion below
// ties that count to the kind table, which lex_operator indexes by entry number.
static constexpr size_t tok_enc_entries() {
    size_t n = 0;
    for (size_t i = 0; tok_enc[i] != '!'; i++) {
        if (tok_enc[i] == 'e' || tok_enc[i] == 'c') {
            i++;
        }
        n++;
    }
    return n;
}
static_assert(tok_enc_entries() == sizeof(tok_enc_kind) && sizeof(tok_enc_kind) == 44);

// Finds the current character among the plain entries of tok_enc while counting entries, then
// extends the match through the pairs that follow. The current character must not be a letter,
// since 'e' and 'c' would match the modifiers; ol_lexer_to_next sends letters to lex_name first.
static void lex_operator(ol_lexer_t *lex) {
    const char *t = tok_enc;
    size_t index = 0;
    for (; *t != 0 && lex->chr0 != static_cast<byte>(*t); t++) {
        if (*t == 'e' || *t == 'c') {
            t++;
        }
        index++;
    }
    // The character is consumed before it is judged, so the lexer moves on even when the token is
    // INVALID.
    ol_lexer_next_char(lex);
    if (*t == 0) {
        lex->tok_kind = OL_TOKEN_INVALID;
    } else if (*t == '!') {
        if (lex->chr0 == '=') {
            ol_lexer_next_char(lex);
            lex->tok_kind = OL_TOKEN_OP_NOT_EQUAL;
        } else {
            lex->tok_kind = OL_TOKEN_INVALID;
        }
    } else if (*t == '.') {
        // The first dot is already consumed, so two more are needed for an ellipsis; ".." comes
        // out as two separate periods.
        if (lex->chr0 == '.' && lex->chr1 == '.') {
            ol_lexer_next_char(lex);
            ol_lexer_next_char(lex);
            lex->tok_kind = OL_TOKEN_ELLIPSIS;
        } else {
            lex->tok_kind = OL_TOKEN_DEL_PERIOD;
        }
    } else {
        t++;
        size_t pair_index = index;
        // Takes the longest operator. For "<<=", '<' is entry 11; the pair "e=" fails, "c<"
        // matches as entry 13 and goes on, and the next "e=" matches as entry 14, giving
        // DEL_DBL_LESS_EQUAL. Pairs after a 'c' extend its longer operator, so a failed 'c' ends
        // the search.
        while (*t == 'c' || *t == 'e') {
            pair_index++;
            if (lex->chr0 == static_cast<byte>(t[1])) {
                ol_lexer_next_char(lex);
                index = pair_index;
                if (*t == 'e') {
                    break;
                }
            } else if (*t == 'c') {
                break;
            }
            t += 2;
        }
        lex->tok_kind = static_cast<ol_token_kind_t>(tok_enc_kind[index]);
        // The bracket depth kept here is what makes ol_lexer_skip_whitespace treat line feeds as
        // blanks inside brackets.
        switch (lex->tok_kind) {
            case OL_TOKEN_DEL_PAREN_OPEN:
            case OL_TOKEN_DEL_BRACKET_OPEN:
            case OL_TOKEN_DEL_BRACE_OPEN: lex->nested_bracket_level += 1; break;
            case OL_TOKEN_DEL_PAREN_CLOSE:
            case OL_TOKEN_DEL_BRACKET_CLOSE:
            case OL_TOKEN_DEL_BRACE_CLOSE: lex->nested_bracket_level -= 1; break;
            default: break;
        }
    }
}

// Replaces the current token with the next one. The order of tests matters: pending INDENT or
// DEDENT tokens go out before anything new is read, and a line end is handled before the character
// classes are tried.
void ol_lexer_to_next(ol_lexer_t *lex) {
    if (lex->fstring_args.len != 0 && lex->fstring_args_idx == 0) {
        // Lex the argument text collected from an f-string next, as if it
        // followed the literal in the source.
        vstr_add_byte(&lex->fstring_args, ')');
        // The window already holds source text beyond the literal, so it is set aside until the
        // replay ends. The buffer starts with ".format(", so three bytes are there to preload; for
        // f'a{x}b' it holds ".format((x),)".
        lex->chr0_saved = lex->chr0;
        lex->chr1_saved = lex->chr1;
        lex->chr2_saved = lex->chr2;
        lex->chr0 = static_cast<byte>(lex->fstring_args.buf[0]);
        lex->chr1 = static_cast<byte>(lex->fstring_args.buf[1]);
        lex->chr2 = static_cast<byte>(lex->fstring_args.buf[2]);
        lex->fstring_args_idx = 3;
    }

    vstr_reset(&lex->vstr);
    bool had_newline = ol_lexer_skip_whitespace(lex, true);
    lex->tok_line = lex->line;
    lex->tok_column = lex->column;

    if (lex->emit_dent < 0) {
        lex->tok_kind = OL_TOKEN_DEDENT;
        // One DEDENT is handed out per call while the input stays put, so an emit_dent of -2 gives
        // two DEDENT tokens before the line's first real token.
        lex->emit_dent += 1;
    } else if (lex->emit_dent > 0) {
        lex->tok_kind = OL_TOKEN_INDENT;
        lex->emit_dent -= 1;
    } else if (had_newline) {
        // Blank and comment-only lines are swallowed here, so a run of line ends gives one NEWLINE
        // and only a line with a token has its indentation judged. At the end of the text the
        // column is 1 after the final line feed, which closes every open level.
        ol_lexer_skip_whitespace(lex, false);
        lex->tok_kind = OL_TOKEN_NEWLINE;
        judge_indentation(lex);
    } else if (lex->chr0 == OL_LEXER_EOF) {
        lex->tok_kind = OL_TOKEN_END;
    } else if (ol_lexer_is_string_or_bytes(lex)) {
        // Tested before names because a prefix such as the r in r'x' would otherwise be lexed as a
        // name.
        ol_lexer_lex_strings(lex);
    } else if (ol_lexer_is_name_start(lex->chr0)) {
        lex_name(lex);
    } else if (ol_lexer_is_digit(lex->chr0) || (lex->chr0 == '.' && ol_lexer_is_digit(lex->chr1))) {
        lex_number(lex);
    } else {
        lex_operator(lex);
    }
}

#define OL_TOKEN_KIND_NAME_(name) #name,
// Built from the same list as the enum, so a kind's number is its index here.
static constexpr const char *tok_kind_names[] = {OL_TOKEN_KINDS(OL_TOKEN_KIND_NAME_)};
#undef OL_TOKEN_KIND_NAME_

const char *ol_token_kind_name(ol_token_kind_t kind) {
    return kind < OL_TOKEN_NUMBER_OF ? tok_kind_names[kind] : "?";
}

// Builds a lexer over the reader and loads the first token, so the caller can inspect tok_kind at
// once. The result is released with ol_lexer_free.
ol_lexer_t *ol_lexer_new(qstr src_name, ol_reader_t reader) {
    ol_lexer_t *lex = m_new<ol_lexer_t>(1);
    lex->source_name = src_name;
    lex->reader = reader;
    lex->line = 1;
    // Filling the window takes three ol_lexer_next_char calls, each leaving a 0 placeholder and
    // adding one to the column. The unsigned value wraps from -2 through -1 and 0 to 1, the column
    // of the first character.
    lex->column = static_cast<size_t>(-2);
    lex->emit_dent = 0;
    lex->nested_bracket_level = 0;
    lex->alloc_indent_level = 10;
    lex->num_indent_level = 1;
    lex->indent_level = m_new<uint16_t>(lex->alloc_indent_level);
    // The permanent bottom level, against which unindented lines are measured.
    lex->indent_level[0] = 0;
    vstr_init(&lex->vstr, 32);
    vstr_init(&lex->fstring_args, 0);
    lex->fstring_args_idx = 0;

    lex->chr0 = lex->chr1 = lex->chr2 = 0;
    ol_lexer_next_char(lex);
    ol_lexer_next_char(lex);
    ol_lexer_next_char(lex);

    ol_lexer_to_next(lex);
    // An indented first line is reported by the parser as an unexpected indent.
    if (lex->tok_kind != OL_TOKEN_NEWLINE && lex->tok_column != 1) {
        // NEWLINE is exempt above because an indented comment or blank line at the start is no
        // indentation error.
        lex->tok_kind = OL_TOKEN_INDENT;
    }
    return lex;
}

ol_lexer_t *ol_lexer_new_from_str_len(qstr src_name, const char *str, size_t len, size_t free_len) {
    ol_reader_t reader;
    ol_reader_new_mem(&reader, reinterpret_cast<const byte *>(str), len, free_len);
    return ol_lexer_new(src_name, reader);
}

// The file name also serves as the lexer's source name.
ol_lexer_t *ol_lexer_new_from_file(qstr filename) {
    ol_reader_t reader;
    ol_reader_new_file(&reader, filename);
    return ol_lexer_new(filename, reader);
}

// Accepts null. The reader is closed and the buffers released before the struct, because their
// handles are stored in it.
void ol_lexer_free(ol_lexer_t *lex) {
    if (lex == nullptr) {
        return;
    }
    lex->reader.close(lex->reader.data);
    vstr_clear(&lex->vstr);
    vstr_clear(&lex->fstring_args);
    m_del(lex->indent_level);
    m_del(lex);
}

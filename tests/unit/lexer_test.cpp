// The lexer against tables of sources and the tokens they must give: line
// ends, indentation, numbers, operators, literals with their escapes, joining
// and the f-string rewrite.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "py/lexer.h"
#include "py/objexcept.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

namespace {

// Tokens as "KIND" or "KIND:text" (text for names, numbers and literals),
// separated by blanks, up to and excluding END.
std::string tokens_of(const std::string &src) {
    // Creating the lexer already reads the first token, so the loop looks at tok_kind before its
    // first ol_lexer_to_next. The length is passed along, so the end of the source does not hang
    // on a terminator.
    ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR__lt_string_gt_, src.data(), src.size(), 0);
    std::string out;
    // The guard stops after 1000 tokens, so a lexer that never reaches END gives a failed
    // comparison instead of a hang. A source longer than that would be cut short here.
    for (int guard = 0; lex->tok_kind != OL_TOKEN_END && guard < 1000; guard++) {
        if (!out.empty()) {
            out += ' ';
        }
        out += ol_token_kind_name(lex->tok_kind);
        switch (lex->tok_kind) {
            case OL_TOKEN_NAME:
            case OL_TOKEN_INTEGER:
            case OL_TOKEN_FLOAT_OR_IMAG:
            case OL_TOKEN_STRING:
            case OL_TOKEN_BYTES:
                out += ':';
                // Appended by length, because a literal may hold a zero byte, as the escape check
                // in Literals does. This must happen before ol_lexer_to_next, since vstr holds the
                // text of the current token.
                out.append(lex->vstr.buf, lex->vstr.len);
                break;
            default: break;
        }
        ol_lexer_to_next(lex);
    }
    ol_lexer_free(lex);
    return out;
}

// One row of a table. Both fields are C strings and end at the first zero byte, so an expectation
// holding one has to be built as a std::string instead.
struct lex_case_t {
    const char *src;
    const char *tokens;
};

class LexerTest : public InterpreterTest {};

// A last line without a line end still gets its NEWLINE, and \r\n or a lone \r counts as one line
// end. Blank and comment lines between statements give no token and do not touch the indentation.
// Line ends inside parentheses or after a backslash join the lines.
TEST_F(LexerTest, LineEndsAndIndentation) {
    // Each closed level gives its own DEDENT, also at the end of the source. In the mismatch row
    // the levels are 0 and 4, so a line at width 2 fits neither: DEDENT_MISMATCH stands where
    // NEWLINE would, followed by the DEDENT.
    const lex_case_t cases[] = {
        {"", ""},
        {"x", "NAME:x NEWLINE"},
        {"x\n", "NAME:x NEWLINE"},
        {"a\r\nb\rc", "NAME:a NEWLINE NAME:b NEWLINE NAME:c NEWLINE"},
        {"\n\n# c\nx", "NEWLINE NAME:x NEWLINE"},
        {"if x:\n  y\n\n  # c\n     \n  z\nw\n",
         "KW_IF NAME:x DEL_COLON NEWLINE INDENT NAME:y NEWLINE NAME:z NEWLINE DEDENT NAME:w NEWLINE"},
        {"a:\n b:\n  c\nd", "NAME:a DEL_COLON NEWLINE INDENT NAME:b DEL_COLON NEWLINE INDENT NAME:c NEWLINE "
                           "DEDENT DEDENT NAME:d NEWLINE"},
        {"a:\n    b\n  c\n", "NAME:a DEL_COLON NEWLINE INDENT NAME:b DEDENT_MISMATCH DEDENT NAME:c NEWLINE"},
        // An indented first line becomes INDENT, for "unexpected indent".
        {"  x\n", "INDENT NEWLINE"},
        // Tab stops at columns 1, 9, 17: a tab and three blanks then a tab both
        // give width 8, so the two lines are at the same level.
        {"a:\n\tb\n   \tc\n", "NAME:a DEL_COLON NEWLINE INDENT NAME:b NEWLINE NAME:c NEWLINE DEDENT"},
        {"a:\n\tb\n        c\n", "NAME:a DEL_COLON NEWLINE INDENT NAME:b NEWLINE NAME:c NEWLINE DEDENT"},
        {"f(a,\n  b)\n", "NAME:f DEL_PAREN_OPEN NAME:a DEL_COMMA NAME:b DEL_PAREN_CLOSE NEWLINE"},
        {"a = \\\n  b\n", "NAME:a DEL_EQUAL NAME:b NEWLINE"},
        // An END stays END.
        {"pass", "KW_PASS NEWLINE"},
    };
    for (const lex_case_t &c : cases) {
        // All rows share this one line, so the source is printed to tell which row failed.
        EXPECT_EQ(tokens_of(c.src), c.tokens) << "source: " << c.src;
    }
}

// Keywords match whole words in exact case, so true and awaitx are names, while __debug__ becomes
// KW_TRUE. Bytes above 0x7f count as name characters. Only lower-case letters are literal
// prefixes: R and B become names of their own, and the plain string after them is a STRING even
// for B.
TEST_F(LexerTest, NamesAndKeywords) {
    const lex_case_t cases[] = {
        {"__debug__ True None true False", "KW_TRUE KW_TRUE KW_NONE NAME:true KW_FALSE NEWLINE"},
        {"yield with async awaitx", "KW_YIELD KW_WITH KW_ASYNC NAME:awaitx NEWLINE"},
        {"_a1 \xc3\xa9t\xc3\xa9", "NAME:_a1 NAME:\xc3\xa9t\xc3\xa9 NEWLINE"},
        {"R'x' B\"y\"", "NAME:R STRING:x NAME:B STRING:y NEWLINE"},
    };
    for (const lex_case_t &c : cases) {
        EXPECT_EQ(tokens_of(c.src), c.tokens) << "source: " << c.src;
    }
}

// The e in 0x1e is a hex digit, so the token stays an INTEGER, while in 1e5 it is an exponent and
// makes a float. The text is normalised: underscores are dropped and the exponent letter becomes
// lower case. Malformed runs such as 12abc or 1.2.3 come out as one token, so whoever converts the
// text must reject them. A period starts a number only before a digit.
TEST_F(LexerTest, Numbers) {
    const lex_case_t cases[] = {
        {"0x1e 0X1E 0b10 0o17", "INTEGER:0x1e INTEGER:0X1E INTEGER:0b10 INTEGER:0o17 NEWLINE"},
        {"1e5 .5 5. 3j 3.5e-2 1E+3", "FLOAT_OR_IMAG:1e5 FLOAT_OR_IMAG:.5 FLOAT_OR_IMAG:5. FLOAT_OR_IMAG:3j "
                                     "FLOAT_OR_IMAG:3.5e-2 FLOAT_OR_IMAG:1e+3 NEWLINE"},
        {"1_0 1_000_", "INTEGER:10 INTEGER:1000 NEWLINE"},
        {"12abc 1.2.3", "INTEGER:12abc FLOAT_OR_IMAG:1.2.3 NEWLINE"},
        {"x.y 1 .x", "NAME:x DEL_PERIOD NAME:y INTEGER:1 DEL_PERIOD NAME:x NEWLINE"},
    };
    for (const lex_case_t &c : cases) {
        EXPECT_EQ(tokens_of(c.src), c.tokens) << "source: " << c.src;
    }
}

// The longest operator wins from the left, so ***= splits into ** and *=. Two periods stay two
// DEL_PERIOD, as only three make an ELLIPSIS. A ! without = is INVALID, and so is a backslash that
// does not end its line; lexing goes on after both.
TEST_F(LexerTest, OperatorsAndDelimiters) {
    const lex_case_t cases[] = {
        {"()[]{},;~:", "DEL_PAREN_OPEN DEL_PAREN_CLOSE DEL_BRACKET_OPEN DEL_BRACKET_CLOSE DEL_BRACE_OPEN "
                       "DEL_BRACE_CLOSE DEL_COMMA DEL_SEMICOLON OP_TILDE DEL_COLON NEWLINE"},
        {"< <= << <<= > >= >> >>=", "OP_LESS OP_LESS_EQUAL OP_DBL_LESS DEL_DBL_LESS_EQUAL OP_MORE OP_MORE_EQUAL "
                                    "OP_DBL_MORE DEL_DBL_MORE_EQUAL NEWLINE"},
        {"* *= ** **= / /= // //=", "OP_STAR DEL_STAR_EQUAL OP_DBL_STAR DEL_DBL_STAR_EQUAL OP_SLASH "
                                    "DEL_SLASH_EQUAL OP_DBL_SLASH DEL_DBL_SLASH_EQUAL NEWLINE"},
        {"+ += - -= -> := = ==", "OP_PLUS DEL_PLUS_EQUAL OP_MINUS DEL_MINUS_EQUAL DEL_MINUS_MORE OP_ASSIGN "
                                 "DEL_EQUAL OP_DBL_EQUAL NEWLINE"},
        {"& &= | |= % %= ^ ^= @ @= !=", "OP_AMPERSAND DEL_AMPERSAND_EQUAL OP_PIPE DEL_PIPE_EQUAL OP_PERCENT "
                                        "DEL_PERCENT_EQUAL OP_CARET DEL_CARET_EQUAL OP_AT DEL_AT_EQUAL "
                                        "OP_NOT_EQUAL NEWLINE"},
        {"a ! b", "NAME:a INVALID NAME:b NEWLINE"},
        {"... . . ..", "ELLIPSIS DEL_PERIOD DEL_PERIOD DEL_PERIOD DEL_PERIOD NEWLINE"},
        {"$?`\\ x", "INVALID INVALID INVALID INVALID NAME:x NEWLINE"},
        {"***=", "OP_DBL_STAR DEL_STAR_EQUAL NEWLINE"},
    };
    for (const lex_case_t &c : cases) {
        EXPECT_EQ(tokens_of(c.src), c.tokens) << "source: " << c.src;
    }
}

// Neighbouring literals join only when both are str or both are bytes, and a NEWLINE token between
// them prevents it. Octal 777 is 511: as str it becomes U+01FF, the bytes c7 bf, but it does not
// fit in one byte, so the bytes literal is INVALID. \U00110000 is one past the last code point. An
// unclosed single-quoted literal ends at its line, and the next line is read normally.
TEST_F(LexerTest, Literals) {
    const lex_case_t cases[] = {
        {"'a' \"b\" '''c'd''' \"\"\"e\n\"\"\"", "STRING:abc'de\n NEWLINE"},
        {"'a' b'x'", "STRING:a BYTES:x NEWLINE"},
        {"b'x' 'a'", "BYTES:x STRING:a NEWLINE"},
        {"('a'\n  'b')", "DEL_PAREN_OPEN STRING:ab DEL_PAREN_CLOSE NEWLINE"},
        {"'a'\n'b'", "STRING:a NEWLINE STRING:b NEWLINE"},
        {"rb'\\n' br'\\'' r'\\\n'", "BYTES:\\n\\' STRING:\\\n NEWLINE"},
        {"b'\\u1234'", "BYTES:\\u1234 NEWLINE"},
        {"'\\777' '\\U0001F600'", "STRING:\xc7\xbf\xf0\x9f\x98\x80 NEWLINE"},
        {"'\\q\\\n'", "STRING:\\q NEWLINE"},
        {"b'\\777'", "INVALID NEWLINE"},
        {"'\\x4g'", "INVALID NEWLINE"},
        {"'\\U00110000'", "INVALID NEWLINE"},
        {"'abc\nx", "LONELY_STRING_OPEN NEWLINE NAME:x NEWLINE"},
        {"'''abc", "LONELY_STRING_OPEN"},
        {"u'x' ''", "STRING:x NEWLINE"},
    };
    for (const lex_case_t &c : cases) {
        EXPECT_EQ(tokens_of(c.src), c.tokens) << "source: " << c.src;
    }
    // The literal is split because a C++ hex escape takes every hex digit that follows, so AA
    // would become part of \xa9. The two letters come from \x41 and from octal 101, both 65.
    std::string escapes = "STRING:\xc3\xa9" "AA";
    // Added as a char, since appending a C string would stop at the zero byte.
    escapes += '\0';
    escapes += "\n\t NEWLINE";
    EXPECT_EQ(tokens_of("'\\u00e9\\x41\\101\\0\\n\\t'"), escapes);
}

// The literal becomes a str.format call: f'a{x}b{y!r:>4}' reads as 'a{}b{!r:>4}'.format((x),
// (y),). Each expression moves out into parentheses with a comma after it, while conversion and
// format spec stay in the string. A field nested in a spec becomes a further argument after its
// outer one. The f(a:b) row has no NEWLINE because one parenthesis is still open, and line ends
// inside parentheses give no token.
TEST_F(LexerTest, FStrings) {
    const lex_case_t cases[] = {
        {"f'a{x}b{y!r:>4}'", "STRING:a{}b{!r:>4} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:x "
                             "DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_OPEN NAME:y DEL_PAREN_CLOSE DEL_COMMA "
                             "DEL_PAREN_CLOSE NEWLINE"},
        {"f'{x=}'", "STRING:x={} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:x DEL_PAREN_CLOSE "
                    "DEL_COMMA DEL_PAREN_CLOSE NEWLINE"},
        {"f'{d[0]:>{w}}'", "STRING:{:>{}} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:d "
                           "DEL_BRACKET_OPEN INTEGER:0 DEL_BRACKET_CLOSE DEL_PAREN_CLOSE DEL_COMMA "
                           "DEL_PAREN_OPEN NAME:w DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE"},
        // Both doubled braces go to str.format, which makes one brace of each.
        {"f'{{x}}'", "STRING:{{x}} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_CLOSE NEWLINE"},
        // A plain literal joined to an f-string shares its format string.
        {"'{a}' f'{b}'", "STRING:{a}{} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:b "
                         "DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE"},
        // A `:` inside parentheses ends the expression; an `!` not followed by
        // r or s and a brace does not.
        {"f'{f(a:b)}'", "STRING:{:b)} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:f "
                        "DEL_PAREN_OPEN NAME:a DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE"},
        {"f'{a!=b}'", "STRING:{} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:a OP_NOT_EQUAL "
                      "NAME:b DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE"},
        {"f'{x}' + 1", "STRING:{} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN NAME:x DEL_PAREN_CLOSE "
                       "DEL_COMMA DEL_PAREN_CLOSE OP_PLUS INTEGER:1 NEWLINE"},
        // A field holding an f-string cannot be rewritten.
        {"f'{f\"{x}\"}'", "STRING:{} DEL_PERIOD NAME:format DEL_PAREN_OPEN DEL_PAREN_OPEN INVALID"
                          " DEL_PAREN_CLOSE DEL_COMMA DEL_PAREN_CLOSE NEWLINE"},
    };
    for (const lex_case_t &c : cases) {
        EXPECT_EQ(tokens_of(c.src), c.tokens) << "source: " << c.src;
    }
}

TEST_F(LexerTest, UnicodeNameEscapeRaises) {
    // The literal is the first token, so the exception already comes out of creating the lexer.
    ol_obj_t exc = raised_by([] { tokens_of("'\\N{DASH}'"); });
    ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_NotImplementedError));
    EXPECT_EQ(str_of(exc), "unicode name escapes");
    // Raw literals keep the escape as written.
    EXPECT_EQ(tokens_of("r'\\N{DASH}'"), "STRING:\\N{DASH} NEWLINE");
}

TEST_F(LexerTest, PositionsOfTokens) {
    const char src[] = "a\n\tb  c\n";
    // sizeof counts the terminating zero byte, which is not part of the source.
    ol_lexer_t *lex = ol_lexer_new_from_str_len(OL_QSTR__lt_string_gt_, src, sizeof(src) - 1, 0);
    const size_t expect[][2] = {{1, 1}, {1, 2}, {2, 9}, {2, 9}, {2, 12}, {2, 13}, {3, 1}};
    for (const auto &pos : expect) {
        EXPECT_EQ(lex->tok_line, pos[0]) << ol_token_kind_name(lex->tok_kind);
        EXPECT_EQ(lex->tok_column, pos[1]) << ol_token_kind_name(lex->tok_kind);
        ol_lexer_to_next(lex);
    }
    ol_lexer_free(lex);
}

TEST_F(LexerTest, FileReader) {
    // A writable array, because mkstemp replaces the X characters in place; afterwards path holds
    // the real name.
    char path[] = "/tmp/velmora_lexer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Longer than any read buffer, so the reader refills it several times.
    std::string src;
    // Ten lines of 16 bytes and ninety of 17 make 1690 bytes. With two lengths, refills can fall
    // at varying places within a line.
    for (int i = 0; i < 100; i++) {
        char line[32];
        std::snprintf(line, sizeof(line), "x%d = 'abcdefgh'\n", i);
        src += line;
    }
    // The whole text must be written before the lexer opens the file, or the count of names below
    // would be wrong.
    ASSERT_EQ(write(fd, src.data(), src.size()), static_cast<ssize_t>(src.size()));
    close(fd);
    ol_lexer_t *lex = ol_lexer_new_from_file(qstr_from_str(path));
    EXPECT_STREQ(qstr_str(lex->source_name), path);
    int names = 0;
    while (lex->tok_kind != OL_TOKEN_END) {
        if (lex->tok_kind == OL_TOKEN_NAME) {
            char name[16];
            // Names must come in order, so text lost or read twice at a refill shows up at the
            // first wrong name.
            std::snprintf(name, sizeof(name), "x%d", names);
            EXPECT_EQ(std::string(lex->vstr.buf, lex->vstr.len), name);
            names++;
        }
        ol_lexer_to_next(lex);
    }
    // Catches a reader that stops early, which the checks in the loop would not notice.
    EXPECT_EQ(names, 100);
    ol_lexer_free(lex);
    // This also sets up the next check: the same path now names no file, so opening it must raise
    // OSError.
    unlink(path);

    ol_obj_t exc = raised_by([&] { ol_lexer_new_from_file(qstr_from_str(path)); });
    ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_OSError));
}

}  // namespace

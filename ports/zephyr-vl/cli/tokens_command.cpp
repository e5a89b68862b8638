// `velmora tokens FILE`: the lexer's tokens of a file, one per line with its
// position, kind and text, for developers.
#include <cstdio>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/frontend_session.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/print.h"

// Runs the lexer alone over one file and prints each token to stdout until the end token. The
// session starts before the file name is interned and ends after both the normal and the exception
// path; an exception, reported to stderr, gives status 1.
static void stdout_strn(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stdout); }

int velmora_tokens_command(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: velmora tokens FILE\n", stderr);
        return 2;
    }
    if (!velmora_frontend_session_start(__builtin_frame_address(0))) {
        return 2;
    }
    const ol_print_t out = {nullptr, stdout_strn};
    int status = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_lexer_t *lex = ol_lexer_new_from_file(qstr_from_str(argv[1]));
        for (;;) {
            // The new lexer already holds its first token, so the loop prints before it advances;
            // advancing first would lose that token.
            ol_printf(&out, "%u:%u %s", static_cast<unsigned>(lex->tok_line),
                      static_cast<unsigned>(lex->tok_column), ol_token_kind_name(lex->tok_kind));
            switch (lex->tok_kind) {
                case OL_TOKEN_NAME:
                case OL_TOKEN_INTEGER:
                case OL_TOKEN_FLOAT_OR_IMAG:
                    // The precision bounds the text by vstr.len, so printing does not depend on a
                    // terminator in the buffer.
                    ol_printf(&out, " %.*s", static_cast<int>(lex->vstr.len), lex->vstr.buf);
                    break;
                case OL_TOKEN_STRING:
                case OL_TOKEN_BYTES:
                    ol_printf(&out, " ");
                    // Quoting escapes line breaks inside a literal, which keeps each token on one
                    // output line.
                    ol_str_print_quoted(&out, reinterpret_cast<const byte *>(lex->vstr.buf), lex->vstr.len,
                                        lex->tok_kind == OL_TOKEN_BYTES);
                    break;
                default: break;
            }
            ol_printf(&out, "\n");
            // Tested after printing, so the end token gets its own line too, and outside the
            // switch, where break leaves the loop.
            if (lex->tok_kind == OL_TOKEN_END) {
                break;
            }
            ol_lexer_to_next(lex);
        }
        ol_lexer_free(lex);
        nlr_pop();
    } else {
        velmora_frontend_report(nlr.ret_val);
        status = 1;
    }
    velmora_frontend_session_end();
    return status;
}

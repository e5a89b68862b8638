// The two prompts. The friendly prompt edits lines, continues blocks and has a
// paste mode; the raw prompt takes whole programs without echo, and its raw
// paste sub-mode takes them under flow control: the board grants the host a
// window of 128 bytes and sends 0x01 each time a window has been consumed.
#include <cstring>

#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/olhal.h"
#include "py/print.h"
#include "py/reader.h"
#include "py/repl.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/traceback.h"
#include "py/vstr.h"
#include "shared/readline/readline.h"
#include "shared/runtime/pyexec.h"

// Reads source from the terminal and hands it to parse_compile_execute, looping until a result or
// a control key ends the prompt. The friendly loop gathers a statement through guarded_readline,
// or a block through paste_mode, in one reused buffer. The raw loop collects bytes up to CTRL-D,
// or lets raw_paste feed the lexer straight from the terminal without storing the program. Both
// return 0 after changing pyexec_mode_kind to switch prompts, and otherwise a code with the exit
// or reload bit set.
void background_callback_run_all();

namespace {

constexpr unsigned FRIENDLY_FLAGS = EXEC_REPL_MODE | EXEC_FROM_TEXT;

void tx_str(const char *s) { ol_hal_stdout_tx_str(s); }

int run_text(vstr_t *text, ol_parse_input_kind_t kind, unsigned flags) {
    // src only points into the buffer, so text must stay unchanged until the run returns.
    pyexec_text_t src = {text->buf, text->len};
    return parse_compile_execute(&src, kind, flags, nullptr);
}

// An exit with status 3 is 0x103 and ends the prompt. An ordinary exception (1) or
// KeyboardInterrupt (130, 0x82) has neither bit, so the prompt goes on.
bool ends_prompt(int ret) { return (ret & EXEC_RESULT_EXIT) || (ret & EXEC_RESULT_RELOAD); }

// readline under a handler: an exception delivered while waiting for input
// (a KeyboardInterrupt, say) is printed and the typed text handled as if
// Enter had been pressed. Returns the readline result, or -2 when an
// exception came with nothing typed.
int guarded_readline(vstr_t *line, const char *prompt) {
    // Taken before readline runs, so an automatic indent also counts as typed text when an
    // exception arrives.
    size_t before = line->len;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        int r = readline(line, prompt);
        nlr_pop();
        return r;
    }
    background_callback_run_all();
    ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
    ol_hal_stdout_tx_str("\r\n");
    ol_obj_print_exception(&ol_plat_print, nlr.ret_val);
    // -2 differs from every control code readline returns and from READLINE_DONE, so callers can
    // tell an interrupted empty line from Enter.
    return line->len == before ? -2 : 0;
}

// Paste mode: bytes are collected with echo until CTRL-D runs them or CTRL-C
// drops them. Returns the run's result, or 0 when abandoned.
int paste_mode(vstr_t *line) {
    ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "));
    // The buffer is shared with the caller's loop; after a paste it holds the pasted text until
    // the loop resets it.
    vstr_reset(line);
    for (;;) {
        int c = ol_hal_stdin_rx_chr();
        if (c == 3) {
            tx_str("\r\n");
            return 0;
        }
        if (c == 4) {
            tx_str("\r\n");
            // The text runs as file input, so several statements may follow each other, yet the
            // flags still print the values of expressions.
            return run_text(line, OL_PARSE_FILE_INPUT, FRIENDLY_FLAGS);
        }
        vstr_add_byte(line, static_cast<byte>(c));
        if (c == '\r') {
            tx_str("\r\n=== ");
        } else {
            char b = static_cast<char>(c);
            ol_hal_stdout_tx_strn(&b, 1);
        }
    }
}

}  // namespace

int pyexec_friendly_repl() {
    vstr_t line;
    vstr_init(&line, 32);
banner:
    tx_str("\r\n");
    tx_str(pyexec_banner);
    tx_str("\r\n");
    for (;;) {
        // An interrupted operation may have left the heap locked.
        OL_STATE_THREAD(gc_lock_depth) = 0;
        vstr_reset(&line);
        int r = guarded_readline(&line, ">>> ");
        if (r == -2) {
            continue;
        }
        if (r == CHAR_CTRL_A) {
            tx_str("\r\n");
            // The buffer is released before each return; the other prompt allocates its own.
            vstr_clear(&line);
            pyexec_mode_kind = PYEXEC_MODE_RAW_REPL;
            return 0;
        }
        if (r == CHAR_CTRL_B) {
            tx_str("\r\n");
            goto banner;
        }
        if (r == CHAR_CTRL_C) {
            tx_str("\r\n");
            continue;
        }
        if (r == CHAR_CTRL_D) {
            tx_str("\r\n");
            vstr_clear(&line);
            return EXEC_RESULT_EXIT;
        }
        int ret;
        if (r == CHAR_CTRL_E) {
            ret = paste_mode(&line);
        } else {
            if (line.len == 0) {
                continue;
            }
            bool abandoned = false;
            // Each round appends a newline and edits the next line in the same buffer, so the
            // whole statement is tested again and auto-indent can see the previous lines.
            while (ol_repl_continue_with_input(vstr_null_terminated_str(&line))) {
                vstr_add_byte(&line, '\n');
                int r2 = guarded_readline(&line, "... ");
                if (r2 == CHAR_CTRL_C || r2 == -2) {
                    // With -2, guarded_readline has already ended the line and printed the
                    // exception.
                    if (r2 == CHAR_CTRL_C) {
                        tx_str("\r\n");
                    }
                    abandoned = true;
                    break;
                }
                // CTRL-D on an empty continuation line stops asking and runs what has been
                // collected so far.
                if (r2 == CHAR_CTRL_D) {
                    break;
                }
            }
            if (abandoned) {
                continue;
            }
            ret = run_text(&line, OL_PARSE_SINGLE_INPUT, FRIENDLY_FLAGS);
        }
        if (ends_prompt(ret)) {
            vstr_clear(&line);
            return ret;
        }
    }
}

// ---------------------------------------------------------------------------
// Raw prompt.

namespace {

// Flow control state of one transfer. Once eof is set, neither callback reads from the terminal
// again.
struct raw_paste_reader_t {
    bool eof;
    uint16_t window_max;
    uint16_t window_remain;
};

ol_uint_t raw_paste_readbyte(void *data) {
    raw_paste_reader_t *rp = static_cast<raw_paste_reader_t *>(data);
    if (rp->eof) {
        return OL_READER_EOF;
    }
    int c = ol_hal_stdin_rx_chr();
    if (c == 4) {
        rp->eof = true;
        ol_hal_stdout_tx_strn("\x04", 1);
        return OL_READER_EOF;
    }
    if (c == 3) {
        // eof is set before raising because the executor's handler calls raw_paste_close, which
        // would otherwise wait for another end byte.
        rp->eof = true;
        ol_hal_stdout_tx_strn("\x04", 1);
        ol_obj_t kbd = ol_kbd_exception();
        ol_obj_exception_clear_traceback(kbd);
        nlr_raise(kbd);
    }
    // Only program bytes count, as CTRL-C and CTRL-D have returned above. The 128th byte brings
    // the count to 0, sends 0x01 and starts a new window of 128.
    if (--rp->window_remain == 0) {
        ol_hal_stdout_tx_strn("\x01", 1);
        rp->window_remain = rp->window_max;
    }
    return static_cast<ol_uint_t>(c);
}

void raw_paste_close(void *data) {
    raw_paste_reader_t *rp = static_cast<raw_paste_reader_t *>(data);
    if (rp->eof) {
        return;
    }
    rp->eof = true;
    ol_hal_stdout_tx_strn("\x04", 1);
    // When a run fails before the source is fully read, the rest is discarded up to the end byte;
    // otherwise the raw prompt would take it as new input.
    for (;;) {
        int c = ol_hal_stdin_rx_chr();
        if (c == 3 || c == 4) {
            return;
        }
    }
}

// Returns the run's result.
int raw_paste() {
    constexpr uint16_t WINDOW = 128;
    ol_hal_stdout_tx_strn("R\x01", 2);
    // The window size goes out low byte first: 128 gives 0x80 0x00. The 0x01 after it is the same
    // byte that later reports a consumed window.
    const char window[3] = {static_cast<char>(WINDOW & 0xff), static_cast<char>(WINDOW >> 8), 0x01};
    ol_hal_stdout_tx_strn(window, 3);
    // rp lives on this stack frame, which is enough because the executor returns before the frame
    // ends.
    raw_paste_reader_t rp = {false, WINDOW, WINDOW};
    ol_reader_t reader = {&rp, raw_paste_readbyte, raw_paste_close};
    return parse_compile_execute(&reader, OL_PARSE_FILE_INPUT, EXEC_MARK_END | EXEC_FROM_READER, nullptr);
}

}  // namespace

int pyexec_raw_repl() {
    vstr_t line;
    vstr_init(&line, 32);
banner:
    ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("raw REPL; CTRL-B to exit\r\n"));
    for (;;) {
        vstr_reset(&line);
        tx_str(">");
        for (;;) {
            int c = ol_hal_stdin_rx_chr();
            if (c == 1) {
                // A buffer of exactly 0x05 and one letter, closed by CTRL-A, is a request: "A"
                // starts raw paste, another letter is answered with R and 0x00. Any other CTRL-A
                // prints the banner again.
                if (line.len == 2 && line.buf[0] == 0x05) {
                    if (line.buf[1] == 'A') {
                        int ret = raw_paste();
                        if (ret & EXEC_RESULT_EXIT) {
                            vstr_clear(&line);
                            return ret;
                        }
                    } else {
                        ol_hal_stdout_tx_strn("R\x00", 2);
                    }
                    // Leaves the byte loop, so the request is cleared from the buffer and a new
                    // ">" is shown.
                    break;
                }
                goto banner;
            }
            if (c == 2) {
                tx_str("\r\n");
                vstr_clear(&line);
                pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;
                return 0;
            }
            if (c == 3) {
                vstr_reset(&line);
                continue;
            }
            if (c == 4) {
                // The acknowledgement goes out before the program runs, so it precedes the
                // program's own output.
                tx_str("OK");
                // CTRL-D with nothing collected ends the prompt with the exit code instead of
                // running an empty program.
                if (line.len == 0) {
                    tx_str("\r\n");
                    vstr_clear(&line);
                    return EXEC_RESULT_EXIT;
                }
                int ret = run_text(&line, OL_PARSE_FILE_INPUT, EXEC_MARK_END | EXEC_FROM_TEXT);
                if (ends_prompt(ret)) {
                    vstr_clear(&line);
                    return ret;
                }
                break;
            }
            vstr_add_byte(&line, static_cast<byte>(c));
        }
    }
}

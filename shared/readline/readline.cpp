// The line editor. The terminal cursor always mirrors rl.cursor_pos; every
// edit redraws only from the cursor to the end of the line. Columns count
// characters, not bytes: UTF-8 continuation bytes take no column.
#include "shared/readline/readline.h"

#include <cstdio>
#include <cstring>

#include "py/gc.h"
#include "py/misc.h"
#include "py/olhal.h"
#include "py/print.h"
#include "py/repl.h"
#include "py/state.h"

namespace {

// Edits one line in place in the caller's buffer and repaints the terminal to match. readline_init
// records where the editable part starts, prints the prompt and may add an indent;
// readline_process_char then takes one byte at a time, and the escape state decides whether an
// escape handler or process_plain_char gets it. The editing functions share the single rl, so one
// edit runs at a time and readline_init must come before the first byte. Bytes before
// rl.orig_line_len belong to earlier lines and stay untouched. Enter puts the line in the history,
// which the up and down arrows recall.
enum : int { ESEQ_NONE, ESEQ_ESC, ESEQ_ESC_BRACKET, ESEQ_ESC_BRACKET_DIGIT, ESEQ_ESC_O };

constexpr uint8_t AUTO_INDENT_ENABLED = 0x01;
// Holds only for the first byte after an automatic indent: readline_process_char clears it once
// that byte is handled.
constexpr uint8_t AUTO_INDENT_JUST_ADDED = 0x02;

// Between bytes orig_line_len <= cursor_pos <= line->len holds. These are byte offsets into
// line->buf, so they go through columns() before they become cursor movement.
struct readline_t {
    vstr_t *line;
    size_t orig_line_len;
    int escape_seq;
    // -1 stands for the line being typed, 0 for the newest history entry, higher values for older
    // ones.
    int hist_cur;
    size_t cursor_pos;
    // Continuation bytes still due for the character being received; its echo waits until this
    // drops to 0.
    uint8_t utf8_cont_chars;
    char escape_seq_buf[1];
    uint8_t auto_indent_state;
    const char *prompt;
};

readline_t rl;

// Slots hold NUL-terminated strings; callers test for nullptr to detect an unused one.
char *hist_entry(int i) { return ol_obj_to_ptr<char>(OL_STATE_VM(repl_line_history)[i]); }

// Counts the bytes that start a character: 0xC3 0xA9 is one two-byte character, only 0xC3 counts,
// and the result is 1.
size_t columns(const char *s, size_t n) {
    size_t cols = 0;
    for (size_t i = 0; i < n; i++) {
        cols += !utf8_is_continuation(static_cast<byte>(s[i]));
    }
    return cols;
}

// Expected continuation bytes after a UTF-8 lead byte.
uint8_t continuation_bytes(byte lead) {
    // Ranges are tested from high to low: 0xE2 misses the first, passes the second and gives 2,
    // while an ASCII byte drops through to 0.
    if (lead >= 0xf0 && lead <= 0xf7) {
        return 3;
    }
    if (lead >= 0xe0) {
        return 2;
    }
    if (lead >= 0xc0) {
        return 1;
    }
    return 0;
}

void tx(const char *s, size_t n) { ol_hal_stdout_tx_strn(s, n); }

void move_cursor_back(size_t cols) {
    if (cols == 0) {
        return;
    }
    // Up to four backspaces are no longer than the escape sequence, which takes at least four
    // bytes. 3 columns send three backspaces, 12 columns send ESC [ 12 D.
    if (cols <= 4) {
        tx("\b\b\b\b", cols);
    } else {
        char seq[16];
        int n = std::snprintf(seq, sizeof(seq), "\x1b[%uD", static_cast<unsigned>(cols));
        tx(seq, n);
    }
}

// Rewrites the text from the cursor to the end (after erasing the rest of the
// terminal line if the line got shorter) and puts the cursor back.
void redraw_from_cursor(bool erase) {
    if (erase) {
        tx("\x1b[K", 3);
    }
    // The tail is sent as bytes but the way back is measured in columns: a two-byte letter and "!"
    // send 3 bytes and move back 2.
    const char *s = rl.line->buf + rl.cursor_pos;
    size_t n = rl.line->len - rl.cursor_pos;
    tx(s, n);
    move_cursor_back(columns(s, n));
}

// Start of the character that ends just before byte pos.
size_t char_start_before(size_t pos) {
    // Needs pos > rl.orig_line_len. The loop also stops at that offset, so a stray continuation
    // byte cannot lead it into an earlier line.
    size_t p = pos - 1;
    while (p > rl.orig_line_len && utf8_is_continuation(static_cast<byte>(rl.line->buf[p]))) {
        p--;
    }
    return p;
}

size_t char_end_after(size_t pos) {
    // Needs pos < rl.line->len, since the byte at pos is stepped over without a test.
    size_t p = pos + 1;
    while (p < rl.line->len && utf8_is_continuation(static_cast<byte>(rl.line->buf[p]))) {
        p++;
    }
    return p;
}

void cursor_home() {
    // The distance depends on the old cursor_pos, so the terminal moves before the field changes.
    move_cursor_back(columns(rl.line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len));
    rl.cursor_pos = rl.orig_line_len;
}

void cursor_end() {
    // Printing the tail over itself moves the terminal cursor right without changing what is
    // shown.
    tx(rl.line->buf + rl.cursor_pos, rl.line->len - rl.cursor_pos);
    rl.cursor_pos = rl.line->len;
}

// Deletes the bytes [from, to) with from <= cursor: the cursor ends at from.
void delete_bytes(size_t from, size_t to) {
    // The width has to be measured while the bytes are still in the buffer; after the cut the same
    // offsets hold other text.
    move_cursor_back(columns(rl.line->buf + from, rl.cursor_pos - from));
    vstr_cut_out_bytes(rl.line, from, to - from);
    rl.cursor_pos = from;
    redraw_from_cursor(true);
}

// Inserts text at the cursor; echo_from is where the echo starts (the start of
// a character whose last bytes are being inserted).
void insert_bytes(const char *s, size_t n, bool echo) {
    for (size_t i = 0; i < n; i++) {
        vstr_ins_byte(rl.line, rl.cursor_pos + i, static_cast<byte>(s[i]));
    }
    // Without echo, cursor_pos runs ahead of the terminal cursor until process_plain_char prints
    // the completed character.
    rl.cursor_pos += n;
    if (echo) {
        tx(s, n);
        redraw_from_cursor(false);
    }
}

// Replaces the typed text with a history entry.
void replace_line(const char *text) {
    // The old width must be taken before the buffer is truncated; it tells whether the new text
    // leaves remains on screen. Going from 10 columns to 4 erases first, from 4 to 10 simply
    // overwrites.
    size_t old_cols = columns(rl.line->buf + rl.orig_line_len, rl.line->len - rl.orig_line_len);
    cursor_home();
    rl.line->len = rl.orig_line_len;
    vstr_add_str(rl.line, text);
    size_t n = rl.line->len - rl.orig_line_len;
    if (columns(text, n) < old_cols) {
        tx("\x1b[K", 3);
    }
    tx(rl.line->buf + rl.orig_line_len, n);
    rl.cursor_pos = rl.line->len;
}

void print_strn(void *, const char *str, size_t len) { ol_hal_stdout_tx_strn_cooked(str, len); }

void complete() {
    const char *completion = nullptr;
    const ol_print_t print = {nullptr, print_strn};
    // Only the text between the start of this line and the cursor is offered for completion; what
    // follows the cursor stays in place behind the inserted text.
    size_t n = ol_repl_autocomplete(rl.line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len, &print,
                                    &completion);
    if (n == static_cast<size_t>(-1)) {
        // A list of candidates was printed: show the line again below it.
        ol_hal_stdout_tx_str(rl.prompt);
        tx(rl.line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
        redraw_from_cursor(false);
    } else if (n > 0) {
        insert_bytes(completion, n, true);
    }
}

void history_recall(int entry) {
    rl.hist_cur = entry;
    // Entry -1 gives an empty line: text typed before the first recall is not kept.
    replace_line(entry < 0 ? "" : hist_entry(entry));
}

int process_escape_bracket(int c) {
    rl.escape_seq = ESEQ_NONE;
    switch (c) {
        case 'A':
            // Stops at the oldest entry, either the last slot or the one before the first unused
            // slot.
            if (rl.hist_cur + 1 < READLINE_HIST_SIZE && hist_entry(rl.hist_cur + 1) != nullptr) {
                history_recall(rl.hist_cur + 1);
            }
            break;
        case 'B':
            if (rl.hist_cur >= 0) {
                history_recall(rl.hist_cur - 1);
            }
            break;
        case 'C':
            if (rl.cursor_pos < rl.line->len) {
                // Over a whole character, so the cursor never splits one.
                size_t end = char_end_after(rl.cursor_pos);
                tx(rl.line->buf + rl.cursor_pos, end - rl.cursor_pos);
                rl.cursor_pos = end;
            }
            break;
        case 'D':
            if (rl.cursor_pos > rl.orig_line_len) {
                rl.cursor_pos = char_start_before(rl.cursor_pos);
                // One backspace is enough even for a multi-byte character, because it takes one
                // column.
                tx("\b", 1);
            }
            break;
        case 'H':
            cursor_home();
            break;
        case 'F':
            cursor_end();
            break;
        default:
            break;
    }
    return READLINE_CONTINUE;
}

int process_escape_digit(int c) {
    rl.escape_seq = ESEQ_NONE;
    // The digit was stored by readline_process_char and acts only when "~" follows: ESC [ 3 ~
    // deletes the character under the cursor. Another byte here drops the sequence.
    if (c != '~') {
        return READLINE_CONTINUE;
    }
    switch (rl.escape_seq_buf[0]) {
        case '1':
        case '7':
            cursor_home();
            break;
        case '3':
            if (rl.cursor_pos < rl.line->len) {
                size_t end = char_end_after(rl.cursor_pos);
                // The cursor stays where it is, so no movement is needed before the redraw, unlike
                // in delete_bytes.
                vstr_cut_out_bytes(rl.line, rl.cursor_pos, end - rl.cursor_pos);
                redraw_from_cursor(true);
            }
            break;
        case '4':
        case '8':
            cursor_end();
            break;
        default:
            break;
    }
    return READLINE_CONTINUE;
}

void backspace() {
    if (rl.cursor_pos <= rl.orig_line_len) {
        return;
    }
    size_t typed = rl.cursor_pos - rl.orig_line_len;
    bool all_spaces = true;
    for (size_t i = rl.orig_line_len; i < rl.cursor_pos; i++) {
        all_spaces = all_spaces && rl.line->buf[i] == ' ';
    }
    // In pure indentation one key removes a whole level: 6 spaces become 2, and then each press
    // removes a single one.
    if (all_spaces && typed >= 4) {
        delete_bytes(rl.cursor_pos - 4, rl.cursor_pos);
    } else {
        size_t start = char_start_before(rl.cursor_pos);
        size_t end = rl.cursor_pos;
        delete_bytes(start, end);
    }
}

int process_plain_char(int c) {
    // An automatic indent is appended after orig_line_len is set, so it counts as typed text here
    // and can be removed with backspace.
    bool nothing_typed = rl.line->len == rl.orig_line_len;
    // On an empty line these codes go to the caller as commands. With text present, CTRL-A and
    // CTRL-E move the cursor, CTRL-C still ends the edit, and CTRL-B and CTRL-D are dropped by the
    // test for c < 32 below.
    if (c >= CHAR_CTRL_A && c <= CHAR_CTRL_E && nothing_typed) {
        return c;
    }
    switch (c) {
        case CHAR_CTRL_A:
            cursor_home();
            return READLINE_CONTINUE;
        case CHAR_CTRL_C:
            return CHAR_CTRL_C;
        case CHAR_CTRL_E:
            cursor_end();
            return READLINE_CONTINUE;
        case 27:
            rl.escape_seq = ESEQ_ESC;
            return READLINE_CONTINUE;
        case 8:
        case 127:
            backspace();
            return READLINE_CONTINUE;
        case 12:
            tx("\x1b[;H\x1b[2J", 8);
            ol_hal_stdout_tx_str(rl.prompt);
            tx(rl.line->buf + rl.orig_line_len, rl.cursor_pos - rl.orig_line_len);
            redraw_from_cursor(false);
            return READLINE_CONTINUE;
        case '\r':
            tx("\r\n", 2);
            // The history compares and copies C strings, so the buffer is terminated first. The
            // offset leaves out the earlier lines of the statement.
            readline_push_history(vstr_null_terminated_str(rl.line) + rl.orig_line_len);
            return READLINE_DONE;
        case '\t':
            // The line is already indented, so a tab arriving right after the automatic indent
            // adds nothing.
            if (rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) {
                return READLINE_CONTINUE;
            }
            if (rl.line->len > 0 && rl.cursor_pos > 0 &&
                (rl.line->buf[rl.cursor_pos - 1] == ' ' || rl.line->buf[rl.cursor_pos - 1] == '\t' ||
                 rl.line->buf[rl.cursor_pos - 1] == '\n')) {
                insert_bytes("    ", 4, true);
            } else {
                complete();
            }
            return READLINE_CONTINUE;
        case ' ':
            if (rl.auto_indent_state & AUTO_INDENT_JUST_ADDED) {
                // Code pasted with its own indentation keeps a single level.
                delete_bytes(rl.cursor_pos - 3, rl.cursor_pos);
                return READLINE_CONTINUE;
            }
            break;
        default:
            break;
    }
    if (c < 32) {
        return READLINE_CONTINUE;
    }
    char b = static_cast<char>(c);
    if (utf8_is_continuation(static_cast<byte>(c))) {
        // Echoed with the rest of its character once the last byte is in.
        insert_bytes(&b, 1, false);
        // For 0xE2 0x82 0xAC the lead byte sets the count to 2, 0x82 lowers it to 1 and 0xAC to 0;
        // then all three bytes are printed at once and the tail is redrawn.
        if (rl.utf8_cont_chars > 0 && --rl.utf8_cont_chars == 0) {
            size_t start = rl.cursor_pos - 1;
            while (start > rl.orig_line_len && utf8_is_continuation(static_cast<byte>(rl.line->buf[start]))) {
                start--;
            }
            tx(rl.line->buf + start, rl.cursor_pos - start);
            redraw_from_cursor(false);
        }
        return READLINE_CONTINUE;
    }
    rl.utf8_cont_chars = continuation_bytes(static_cast<byte>(c));
    insert_bytes(&b, 1, rl.utf8_cont_chars == 0);
    return READLINE_CONTINUE;
}

// At the start of a continuation line: indent like the last line, one level
// more after a ":"; two blank lines in a row end the block.
void readline_auto_indent() {
    if (!(rl.auto_indent_state & AUTO_INDENT_ENABLED)) {
        return;
    }
    vstr_t *line = rl.line;
    if (line->len < 2 || line->buf[line->len - 1] != '\n') {
        return;
    }
    // buf[last_start, last_end) is the last finished line without its newline.
    size_t last_end = line->len - 1;
    size_t last_start = last_end;
    while (last_start > 0 && line->buf[last_start - 1] != '\n') {
        last_start--;
    }
    size_t spaces = 0;
    while (last_start + spaces < last_end && line->buf[last_start + spaces] == ' ') {
        spaces++;
    }
    if (last_start + spaces == last_end && last_start > 0) {
        // The last line is blank: so is the one before it?
        size_t prev_end = last_start - 1;
        size_t prev_start = prev_end;
        while (prev_start > 0 && line->buf[prev_start - 1] != '\n') {
            prev_start--;
        }
        bool prev_blank = true;
        for (size_t i = prev_start; i < prev_end; i++) {
            prev_blank = prev_blank && line->buf[i] == ' ';
        }
        if (prev_blank) {
            return;
        }
    }
    // Leftover spaces are rounded down: 6 count as one level. After "    if x:" the 4 spaces give
    // one level and the colon a second, so 8 spaces are added.
    size_t levels = spaces / 4;
    if (line->buf[line->len - 2] == ':') {
        levels++;
    }
    while (levels-- > 0) {
        vstr_add_strn(line, "    ", 4);
        tx("    ", 4);
        // The indent is appended at the end of the buffer, where the cursor stands, so the cursor
        // advances with it.
        rl.cursor_pos += 4;
        rl.auto_indent_state |= AUTO_INDENT_JUST_ADDED;
    }
}

}  // namespace

void readline_init0() {
    for (int i = 0; i < READLINE_HIST_SIZE; i++) {
        OL_STATE_VM(repl_line_history)[i] = OL_OBJ_NULL;
    }
}

void readline_push_history(const char *line) {
    if (line[0] == '\0') {
        return;
    }
    const char *newest = hist_entry(0);
    if (newest != nullptr && std::strcmp(newest, line) == 0) {
        return;
    }
    size_t len = std::strlen(line);
    // The copy is needed because the caller goes on changing its buffer. If memory is short the
    // line is just left out of the history and no exception is raised.
    char *copy = static_cast<char *>(m_malloc_maybe(len + 1));
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, line, len + 1);
    // Shifts from the oldest slot down so that no entry is overwritten before it has moved; the
    // oldest one drops out.
    for (int i = READLINE_HIST_SIZE - 1; i > 0; i--) {
        OL_STATE_VM(repl_line_history)[i] = OL_STATE_VM(repl_line_history)[i - 1];
    }
    OL_STATE_VM(repl_line_history)[0] = ol_obj_from_ptr(copy);
}

void readline_init(vstr_t *line, const char *prompt) {
    rl.line = line;
    rl.orig_line_len = line->len;
    rl.escape_seq = ESEQ_NONE;
    rl.escape_seq_buf[0] = 0;
    rl.hist_cur = -1;
    rl.cursor_pos = line->len;
    rl.utf8_cont_chars = 0;
    rl.prompt = prompt;
    ol_hal_stdout_tx_str(prompt);
    // Set only when a statement starts. Continuation lines arrive with a non-empty buffer and keep
    // the state of the first line.
    if (line->len == 0) {
        rl.auto_indent_state = AUTO_INDENT_ENABLED;
    }
    // Comes last because it appends to the line and advances cursor_pos, which must be set by
    // then, and because its spaces belong after the prompt.
    readline_auto_indent();
}

int readline_process_char(int c) {
    int ret;
    switch (rl.escape_seq) {
        case ESEQ_ESC:
            rl.escape_seq = c == '[' ? ESEQ_ESC_BRACKET : c == 'O' ? ESEQ_ESC_O : ESEQ_NONE;
            ret = READLINE_CONTINUE;
            break;
        case ESEQ_ESC_BRACKET:
            if (c >= '0' && c <= '9') {
                rl.escape_seq_buf[0] = static_cast<char>(c);
                rl.escape_seq = ESEQ_ESC_BRACKET_DIGIT;
                ret = READLINE_CONTINUE;
            } else {
                ret = process_escape_bracket(c);
            }
            break;
        case ESEQ_ESC_BRACKET_DIGIT:
            ret = process_escape_digit(c);
            break;
        case ESEQ_ESC_O:
            rl.escape_seq = ESEQ_NONE;
            if (c == 'H') {
                cursor_home();
            } else if (c == 'F') {
                cursor_end();
            }
            ret = READLINE_CONTINUE;
            break;
        default:
            ret = process_plain_char(c);
            break;
    }
    // Runs after the handlers, so the byte just processed could still see the flag.
    rl.auto_indent_state &= static_cast<uint8_t>(~AUTO_INDENT_JUST_ADDED);
    return ret;
}

int readline(vstr_t *line, const char *prompt) {
    readline_init(line, prompt);
    for (;;) {
        int r = readline_process_char(ol_hal_stdin_rx_chr());
        if (r != READLINE_CONTINUE) {
            return r;
        }
    }
}

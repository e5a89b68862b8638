// The line editor of the prompt and of input(): edits one line at the end of a
// buffer that may already hold earlier lines of the same statement, with
// cursor keys, history, automatic indentation and completion.
#pragma once

#include "py/vstr.h"

// What readline and readline_process_char return besides a finished line.
constexpr int READLINE_CONTINUE = -1;
constexpr int READLINE_DONE = 0;
constexpr int CHAR_CTRL_A = 1;
constexpr int CHAR_CTRL_B = 2;
constexpr int CHAR_CTRL_C = 3;
constexpr int CHAR_CTRL_D = 4;
constexpr int CHAR_CTRL_E = 5;

// Number of history entries, newest first, kept in the interpreter's state.
constexpr int READLINE_HIST_SIZE = 8;

// Clears the history; every interpreter starts with none.
void readline_init0();
// Edits one line appended to line, printing prompt first. Returns 0 for Enter,
// or the control code that ended it (CTRL-A..E on an empty line, CTRL-C).
int readline(vstr_t *line, const char *prompt);
// The two halves of readline, for callers that feed bytes themselves.
void readline_init(vstr_t *line, const char *prompt);
int readline_process_char(int c);
// Adds a line to the history unless it is empty or equal to the newest entry.
void readline_push_history(const char *line);

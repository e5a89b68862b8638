// The status line: a terminal-title sequence naming what runs and the
// firmware version, written to the console and the display terminal.
#pragma once

#include "py/qstr.h"

void supervisor_status_bar_init();
void supervisor_status_bar_update();
void supervisor_status_bar_request_update(bool force_dirty);
void supervisor_status_bar_suspend();
void supervisor_status_bar_resume();
void supervisor_status_bar_clear();
// Writes the status text: the running file, "REPL", "line@file Type" after
// an error, or "Done".
void supervisor_execution_status();

// What the lifecycle tells the status line; each answers "nothing" until the
// supervisor's lifecycle provides it.
// The file being run, "REPL" while the prompt runs, or null.
const char *supervisor_current_executing_filename();
// True when the last run ended in an exception with a positive line (and the
// result bit 0x200): its line, file name and exception type name.
bool supervisor_last_run_error(int *line, const char **filename, qstr *type_name);
// Clears the display terminal's status row.
void supervisor_terminal_clear_status_bar();

// The executor: runs one piece of source in the current interpreter and turns
// its outcome into a result code.
#pragma once

#include "py/obj.h"

// Result codes of a run.
constexpr int EXEC_RESULT_OK = 0;
constexpr int EXEC_RESULT_EXCEPTION = 1;
constexpr int EXEC_RESULT_KEYBOARD_INTERRUPT = 130;
constexpr int EXEC_RESULT_EXIT = 0x100;    // ORed with the SystemExit status
constexpr int EXEC_RESULT_RELOAD = 0x800;

// Execution flags.
constexpr unsigned EXEC_FROM_FILE = 0x02;
constexpr unsigned EXEC_NO_INTERRUPT = 0x08;

// Compiles and runs the file at path (the source name is the path) as the
// __main__ module; exceptions are printed to the console with their traceback.
int pyexec_file(const char *path);

// The executor and the prompts: runs one piece of source in the current
// interpreter and turns its outcome into a result code; the friendly prompt
// for people and the raw prompt (with raw paste) for tools.
#pragma once

#include "py/lexer.h"
#include "py/obj.h"
#include "py/parse.h"

// Result codes of a run.
constexpr int EXEC_RESULT_OK = 0;
constexpr int EXEC_RESULT_EXCEPTION = 1;
constexpr int EXEC_RESULT_KEYBOARD_INTERRUPT = 130;
constexpr int EXEC_RESULT_EXIT = 0x100;    // ORed with the SystemExit status
constexpr int EXEC_RESULT_RELOAD = 0x800;

// Execution flags of parse_compile_execute.
constexpr unsigned EXEC_MARK_END = 0x01;     // 0x04 after the output and after the error output
constexpr unsigned EXEC_REPL_MODE = 0x04;    // print the value of an expression statement
constexpr unsigned EXEC_FROM_TEXT = 0x10;    // source: a pyexec_text_t
constexpr unsigned EXEC_FROM_FILE = 0x20;    // source: a path
constexpr unsigned EXEC_FROM_READER = 0x40;  // source: an ol_reader_t
constexpr unsigned EXEC_NO_INTERRUPT = 0x80; // CTRL-C is not armed while the code runs

// The result of running one file.
struct pyexec_result_t {
    int return_code;
    ol_obj_t exception;
    int exception_line;
    char exception_filename[33];
};

// A text source: pointer and length.
struct pyexec_text_t {
    const char *text;
    size_t len;
};

enum pyexec_mode_kind_t : uint8_t { PYEXEC_MODE_FRIENDLY_REPL = 0, PYEXEC_MODE_RAW_REPL = 1 };
// The kind of prompt offered next; it survives interpreter restarts.
extern pyexec_mode_kind_t pyexec_mode_kind;

// source is a pyexec_text_t, a path, an ol_reader_t or (with none of the
// source flags) an ol_lexer_t, as exec_flags say. result may be null.
int parse_compile_execute(const void *source, ol_parse_input_kind_t input_kind, unsigned exec_flags,
                          pyexec_result_t *result);
int pyexec_file(const char *filename, pyexec_result_t *result);
int pyexec_friendly_repl();
int pyexec_raw_repl();

// The firmware banner, as in boot_out.txt and at the friendly prompt.
extern const char pyexec_banner[];

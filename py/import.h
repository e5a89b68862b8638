// The import system and running compiled text: __import__, the entry points
// the interpreter calls for import statements, the probe that tells a
// directory from a file, and compile-then-run of a lexer's text.
#pragma once

#include "py/lexer.h"
#include "py/obj.h"
#include "py/parse.h"

struct ol_obj_dict_t;

enum ol_import_stat_t : uint8_t {
    OL_IMPORT_STAT_NO_EXIST = 0,
    OL_IMPORT_STAT_DIR = 1,
    OL_IMPORT_STAT_FILE = 2,
};

// What path names on the drive; the only place the import system touches
// the filesystem.
ol_import_stat_t ol_vfs_import_stat(const char *path);

// __import__(name, globals=None, locals=None, fromlist=None, level=0).
ol_obj_t ol_builtin___import___default(size_t n_args, const ol_obj_t *args);

// Parses and compiles the lexer's text with globals and locals current (both
// restored on every exit); calls the result when globals is not null and
// returns what it returned, else returns the function uncalled.
ol_obj_t ol_parse_compile_execute(ol_lexer_t *lex, ol_parse_input_kind_t input_kind, ol_obj_dict_t *globals,
                                  ol_obj_dict_t *locals);

// The code objects compile() returns: the function that runs the body.
struct ol_obj_code_t {
    ol_obj_base_t base;
    ol_obj_t module_fun;
};
extern const ol_obj_type_t ol_type_code;

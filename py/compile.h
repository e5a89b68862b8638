// The compiler: turns one parse tree into bytecode for every function-like
// body in it, plus the module context (string and constant tables) that all
// of them share.
#pragma once

#include "py/emitglue.h"
#include "py/obj.h"

struct ol_parse_tree_t;

// The module's raw code and its context; the context's globals are left null
// for the caller to fill in.
struct ol_compiled_module_t {
    ol_raw_code_t *rc;
    ol_module_context_t *context;
};

// Compiles and clears the tree; raises the first SyntaxError found, with a
// traceback entry (file, line, scope name).
ol_compiled_module_t ol_compile_to_raw_code(ol_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

// As above, then returns the module's function, bound to the current globals.
ol_obj_t ol_compile(ol_parse_tree_t *parse_tree, qstr source_file, bool is_repl);

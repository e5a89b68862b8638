// Loading precompiled module files (".olc", format in py/olcformat.h): the
// header checks, the string and constant tables rebuilt into a module context,
// and the tree of raw codes, each body checked before it can run.
#pragma once

#include "py/compile.h"
#include "py/reader.h"

// Reads one file from reader into cm->context (its tables) and cm->rc (the
// outermost raw code). The reader is closed on every exit. A file this
// firmware cannot run raises ValueError; reader and memory errors propagate.
void ol_raw_code_load(ol_reader_t *reader, ol_compiled_module_t *cm);
// The same over the file reader of filename.
void ol_raw_code_load_file(qstr filename, ol_compiled_module_t *cm);

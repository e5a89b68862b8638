// What the developer dumps of the lexer and the parser share: an interpreter
// session around one source file, and the report of an exception it raised.
#pragma once

#include "py/obj.h"

#include <cstddef>

// Starts a run with interned strings and a heap of heap_size bytes, for one
// compiler dump; stack_top is the caller's frame. False (with a message) if the
// port heap cannot give it.
bool velmora_frontend_session_start(void *stack_top, size_t heap_size = 64 * 1024);
void velmora_frontend_session_end();
// Prints `File "name", line N` entries and `Type: message` to stderr.
void velmora_frontend_report(ol_obj_t exc);

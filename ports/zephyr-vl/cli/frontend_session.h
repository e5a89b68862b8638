// What the developer dumps of the lexer and the parser share: an interpreter
// session around one source file, and the report of an exception it raised.
#pragma once

#include "py/obj.h"

// Starts interned strings and a heap for one dump.
void velmora_frontend_session_start();
void velmora_frontend_session_end();
// Prints `File "name", line N` entries and `Type: message` to stderr.
void velmora_frontend_report(ol_obj_t exc);

// Writes a compiled module in the precompiled-module format that the
// firmware's loader reads (py/olcformat.h): the same module always gives the
// same bytes.
#pragma once

#include "py/compile.h"
#include "py/vstr.h"

// Appends the file to out. Raises ValueError for a constant the format cannot
// carry exactly.
void velmora_olc_write(vstr_t *out, const ol_compiled_module_t *cm);

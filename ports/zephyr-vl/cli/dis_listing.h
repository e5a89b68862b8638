// The disassembly listing of compiled code: prelude, line table, cells and
// instructions of a raw-code record and, after it, of each of its children.
#pragma once

#include "py/emitglue.h"
#include "py/obj.h"

void velmora_dis_raw_code(const ol_print_t *print, const ol_raw_code_t *rc, const ol_module_constants_t *constants);

// The portable half of the struct module: walking a format string to size,
// pack and unpack a record between p and end_p.
#pragma once

#include "py/obj.h"

// The packed size; as an unsigned 64-bit count so that huge repeat counts are
// reported, not wrapped.
uint64_t shared_modules_struct_calcsize(ol_obj_t fmt_in);
// pack: a new bytes object of the packed record.
ol_obj_t shared_modules_struct_pack(ol_obj_t fmt_in, size_t n_args, const ol_obj_t *args);
void shared_modules_struct_pack_into(ol_obj_t fmt_in, byte *p, byte *end_p, size_t n_args, const ol_obj_t *args);
ol_obj_t shared_modules_struct_unpack_from(ol_obj_t fmt_in, const byte *p, const byte *end_p, bool exact_size);

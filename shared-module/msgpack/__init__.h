// MessagePack on streams: values to the compact binary format and back, with
// ExtType for extension types and user hooks for values the format has no
// code for.
#pragma once

#include "py/obj.h"

// ExtType(code, data): data is packed through its buffer.
struct mod_msgpack_extype_obj_t {
    ol_obj_base_t base;
    int32_t code;
    ol_obj_t data;
};

extern const ol_obj_type_t mod_msgpack_exttype_type;

// default is null or a function applied (once) to values with no code.
void common_hal_msgpack_pack(ol_obj_t obj, ol_obj_t stream, ol_obj_t default_fn);
// ext_hook is null or a function of (code, data) for extensions.
ol_obj_t common_hal_msgpack_unpack(ol_obj_t stream, ol_obj_t ext_hook, bool use_list);

// The in-memory streams StringIO (text) and BytesIO (binary): a growable
// buffer and a position. A stream made from a str or bytes borrows that
// object's data until the first write copies it.
#pragma once

#include "py/obj.h"

struct vstr_t;

struct ol_obj_stringio_t {
    ol_obj_base_t base;
    vstr_t *vstr;     // null once closed
    ol_uint_t pos;
    ol_obj_t ref_obj; // the str or bytes whose data vstr borrows, or null
};

extern const ol_obj_type_t ol_type_stringio;
extern const ol_obj_type_t ol_type_bytesio;

// str and bytes: interned strings live in the object word; other texts are heap
// records {base, hash, len, data} whose data is followed by a NUL byte.
#pragma once

#include "py/obj.h"

struct ol_obj_str_t {
    ol_obj_base_t base;
    size_t hash;  // 0 = not computed yet
    size_t len;   // in bytes
    const byte *data;
};

extern const ol_obj_str_t ol_const_empty_bytes_obj;

// The text of a str or bytes in either form.
const byte *ol_obj_str_get_data(ol_obj_t self_in, size_t *len);
ol_obj_t ol_obj_new_str(const char *data, size_t len);
ol_obj_t ol_obj_new_bytes(const byte *data, size_t len);
bool ol_obj_str_equal(ol_obj_t a, ol_obj_t b);
ol_obj_t ol_obj_str_hash(ol_obj_t o);
size_t ol_obj_bytes_len(ol_obj_t o);
void ol_str_print_quoted(const ol_print_t *print, const byte *data, size_t len, bool is_bytes);
void ol_str_print_json(const ol_print_t *print, const byte *data, size_t len);

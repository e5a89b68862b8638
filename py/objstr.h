// str and bytes: interned strings live in the object word; other texts are heap
// records {base, hash, len, data} whose data is followed by a NUL byte and starts
// at the head of its own heap block, so that str and bytes made from each other
// can share it.
#pragma once

#include "py/obj.h"

struct vstr_t;
struct ol_map_t;

struct ol_obj_str_t {
    ol_obj_base_t base;
    size_t hash;  // 0 = not computed yet
    size_t len;   // in bytes
    const byte *data;
};

extern const ol_obj_str_t ol_const_empty_bytes_obj;
inline ol_obj_t ol_const_empty_bytes() { return ol_obj_from_ptr(&ol_const_empty_bytes_obj); }

// Creation. Every str constructor returns the interned object when the text is
// already interned.
ol_obj_t ol_obj_new_str(const char *data, size_t len);  // UnicodeError if not UTF-8
ol_obj_t ol_obj_new_str_copy(const ol_obj_type_t *type, const byte *data, size_t len);
ol_obj_t ol_obj_new_str_via_qstr(const char *data, size_t len);
ol_obj_t ol_obj_new_str_from_cstr(const char *s);
// These take over the vstr's buffer and leave the vstr empty.
ol_obj_t ol_obj_new_str_type_from_vstr(const ol_obj_type_t *type, vstr_t *vstr);
ol_obj_t ol_obj_new_str_from_vstr(vstr_t *vstr);       // UnicodeError if not UTF-8
ol_obj_t ol_obj_new_str_from_utf8_vstr(vstr_t *vstr);  // text known to be valid
ol_obj_t ol_obj_new_bytes(const byte *data, size_t len);
ol_obj_t ol_obj_new_bytes_from_vstr(vstr_t *vstr);
ol_obj_t ol_obj_new_bytes_of_zeros(size_t len);
ol_obj_t ol_obj_new_str_of_type(const ol_obj_type_t *type, const byte *data, size_t len);

// Access. The checked forms accept str and bytes only and raise the
// implicit-conversion TypeError for anything else.
const byte *ol_obj_str_get_data(ol_obj_t self_in, size_t *len);
const byte *ol_obj_str_get_data_no_check(ol_obj_t self_in, size_t *len);
// The NUL-terminated text.
const char *ol_obj_str_get_str(ol_obj_t self_in);
qstr ol_obj_str_get_qstr(ol_obj_t self_in);
ol_obj_t ol_obj_str_intern_checked(ol_obj_t obj);
bool ol_obj_str_equal(ol_obj_t a, ol_obj_t b);
// a + b of two str objects (interned or of exact type str).
ol_obj_t ol_obj_str_concat(ol_obj_t a, ol_obj_t b);
// needle in haystack, both str objects of those kinds.
ol_obj_t ol_obj_str_contains(ol_obj_t haystack, ol_obj_t needle);
ol_obj_t ol_obj_str_hash(ol_obj_t o);
size_t ol_obj_bytes_len(ol_obj_t o);

void ol_str_print_quoted(const ol_print_t *print, const byte *data, size_t len, bool is_bytes);
// The pieces of the quoted form of bytes: the quote character for a text, and
// one byte as it appears between the quotes.
char ol_str_quote_for(const byte *data, size_t len);
void ol_str_print_quoted_byte(const ol_print_t *print, byte c, char quote);
void ol_str_print_json(const ol_print_t *print, const byte *data, size_t len);

// The format method: args[0] is the format text.
ol_obj_t ol_obj_str_format(size_t n_args, const ol_obj_t *args, ol_map_t *kwargs);

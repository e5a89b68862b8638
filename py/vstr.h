// The growable byte buffer. Growth rounds down to a multiple of 8 and adds 24
// bytes of slack; a fixed buffer wraps caller storage and never grows.
#pragma once

#include "py/misc.h"

struct ol_print_t;

struct vstr_t {
    size_t alloc;
    size_t len;
    char *buf;
    bool fixed_buf;
};

void vstr_init(vstr_t *vstr, size_t alloc);
void vstr_init_len(vstr_t *vstr, size_t len);
void vstr_init_fixed_buf(vstr_t *vstr, size_t alloc, char *buf);
void vstr_init_print(vstr_t *vstr, size_t alloc, ol_print_t *print);
void vstr_clear(vstr_t *vstr);
vstr_t *vstr_new(size_t alloc);
void vstr_free(vstr_t *vstr);
inline void vstr_reset(vstr_t *vstr) { vstr->len = 0; }
inline char *vstr_str(vstr_t *vstr) { return vstr->buf; }
inline size_t vstr_len(vstr_t *vstr) { return vstr->len; }
void vstr_ensure_extra(vstr_t *vstr, size_t size);
char *vstr_extend(vstr_t *vstr, size_t size);
char *vstr_add_len(vstr_t *vstr, size_t len);
char *vstr_null_terminated_str(vstr_t *vstr);
// Inline while the buffer has room: parsers add text a byte at a time.
void vstr_add_byte_grow(vstr_t *vstr, byte v);
inline void vstr_add_byte(vstr_t *vstr, byte v) {
    if (vstr->len < vstr->alloc) {
        vstr->buf[vstr->len++] = static_cast<char>(v);
        return;
    }
    vstr_add_byte_grow(vstr, v);
}
void vstr_add_char(vstr_t *vstr, uint32_t chr);
void vstr_add_str(vstr_t *vstr, const char *str);
void vstr_add_strn(vstr_t *vstr, const char *str, size_t len);
void vstr_ins_byte(vstr_t *vstr, size_t byte_pos, byte b);
void vstr_ins_char(vstr_t *vstr, size_t char_pos, uint32_t chr);
void vstr_cut_tail_bytes(vstr_t *vstr, size_t bytes_to_cut);
void vstr_cut_out_bytes(vstr_t *vstr, size_t byte_pos, size_t bytes_to_cut);

// Character readers: a byte source behind a record of two functions, so the
// lexer reads memory buffers, files and the prompt's line editor alike.
// readbyte returns the next byte or OL_READER_EOF; close releases the state.
#pragma once

#include "py/misc.h"
#include "py/qstr.h"

constexpr ol_uint_t OL_READER_EOF = static_cast<ol_uint_t>(-1);

struct ol_reader_t {
    void *data;
    ol_uint_t (*readbyte)(void *data);
    void (*close)(void *data);
};

// free_len: 0 = the caller keeps the buffer; all bits set = read-only for ever;
// anything else = the number of bytes close frees.
struct ol_reader_mem_t {
    size_t free_len;
    const byte *beg;
    const byte *cur;
    const byte *end;
};

void ol_reader_new_mem(ol_reader_t *reader, const byte *buf, size_t len, size_t free_len);
// Raises OSError when the file cannot be opened or its first read fails.
// Files come through the mount table; while nothing is mounted, and for the
// one program file the host runner names, from the host.
void ol_reader_new_file(ol_reader_t *reader, qstr filename);
void ol_reader_new_host_file(ol_reader_t *reader, qstr filename);
// The host runner's program file, or null.
extern const char *ol_reader_host_file;

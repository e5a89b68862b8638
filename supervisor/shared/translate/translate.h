// Expanding the compressed messages: each message is its expanded length in
// one byte, then a canonical Huffman bit stream over characters, dictionary
// words and interned-string references.
#pragma once

#include <cstddef>

#include "py/misc.h"

// Bytes needed to expand msg, the terminating NUL included.
size_t decompress_length(ol_rom_error_text_t msg);
// Expands msg into buf, which holds decompress_length(msg) bytes; returns buf.
char *decompress(ol_rom_error_text_t msg, char *buf);

// The generated decoding tables and the pool of compressed messages; only the
// expander and its tests read them.
#pragma once

#include <cstdint>

#include "py/misc.h"

extern const uint8_t ol_compressed_lengths[];    // [i]: number of codes of i + 1 bits
extern const uint8_t ol_compressed_values[];     // symbols in canonical code order
extern const uint8_t ol_compressed_wlencount[];  // [j]: number of words of j + 2 bytes
extern const char ol_compressed_words[];         // the words by length, no separators
extern const uint8_t ol_compressed_max_code_bits;
extern const uint8_t ol_compressed_word_count;
extern const uint8_t ol_compressed_wlencount_len;

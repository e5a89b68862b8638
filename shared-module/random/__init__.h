// The random module's generator: a small non-cryptographic generator whose
// state lives outside the Python heap and survives program runs. Seeded
// sequences are reproducible bit for bit.
#pragma once

#include <cstdint>

#include "py/misc.h"

void shared_modules_random_seed(uint32_t seed);
// One 32-bit draw.
uint32_t shared_modules_random_getrandbits32();
// A uniform number in [0, count) by rejection sampling over a bit mask;
// count is at least 1.
uint32_t shared_modules_random_below(uint32_t count);
// A float in [0, 1) from the low 23 bits of one draw.
ol_float_t shared_modules_random_random();

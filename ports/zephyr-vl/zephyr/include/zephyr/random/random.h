// Random numbers from the cryptographic source.
#pragma once

#include <cstddef>

// Fills dst with random bytes: 0, or a negative errno when the source fails.
int sys_csrand_get(void *dst, size_t len);

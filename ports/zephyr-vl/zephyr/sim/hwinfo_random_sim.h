// The chip id and the random source as the tests set them.
#pragma once

#include <cstddef>
#include <cstdint>

// The id the chip reports (at most 32 bytes; 8 by default), or an error the
// id call returns instead.
void sim_hwinfo_set_device_id(const uint8_t *id, size_t len);
void sim_hwinfo_set_error(int error);
// Random bytes from a generator seeded with seed, the same sequence for the
// same seed; seed 0 goes back to the host's source. fail makes every request
// fail with -EIO.
void sim_csrand_seed(uint64_t seed);
void sim_csrand_set_failing(bool fail);

// The generator step and the uniform integers and floats built on it. An
// unseeded generator takes its first state from the system's random source,
// or from the millisecond clock when that source fails.
#include "shared-module/random/__init__.h"

#include <bit>

#include "shared-bindings/os/__init__.h"
#include "supervisor/shared/tick.h"

namespace {

// The initial pad value marks a generator that still needs seeding.
constexpr uint32_t UNSEEDED_PAD = 0xEDA4BABA;

uint32_t pad = UNSEEDED_PAD;
uint32_t n = 69;
uint32_t d = 233;
uint8_t dat = 0;

uint32_t rotl(uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }
uint32_t rotr(uint32_t v, int k) { return (v >> k) | (v << (32 - k)); }

void seed_if_needed() {
    if (pad != UNSEEDED_PAD) {
        return;
    }
    uint8_t bytes[4];
    if (common_hal_os_urandom(bytes, sizeof(bytes))) {
        pad = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    } else {
        pad = static_cast<uint32_t>(supervisor_ticks_ms64());
    }
}

}  // namespace

void shared_modules_random_seed(uint32_t seed) {
    pad = seed;
    n = 69;
    d = 233;
    dat = 0;
}

uint32_t shared_modules_random_getrandbits32() {
    seed_if_needed();
    uint32_t t = pad + n * d + dat;
    pad = rotl(t, 3);
    n = pad | 2;
    d ^= rotr(pad, 1);
    dat = static_cast<uint8_t>(dat ^ (d >> 8) ^ pad ^ 1);
    return pad ^ (pad >> 18) ^ (d << 5) ^ (static_cast<uint32_t>(dat) << 1);
}

uint32_t shared_modules_random_below(uint32_t count) {
    uint32_t mask = 1;
    while (count > (count & mask)) {
        mask = (mask << 1) | 1;
    }
    uint32_t r;
    do {
        r = shared_modules_random_getrandbits32() & mask;
    } while (r >= count);
    return r;
}

ol_float_t shared_modules_random_random() {
    uint32_t bits = (shared_modules_random_getrandbits32() & 0x7fffff) | 0x3f800000;
    return std::bit_cast<ol_float_t>(bits) - 1.0f;
}

// The chip id (8 bytes unless a test sets another) and the cryptographic
// random source: the host's, or a seeded generator for tests.
#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <zephyr/drivers/hwinfo.h>
#include <zephyr/random/random.h>

#include "sim/hwinfo_random_sim.h"

namespace {
// Serves the chip id and random bytes from state that the sim_ functions can change at run time.
// One mutex guards that state, so each read sees a consistent setting. For random bytes a forced
// failure wins over a seed, and a seed wins over the host's source.
pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
uint8_t device_id[32] = {0xE6, 0x61, 0x41, 0x04, 0x03, 0x2B, 0x72, 0x2D};
size_t device_id_len = 8;
int device_id_error;
uint64_t seed_state;
bool seeded;
bool failing;

// A small 64-bit mixing generator: deterministic, good enough for tests.
uint64_t next_seeded() {
    // The state moves on with each call, so the caller must hold the mutex.
    uint64_t z = (seed_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace

ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length) {
    pthread_mutex_lock(&mutex);
    if (device_id_error != 0) {
        // Copied before unlocking, so the value returned is the one that was tested.
        int error = device_id_error;
        pthread_mutex_unlock(&mutex);
        return error;
    }
    // A short buffer gets the leading bytes and a long one is filled only in part; the return
    // value tells how many were written.
    size_t n = length < device_id_len ? length : device_id_len;
    std::memcpy(buffer, device_id, n);
    pthread_mutex_unlock(&mutex);
    return static_cast<ssize_t>(n);
}

int sys_csrand_get(void *dst, size_t len) {
    pthread_mutex_lock(&mutex);
    if (failing) {
        pthread_mutex_unlock(&mutex);
        return -EIO;
    }
    uint8_t *out = static_cast<uint8_t *>(dst);
    if (seeded) {
        for (size_t i = 0; i < len; i += 8) {
            uint64_t v = next_seeded();
            // The last value may be cut: 12 bytes take two values and drop half of the second, so
            // the next call starts on a fresh one.
            size_t n = len - i < 8 ? len - i : 8;
            std::memcpy(out + i, &v, n);
        }
        pthread_mutex_unlock(&mutex);
        return 0;
    }
    // Released first because getrandom can block, and the host path needs none of the shared
    // state.
    pthread_mutex_unlock(&mutex);
    size_t done = 0;
    while (done < len) {
        ssize_t got = getrandom(out + done, len - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -EIO;
        }
        // getrandom may return fewer bytes than asked, so the loop continues from where it
        // stopped.
        done += static_cast<size_t>(got);
    }
    return 0;
}

void sim_hwinfo_set_device_id(const uint8_t *id, size_t len) {
    pthread_mutex_lock(&mutex);
    // Ids longer than the 32-byte store are cut to fit.
    device_id_len = len < sizeof device_id ? len : sizeof device_id;
    std::memcpy(device_id, id, device_id_len);
    device_id_error = 0;
    pthread_mutex_unlock(&mutex);
}

void sim_hwinfo_set_error(int error) {
    pthread_mutex_lock(&mutex);
    device_id_error = error;
    pthread_mutex_unlock(&mutex);
}

void sim_csrand_seed(uint64_t seed) {
    pthread_mutex_lock(&mutex);
    seed_state = seed;
    // Seed 0 switches back to the host's source.
    seeded = seed != 0;
    pthread_mutex_unlock(&mutex);
}

void sim_csrand_set_failing(bool fail) {
    pthread_mutex_lock(&mutex);
    failing = fail;
    pthread_mutex_unlock(&mutex);
}

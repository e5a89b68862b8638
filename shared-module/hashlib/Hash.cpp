// Digests over the PSA hash calls. For SHA-1 and SHA-256 on a set-up
// operation these calls do not fail, so their results are not checked.
#include "shared-module/hashlib/Hash.h"

void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, psa_algorithm_t alg) {
    // Idempotent: the platform also initialises the library at start-up.
    psa_crypto_init();
    self->hash_alg = alg;
    self->op = PSA_HASH_OPERATION_INIT;
    psa_hash_setup(&self->op, alg);
}

void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len) {
    psa_hash_update(&self->op, data, len);
}

void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out, size_t len) {
    psa_hash_operation_t copy = PSA_HASH_OPERATION_INIT;
    psa_hash_clone(&self->op, &copy);
    size_t written = 0;
    psa_hash_finish(&copy, out, len, &written);
}

size_t common_hal_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self) {
    return PSA_HASH_LENGTH(self->hash_alg);
}

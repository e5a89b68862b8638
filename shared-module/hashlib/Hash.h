// A running digest: SHA-1 or SHA-256 through the PSA hash interface of the
// crypto library, with the operation state kept inside the object.
#pragma once

#include <psa/crypto.h>

#include "py/obj.h"

struct hashlib_hash_obj_t {
    ol_obj_base_t base;
    psa_algorithm_t hash_alg;
    psa_hash_operation_t op;
};

extern const ol_obj_type_t hashlib_hash_type;

void common_hal_hashlib_hash_construct(hashlib_hash_obj_t *self, psa_algorithm_t alg);
void common_hal_hashlib_hash_update(hashlib_hash_obj_t *self, const uint8_t *data, size_t len);
// Writes the digest of everything fed so far; the object can go on taking
// data, since a copy of the state is finished, not the state itself.
void common_hal_hashlib_hash_digest(hashlib_hash_obj_t *self, uint8_t *out, size_t len);
size_t common_hal_hashlib_hash_get_digest_size(const hashlib_hash_obj_t *self);

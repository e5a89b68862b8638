// The aesio AES object: a cipher context, its mode and the stored counter.
#pragma once

#include "py/obj.h"
#include "shared-module/aesio/aes.h"

constexpr uint8_t AES_MODE_ECB = 1;
constexpr uint8_t AES_MODE_CBC = 2;
constexpr uint8_t AES_MODE_CTR = 6;

struct aesio_aes_obj_t {
    ol_obj_base_t base;
    AES_ctx ctx;
    uint8_t mode;
    ol_obj_t counter;  // kept for the caller; the counter block is ctx.Iv
};

extern const ol_obj_type_t aesio_aes_type;

// key_len is 16, 24 or 32 and iv null or 16 bytes, as the binding checks.
void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, uint32_t key_len,
                                    const uint8_t *iv, uint8_t mode, ol_obj_t counter);
// A new key schedule and Iv: CBC chaining and the CTR counter restart.
void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, uint32_t key_len, const uint8_t *iv);
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, uint8_t mode);
// In place; the length suits the mode, as the binding checks.
void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);
void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len);

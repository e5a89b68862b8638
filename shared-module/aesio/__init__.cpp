// The AES object's work: the mode chooses the block routine.
#include "shared-module/aesio/__init__.h"

// Holds a mode beside a cipher context and sends each call to the routine for that mode.
// Construction stores the mode and counter, then shares the rekey path. Data is changed in place,
// and CBC and CTR move the context's Iv on, so successive calls continue one chain.
void common_hal_aesio_aes_construct(aesio_aes_obj_t *self, const uint8_t *key, uint32_t key_len,
                                    const uint8_t *iv, uint8_t mode, ol_obj_t counter) {
    self->mode = mode;
    self->counter = counter;
    common_hal_aesio_aes_rekey(self, key, key_len, iv);
}

void common_hal_aesio_aes_rekey(aesio_aes_obj_t *self, const uint8_t *key, uint32_t key_len, const uint8_t *iv) {
    AES_init_ctx_iv(&self->ctx, key, key_len, iv);
}

// Key schedule and Iv stay as they are.
void common_hal_aesio_aes_set_mode(aesio_aes_obj_t *self, uint8_t mode) { self->mode = mode; }

void common_hal_aesio_aes_encrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    switch (self->mode) {
        // ECB takes no length: exactly one 16-byte block is processed.
        case AES_MODE_ECB: AES_ECB_encrypt(&self->ctx, buf); break;
        case AES_MODE_CBC: AES_CBC_encrypt_buffer(&self->ctx, buf, len); break;
        case AES_MODE_CTR: AES_CTR_xcrypt_buffer(&self->ctx, buf, len); break;
        default: break;
    }
}

void common_hal_aesio_aes_decrypt(aesio_aes_obj_t *self, uint8_t *buf, size_t len) {
    switch (self->mode) {
        case AES_MODE_ECB: AES_ECB_decrypt(&self->ctx, buf); break;
        case AES_MODE_CBC: AES_CBC_decrypt_buffer(&self->ctx, buf, len); break;
        // CTR only XORs a keystream, so the same routine serves both directions.
        case AES_MODE_CTR: AES_CTR_xcrypt_buffer(&self->ctx, buf, len); break;
        default: break;
    }
}

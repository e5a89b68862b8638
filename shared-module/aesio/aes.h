// The AES block cipher (FIPS 197) with 128-, 192- and 256-bit keys, and the
// ECB, CBC and CTR modes (SP 800-38A) over a context that keeps the key
// schedule and the chaining value or counter between calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct AES_ctx {
    uint8_t RoundKey[240];  // the 15 round keys of AES-256 at most
    uint8_t Iv[16];         // the CBC chaining value, or the CTR counter block
    uint32_t KeyLength;     // 16, 24 or 32
    uint8_t Nr;             // rounds: 10, 12 or 14
    uint8_t Nk;             // key words: 4, 6 or 8
};

// key_len must be 16, 24 or 32; iv may be null (all zeros).
void AES_init_ctx_iv(AES_ctx *ctx, const uint8_t *key, uint32_t key_len, const uint8_t *iv);

// One 16-byte block in place.
void AES_ECB_encrypt(const AES_ctx *ctx, uint8_t *buf);
void AES_ECB_decrypt(const AES_ctx *ctx, uint8_t *buf);
// length is a multiple of 16; Iv carries the chain to the next call.
void AES_CBC_encrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t length);
void AES_CBC_decrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t length);
// Any length; each call starts a fresh keystream block, and a partial last
// block still uses up a whole counter value.
void AES_CTR_xcrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t length);

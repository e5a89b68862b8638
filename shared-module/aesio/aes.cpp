// AES on bytes: the state is 16 bytes in column order (byte r + 4c is row r
// of column c). The S-box and its inverse are computed at compile time from
// their definition (the multiplicative inverse in GF(2^8) followed by the
// affine map), so no table is typed by hand.
#include "shared-module/aesio/aes.h"

#include <array>
#include <cstring>

namespace {

// Implements the AES block cipher and the CBC and CTR modes on top of it. AES_init_ctx_iv must run
// first, as it expands the key into the round keys the block routines read. Those routines leave
// the context alone, while CBC and CTR update Iv, so the order of calls on one context matters.
// All field arithmetic rests on doubling with reduction: 0x80 doubled gives 0x1b.
constexpr uint8_t xtime(uint8_t a) { return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0)); }

// Adds, by XOR, a doubled copy of a for each set bit of b. For a = 0x80 and b = 3, r becomes 0x80,
// a becomes 0x1b, and the result is 0x9b.
constexpr uint8_t gf_mul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b != 0) {
        if (b & 1) {
            r ^= a;
        }
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t rotl8(uint8_t v, int k) { return static_cast<uint8_t>((v << k) | (v >> (8 - k))); }

constexpr std::array<uint8_t, 256> make_sbox() {
    std::array<uint8_t, 256> box{};
    for (int i = 0; i < 256; i++) {
        // a^254 is the inverse of a (0 maps to 0).
        uint8_t a = static_cast<uint8_t>(i);
        uint8_t inv = 1;
        for (int e = 0; e < 254; e++) {
            inv = gf_mul(inv, a);
        }
        if (i == 0) {
            inv = 0;
        }
        // For i = 1 the inverse is 1, the rotations combine to 0x1f, and XOR with 0x63 gives 0x7c.
        box[i] = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^ rotl8(inv, 4) ^ 0x63);
    }
    return box;
}

constexpr std::array<uint8_t, 256> make_inverse(const std::array<uint8_t, 256> &box) {
    std::array<uint8_t, 256> inv{};
    for (int i = 0; i < 256; i++) {
        // The S-box is a permutation, so each entry of inv is written exactly once.
        inv[box[i]] = static_cast<uint8_t>(i);
    }
    return inv;
}

constexpr std::array<uint8_t, 256> sbox = make_sbox();
constexpr std::array<uint8_t, 256> rsbox = make_inverse(sbox);
static_assert(sbox[0x00] == 0x63 && sbox[0x53] == 0xed && sbox[0xff] == 0x16);
static_assert(rsbox[0x63] == 0x00 && rsbox[0xed] == 0x53);

// Round constants: successive powers of x in GF(2^8); AES-128 uses 10.
constexpr uint8_t rcon[11] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};

void key_expansion(AES_ctx *ctx, const uint8_t *key) {
    uint8_t *w = ctx->RoundKey;
    const unsigned nk = ctx->Nk;
    // One round key more than there are rounds: a 16-byte key needs 44 words. There i / nk runs
    // from 1 to 10, so rcon[0] is never read.
    const unsigned words = 4 * (ctx->Nr + 1u);
    std::memcpy(w, key, 4 * nk);
    for (unsigned i = nk; i < words; i++) {
        uint8_t t[4];
        std::memcpy(t, w + 4 * (i - 1), 4);
        if (i % nk == 0) {
            // Saved because t[0] is overwritten before t[3] needs its old value.
            uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(sbox[t[1]] ^ rcon[i / nk]);
            t[1] = sbox[t[2]];
            t[2] = sbox[t[3]];
            t[3] = sbox[first];
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys get here, first at i = 12: a substitution without rotation or
            // round constant.
            for (uint8_t &b : t) {
                b = sbox[b];
            }
        }
        for (unsigned j = 0; j < 4; j++) {
            w[4 * i + j] = static_cast<uint8_t>(w[4 * (i - nk) + j] ^ t[j]);
        }
    }
}

void add_round_key(uint8_t *s, const uint8_t *round_key) {
    for (int i = 0; i < 16; i++) {
        s[i] ^= round_key[i];
    }
}

void sub_bytes(uint8_t *s, const std::array<uint8_t, 256> &box) {
    for (int i = 0; i < 16; i++) {
        s[i] = box[s[i]];
    }
}

// Row r moves r columns to the left (or right, to undo it).
void shift_rows(uint8_t *s, bool inverse) {
    uint8_t old[16];
    std::memcpy(old, s, 16);
    for (int r = 1; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // Adding 4 keeps the left operand of % from going negative: undoing row 1, column 0
            // takes its byte from column 3.
            int from = inverse ? (c + 4 - r) % 4 : (c + r) % 4;
            s[r + 4 * c] = old[r + 4 * from];
        }
    }
}

void mix_columns(uint8_t *s, bool inverse) {
    const uint8_t m0 = inverse ? 14 : 2, m1 = inverse ? 11 : 3, m2 = inverse ? 13 : 1, m3 = inverse ? 9 : 1;
    for (int c = 0; c < 4; c++) {
        uint8_t *col = s + 4 * c;
        // Each new byte depends on all four old ones, hence the copy. For db 13 53 45 the first
        // output is ad ^ 35 ^ 53 ^ 45 = 8e.
        uint8_t a[4] = {col[0], col[1], col[2], col[3]};
        for (int r = 0; r < 4; r++) {
            col[r] = static_cast<uint8_t>(gf_mul(a[r], m0) ^ gf_mul(a[(r + 1) % 4], m1) ^
                                          gf_mul(a[(r + 2) % 4], m2) ^ gf_mul(a[(r + 3) % 4], m3));
        }
    }
}

void xor_block(uint8_t *dest, const uint8_t *src, size_t n) {
    for (size_t i = 0; i < n; i++) {
        dest[i] ^= src[i];
    }
}

}  // namespace

void AES_init_ctx_iv(AES_ctx *ctx, const uint8_t *key, uint32_t key_len, const uint8_t *iv) {
    // Clearing everything first is what makes Iv zero when iv is null.
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->KeyLength = key_len;
    ctx->Nk = static_cast<uint8_t>(key_len / 4);
    // 16, 24 and 32 key bytes give Nk 4, 6 and 8, and so 10, 12 and 14 rounds.
    ctx->Nr = static_cast<uint8_t>(ctx->Nk + 6);
    key_expansion(ctx, key);
    if (iv != nullptr) {
        std::memcpy(ctx->Iv, iv, 16);
    }
}

void AES_ECB_encrypt(const AES_ctx *ctx, uint8_t *s) {
    add_round_key(s, ctx->RoundKey);
    for (unsigned round = 1;; round++) {
        sub_bytes(s, sbox);
        shift_rows(s, false);
        // The last round has no mix_columns, so the loop ends before it.
        if (round == ctx->Nr) {
            add_round_key(s, ctx->RoundKey + 16 * round);
            return;
        }
        mix_columns(s, false);
        add_round_key(s, ctx->RoundKey + 16 * round);
    }
}

void AES_ECB_decrypt(const AES_ctx *ctx, uint8_t *s) {
    add_round_key(s, ctx->RoundKey + 16 * ctx->Nr);
    // Undoes the rounds from the last to the first. The return at round 0 comes before the
    // decrement, so the unsigned counter never wraps.
    for (unsigned round = ctx->Nr - 1u;; round--) {
        shift_rows(s, true);
        sub_bytes(s, rsbox);
        add_round_key(s, ctx->RoundKey + 16 * round);
        if (round == 0) {
            return;
        }
        mix_columns(s, true);
    }
}

void AES_CBC_encrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t length) {
    for (size_t i = 0; i + 16 <= length; i += 16) {
        xor_block(buf + i, ctx->Iv, 16);
        AES_ECB_encrypt(ctx, buf + i);
        // This ciphertext is mixed into the next block, even if that comes in a later call.
        std::memcpy(ctx->Iv, buf + i, 16);
    }
}

void AES_CBC_decrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t length) {
    for (size_t i = 0; i + 16 <= length; i += 16) {
        uint8_t cipher[16];
        // Decryption overwrites the block, yet its ciphertext is needed as the next chaining
        // value.
        std::memcpy(cipher, buf + i, 16);
        AES_ECB_decrypt(ctx, buf + i);
        xor_block(buf + i, ctx->Iv, 16);
        std::memcpy(ctx->Iv, cipher, 16);
    }
}

void AES_CTR_xcrypt_buffer(AES_ctx *ctx, uint8_t *buf, size_t length) {
    for (size_t i = 0; i < length; i += 16) {
        uint8_t keystream[16];
        // A copy is encrypted so that Iv keeps the plain counter, which then goes up by one with
        // carry: a tail of 00 ff becomes 01 00.
        std::memcpy(keystream, ctx->Iv, 16);
        AES_ECB_encrypt(ctx, keystream);
        // The counter is one 128-bit big-endian number.
        for (int j = 15; j >= 0 && ++ctx->Iv[j] == 0; j--) {
        }
        // With length 20 the second pass uses just 4 keystream bytes and drops the other 12.
        xor_block(buf + i, keystream, length - i < 16 ? length - i : 16);
    }
}

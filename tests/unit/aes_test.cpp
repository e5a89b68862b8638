// The firmware's AES against the published vectors: the FIPS 197 example
// blocks for all three key sizes, and the SP 800-38A ECB, CBC and CTR
// examples, run in one call and block by block (the chain and the counter
// carry over between calls; a partial CTR block uses up its counter value).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared-module/aesio/aes.h"

namespace {

// Reads two digits at a time, so "6bc1" gives 0x6b, 0xc1. The bound i + 1 < size drops an odd last
// digit, and an empty string gives an empty vector, which run() takes to mean that there is no IV.
std::vector<uint8_t> hex(const std::string &s) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Four 16-byte blocks. These strings must stay above the vectors table, which copies them while it
// is initialized: objects in one source file are built in the order they are written.
const std::string SP_PLAIN =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const std::string KEY128 = "2b7e151628aed2a6abf7158809cf4f3c";
const std::string KEY192 = "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b";
const std::string KEY256 = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
const std::string CBC_IV = "000102030405060708090a0b0c0d0e0f";
// The last byte is 0xff, so the very first increment of the counter has to carry into the byte
// before it.
const std::string CTR_IV = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";

enum class mode_t_ { ECB, CBC, CTR };

// One case, with its byte fields as hex text; iv is empty for ECB.
struct vector_t {
    const char *name;
    mode_t_ mode;
    std::string key, iv, plain, cipher;
};

// CtrStartsAFreshBlockOnEveryCall picks entry 6 by its index, so a new entry belongs at the end
// unless that index changes too.
const vector_t vectors[] = {
    {"FIPS 197 C.1", mode_t_::ECB, "000102030405060708090a0b0c0d0e0f", "", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS 197 C.2", mode_t_::ECB, "000102030405060708090a0b0c0d0e0f1011121314151617", "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS 197 C.3", mode_t_::ECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"F.1.1 ECB-AES128", mode_t_::ECB, KEY128, "", SP_PLAIN,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"F.2.1 CBC-AES128", mode_t_::CBC, KEY128, CBC_IV, SP_PLAIN,
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"F.2.3 CBC-AES192", mode_t_::CBC, KEY192, CBC_IV, SP_PLAIN,
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"F.5.1 CTR-AES128", mode_t_::CTR, KEY128, CTR_IV, SP_PLAIN,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
     "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"F.5.5 CTR-AES256", mode_t_::CTR, KEY256, CTR_IV, SP_PLAIN,
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
     "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
};

// Runs the whole buffer through the mode in calls of `step` bytes.
std::vector<uint8_t> run(const vector_t &v, const std::string &input, bool encrypt, size_t step) {
    std::vector<uint8_t> key = hex(v.key), iv = hex(v.iv), buf = hex(input);
    AES_ctx ctx;
    // The key length in bytes (16, 24 or 32) selects the AES variant. ECB has no IV and passes
    // null.
    AES_init_ctx_iv(&ctx, key.data(), static_cast<uint32_t>(key.size()), iv.empty() ? nullptr : iv.data());
    // The buffer is transformed in place. Its size must be a multiple of step, because each call
    // is told to process a full step: 64 bytes in steps of 16 make four calls.
    for (size_t i = 0; i < buf.size(); i += step) {
        uint8_t *p = buf.data() + i;
        switch (v.mode) {
            // The ECB calls take no length and handle one block, so step has to be 16 in this
            // mode.
            case mode_t_::ECB: encrypt ? AES_ECB_encrypt(&ctx, p) : AES_ECB_decrypt(&ctx, p); break;
            case mode_t_::CBC:
                encrypt ? AES_CBC_encrypt_buffer(&ctx, p, step) : AES_CBC_decrypt_buffer(&ctx, p, step);
                break;
            // Counter mode XORs the data with a keystream, so the same call encrypts and decrypts.
            case mode_t_::CTR: AES_CTR_xcrypt_buffer(&ctx, p, step); break;
        }
    }
    return buf;
}

TEST(Aes, PublishedVectorsBothWays) {
    for (const vector_t &v : vectors) {
        SCOPED_TRACE(v.name);
        // With 16-byte steps the CBC chain and the CTR counter must carry over in ctx from call to
        // call, or the blocks after the first would differ.
        EXPECT_EQ(run(v, v.plain, true, 16), hex(v.cipher));
        EXPECT_EQ(run(v, v.cipher, false, 16), hex(v.plain));
        if (v.mode != mode_t_::ECB) {
            // The same stream in a single call.
            EXPECT_EQ(run(v, v.plain, true, hex(v.plain).size()), hex(v.cipher));
        }
    }
}

TEST(Aes, CtrStartsAFreshBlockOnEveryCall) {
    const vector_t &v = vectors[6];
    std::vector<uint8_t> key = hex(v.key), iv = hex(v.iv), buf = hex(v.plain);
    AES_ctx ctx;
    AES_init_ctx_iv(&ctx, key.data(), 16, iv.data());
    // 20 bytes take two counter values; the next call starts at the third
    // block's keystream.
    AES_CTR_xcrypt_buffer(&ctx, buf.data(), 20);
    // The first call used up two counter values, 32 bytes of keystream, for its 20 bytes. Resuming
    // at offset 32 lines up with the third value; bytes 20 to 31 stay plain and are left out of
    // the comparisons below.
    AES_CTR_xcrypt_buffer(&ctx, buf.data() + 32, 32);
    std::vector<uint8_t> want = hex(v.cipher);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 20, want.begin()));
    EXPECT_TRUE(std::equal(buf.begin() + 32, buf.end(), want.begin() + 32));
    // Four counter values were used, two in each call: 0xff + 4 = 259, which wraps to 3 in one
    // byte and carries 1 into byte 14, turning 0xfe into 0xff.
    EXPECT_EQ(ctx.Iv[15], 0xff + 4 - 256);
    EXPECT_EQ(ctx.Iv[14], 0xff);
}

TEST(Aes, CounterCarriesAcrossAllSixteenBytes) {
    std::vector<uint8_t> key = hex(KEY128), buf(16, 0);
    // With all bits set, the increment after one block must ripple through all sixteen bytes and
    // wrap to zero. The data is irrelevant here; only the counter is checked.
    std::vector<uint8_t> iv(16, 0xff);
    AES_ctx ctx;
    AES_init_ctx_iv(&ctx, key.data(), 16, iv.data());
    AES_CTR_xcrypt_buffer(&ctx, buf.data(), 16);
    EXPECT_EQ(std::vector<uint8_t>(ctx.Iv, ctx.Iv + 16), std::vector<uint8_t>(16, 0));
}

}  // namespace

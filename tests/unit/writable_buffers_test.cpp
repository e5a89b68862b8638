// The calls that write into a caller's buffer, through a writable buffer
// object of the test's own: struct.pack_into with its offsets and range
// errors (fields before a failure stay written), and aesio's encrypt_into and
// decrypt_into in each mode (checks before the destination is touched, the
// CBC chain and CTR counter carried between calls, rekey restarting them,
// source and destination being one buffer).
#include <cstring>

#include "tests/unit/python_eval.h"

namespace {

struct test_buffer_t {
    ol_obj_base_t base;
    byte *data;
    size_t len;
};

ol_int_t test_buffer_get(ol_obj_t self_in, ol_buffer_info_t *info, ol_uint_t) {
    test_buffer_t *self = ol_obj_to_ptr<test_buffer_t>(self_in);
    info->buf = self->data;
    info->len = self->len;
    info->typecode = 'B';
    return 0;
}
OL_DEFINE_CONST_OBJ_TYPE(test_buffer_type, OL_QSTR_object, OL_TYPE_FLAG_NONE, buffer, test_buffer_get);

byte storage_a[64], storage_b[64];
test_buffer_t buffer_a = {{&test_buffer_type}, storage_a, 0};
test_buffer_t buffer_b = {{&test_buffer_type}, storage_b, 0};

class WritableBufferTest : public PythonEvalTest {
   protected:
    void SetUp() override {
        PythonEvalTest::SetUp();
        std::memset(storage_a, 0xaa, sizeof(storage_a));
        std::memset(storage_b, 0xbb, sizeof(storage_b));
        buffer_a.len = buffer_b.len = 16;
        set_global("a", ol_obj_from_ptr(&buffer_a));
        set_global("b", ol_obj_from_ptr(&buffer_b));
        run("import struct, aesio\n"
            "def h(buf):\n    return bytes(buf).hex()\n");
    }
};

TEST_F(WritableBufferTest, PackIntoOffsets) {
    buffer_a.len = 8;
    EXPECT_EQ(eval("struct.pack_into('<HI', a, 1, 0x102, 3)"), "None");
    EXPECT_EQ(eval("h(a)"), "'aa020103000000aa'");
    EXPECT_EQ(eval("struct.pack_into('>H', a, -2, 0x1234)"), "None");
    EXPECT_EQ(eval("h(a)"), "'aa020103000012" "34'");
    EXPECT_EQ(eval("struct.pack_into('@bI', a, 0, -1, 7)"), "None");
    EXPECT_EQ(eval("h(a)"), "'ff02010307000000'");
    EXPECT_EQ(eval("struct.unpack_from('<I', a, offset=4)"), "(7,)");
    for (const char *call : {"struct.pack_into('<H', a, 7, 1)", "struct.pack_into('<B', a, 8, 1)",
                             "struct.pack_into('<B', a, 100, 1)", "struct.pack_into('<B', a, -9, 1)",
                             "struct.pack_into('<9s', a, 0, b'')"}) {
        EXPECT_EQ(eval(call), "RuntimeError: Buffer too small") << call;
    }
    // A failure part-way leaves the earlier fields written.
    EXPECT_EQ(eval("struct.pack_into('<BBB', a, 0, 1, 2, 300)"), "OverflowError: value must fit in 1 byte(s)");
    EXPECT_EQ(eval("h(a)"), "'0102010307000000'");
    EXPECT_EQ(eval("struct.pack_into('<BB', a, 0, 5)"), "ValueError: values length must be 2");
    EXPECT_EQ(eval("h(a)[:4]"), "'0502'");
}

TEST_F(WritableBufferTest, AesChecksComeBeforeTheDestination) {
    run("ecb = aesio.AES(bytes(range(16)), aesio.MODE_ECB)\ncbc = aesio.AES(bytes(range(16)), aesio.MODE_CBC)\n");
    buffer_a.len = 32;
    EXPECT_EQ(eval("ecb.encrypt_into(bytes(32), a)"), "ValueError: ECB only operates on 16 bytes at a time");
    EXPECT_EQ(eval("ecb.decrypt_into(bytes(16), a)"),
              "ValueError: Source and destination buffers must be the same length");
    buffer_a.len = 20;
    EXPECT_EQ(eval("cbc.encrypt_into(bytes(20), a)"), "ValueError: CBC blocks must be multiples of 16 bytes");
    EXPECT_EQ(eval("h(a)"), "'" + std::string(40, 'a') + "'");
    EXPECT_EQ(eval("ecb.encrypt_into(a, b'x' * 20)"), "TypeError: object with buffer protocol required");
}

TEST_F(WritableBufferTest, AesModesThroughThePythonFace) {
    run("key = bytes.fromhex('2b7e151628aed2a6abf7158809cf4f3c')\n"
        "plain = bytes.fromhex('6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51')\n"
        "iv = bytes.fromhex('000102030405060708090a0b0c0d0e0f')\n");
    // The FIPS 197 example block, both ways, the second in place.
    run("ecb = aesio.AES(bytes(range(16)), aesio.MODE_ECB)\n"
        "ecb.encrypt_into(bytes.fromhex('00112233445566778899aabbccddeeff'), a)\n");
    EXPECT_EQ(eval("h(a)"), "'69c4e0d86a7b0430d8cdb78070b4c55a'");
    run("ecb.decrypt_into(a, a)\n");
    EXPECT_EQ(eval("h(a)"), "'00112233445566778899aabbccddeeff'");
    // CBC: one call of two blocks equals two calls of one; rekey restarts.
    buffer_a.len = 32;
    run("cbc = aesio.AES(key, aesio.MODE_CBC, iv)\ncbc.encrypt_into(plain, a)\n"
        "cbc.rekey(key, iv)\ncbc.encrypt_into(plain[:16], b)\n");
    EXPECT_EQ(eval("h(a)"), "'7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2'");
    EXPECT_EQ(eval("h(b)"), "'7649abac8119b246cee98e9b12e9197d'");
    run("cbc.encrypt_into(plain[16:], b)\n");
    EXPECT_EQ(eval("h(b)"), "'5086cb9b507219ee95db113a917678b2'");
    run("back = aesio.AES(key, aesio.MODE_CBC, IV=iv)\nback.decrypt_into(a, a)\n");
    EXPECT_EQ(eval("bytes(a) == plain"), "True");
    // CTR: any length; a fresh object with the same counter decrypts.
    buffer_a.len = 21;
    buffer_b.len = 21;
    run("ctr_iv = bytes.fromhex('f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff')\n"
        "aesio.AES(key, aesio.MODE_CTR, ctr_iv).encrypt_into(plain[:21], a)\n"
        "aesio.AES(key, aesio.MODE_CTR, ctr_iv).decrypt_into(a, b)\n");
    EXPECT_EQ(eval("h(a)"), "'874d6191b620e3261bef6864990db6ce9806f66b79'");
    EXPECT_EQ(eval("bytes(b) == plain[:21]"), "True");
    // Changing the mode keeps the context: ECB now uses the same key.
    buffer_a.len = 16;
    run("cbc.mode = aesio.MODE_ECB\ncbc.encrypt_into(plain[:16], a)\n");
    EXPECT_EQ(eval("h(a)"), "'3ad77bb40d7a3660a89ecaf32466ef97'");
}

}  // namespace

// The AES class: AES(key, mode=0, IV=None, counter=None, segment_size=8),
// encrypt_into, decrypt_into, rekey and the mode property. Every check is
// made before the destination buffer is touched.
#include <cstring>

#include "shared-module/aesio/__init__.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/runtime.h"

namespace {

// Turns Python arguments into raw key, IV and data pointers and passes them to the
// common_hal_aesio_aes functions, which do the cipher work. The constructor and rekey share key_of
// and iv_of, and the constructor and the mode setter share mode_of. Both transfer methods meet in
// crypt_into, where the mode currently held by the object selects the length rule. A mode change
// therefore affects which buffers the next call accepts.
aesio_aes_obj_t *as_aes(ol_obj_t o) { return ol_obj_to_ptr<aesio_aes_obj_t>(o); }

// Fills key with a view of the caller's buffer; nothing is copied here. The three lengths are
// those of AES-128, AES-192 and AES-256.
void key_of(ol_obj_t key_in, ol_buffer_info_t *key) {
    ol_get_buffer_raise(key_in, key, OL_BUFFER_READ);
    if (key->len != 16 && key->len != 24 && key->len != 32) {
        ol_raise_ValueError(OL_ERROR_TEXT("Key must be 16, 24, or 32 bytes long"));
    }
}

// An IV without a buffer (None among them) leaves the chaining value zero.
const uint8_t *iv_of(ol_obj_t iv_in) {
    ol_buffer_info_t iv;
    if (!ol_get_buffer(iv_in, &iv, OL_BUFFER_READ)) {
        return nullptr;
    }
    // One AES block is 16 bytes, and an IV must fill it exactly. The pointer returned below still
    // refers to the caller's buffer.
    ol_arg_validate_length(static_cast<ol_int_t>(iv.len), 16, OL_QSTR_IV);
    return static_cast<const uint8_t *>(iv.buf);
}

// The comparison uses the full integer before it is narrowed to 8 bits, so 257 cannot wrap round
// to 1 and pass as a mode.
uint8_t mode_of(ol_int_t mode) {
    if (mode != AES_MODE_ECB && mode != AES_MODE_CBC && mode != AES_MODE_CTR) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("Requested AES mode is unsupported"));
    }
    return static_cast<uint8_t>(mode);
}

// CTR has no rule beyond equal lengths, so it takes 5 bytes as well as 16. ECB takes one block per
// call and refuses 32 bytes. CBC takes 48 bytes, refuses 20, and lets an empty buffer through
// because 0 % 16 is 0.
void check_lengths(const aesio_aes_obj_t *self, size_t src_len, size_t dest_len) {
    if (src_len != dest_len) {
        ol_raise_ValueError(OL_ERROR_TEXT("Source and destination buffers must be the same length"));
    }
    if (self->mode == AES_MODE_ECB && src_len != 16) {
        ol_raise_ValueError(OL_ERROR_TEXT("ECB only operates on 16 bytes at a time"));
    }
    if (self->mode == AES_MODE_CBC && src_len % 16 != 0) {
        ol_raise_ValueError(OL_ERROR_TEXT("CBC blocks must be multiples of 16 bytes"));
    }
}

// The cipher works in place on the destination, so the source is copied there first and stays
// unchanged unless the two buffers overlap.
ol_obj_t crypt_into(ol_obj_t self_in, ol_obj_t src_in, ol_obj_t dest_in, bool encrypt) {
    aesio_aes_obj_t *self = as_aes(self_in);
    ol_buffer_info_t src, dest;
    ol_get_buffer_raise(src_in, &src, OL_BUFFER_READ);
    ol_get_buffer_raise(dest_in, &dest, OL_BUFFER_WRITE);
    // This must come before the copy, which writes src.len bytes and relies on dest being equally
    // long.
    check_lengths(self, src.len, dest.len);
    uint8_t *buf = static_cast<uint8_t *>(dest.buf);
    // memmove allows the source and destination to overlap or to be the same buffer.
    std::memmove(buf, src.buf, src.len);
    if (encrypt) {
        common_hal_aesio_aes_encrypt(self, buf, dest.len);
    } else {
        common_hal_aesio_aes_decrypt(self, buf, dest.len);
    }
    return ol_const_none;
}

}  // namespace

static ol_obj_t aes_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // These indexes must follow the order of the allowed table, since vals is filled in that
    // order.
    enum { ARG_key, ARG_mode, ARG_IV, ARG_counter, ARG_segment_size };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_key, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_mode, OL_ARG_INT, ol_arg_val_t::of_int(0)},
        {OL_QSTR_IV, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_counter, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_segment_size, OL_ARG_INT, ol_arg_val_t::of_int(8)},
    };
    ol_arg_val_t vals[5];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 5, allowed, vals);
    ol_buffer_info_t key;
    key_of(vals[ARG_key].u_obj, &key);
    uint8_t mode = mode_of(vals[ARG_mode].u_int);
    const uint8_t *iv = iv_of(vals[ARG_IV].u_obj);
    // Allocation waits until key, mode and IV have passed, so a rejected argument leaves no
    // half-built object behind.
    auto *self = static_cast<aesio_aes_obj_t *>(ol_obj_malloc_helper(sizeof(aesio_aes_obj_t), type));
    common_hal_aesio_aes_construct(self, static_cast<const uint8_t *>(key.buf), static_cast<uint32_t>(key.len), iv,
                                   mode, vals[ARG_counter].u_obj);
    return ol_obj_from_ptr(self);
}

static ol_obj_t aes_rekey(size_t n_args, const ol_obj_t *args) {
    ol_buffer_info_t key;
    key_of(args[1], &key);
    // Leaving out the IV has the same effect as passing None: the lower layer gets a null pointer.
    const uint8_t *iv = n_args > 2 ? iv_of(args[2]) : nullptr;
    common_hal_aesio_aes_rekey(as_aes(args[0]), static_cast<const uint8_t *>(key.buf),
                               static_cast<uint32_t>(key.len), iv);
    return ol_const_none;
}
// The limits count self, so Python code passes a key and at most one IV.
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(aes_rekey_obj, 2, 3, aes_rekey);

static ol_obj_t aes_encrypt_into(ol_obj_t self_in, ol_obj_t src, ol_obj_t dest) {
    return crypt_into(self_in, src, dest, true);
}
OL_DEFINE_CONST_FUN_OBJ_3(aes_encrypt_into_obj, aes_encrypt_into);

static ol_obj_t aes_decrypt_into(ol_obj_t self_in, ol_obj_t src, ol_obj_t dest) {
    return crypt_into(self_in, src, dest, false);
}
OL_DEFINE_CONST_FUN_OBJ_3(aes_decrypt_into_obj, aes_decrypt_into);

static ol_obj_t aes_get_mode(ol_obj_t self_in) { return ol_obj_new_small_int(as_aes(self_in)->mode); }
OL_DEFINE_CONST_FUN_OBJ_1(aes_get_mode_obj, aes_get_mode);

// mode_of runs before the setter is called, so an unsupported number raises and leaves the old
// mode in place.
static ol_obj_t aes_set_mode(ol_obj_t self_in, ol_obj_t mode) {
    common_hal_aesio_aes_set_mode(as_aes(self_in), mode_of(ol_obj_get_int(mode)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(aes_set_mode_obj, aes_set_mode);
// Joins the two functions into one attribute: reading mode runs aes_get_mode and assigning to it
// runs aes_set_mode.
OL_DEFINE_CONST_PROPERTY_GETSET(aes_mode_obj, aes_get_mode_obj, aes_set_mode_obj);

constexpr ol_rom_map_elem_t aes_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_encrypt_into), OL_ROM_PTR(&aes_encrypt_into_obj)},
    {OL_ROM_QSTR(OL_QSTR_decrypt_into), OL_ROM_PTR(&aes_decrypt_into_obj)},
    {OL_ROM_QSTR(OL_QSTR_rekey), OL_ROM_PTR(&aes_rekey_obj)},
    {OL_ROM_QSTR(OL_QSTR_mode), OL_ROM_PTR(&aes_mode_obj)},
};
OL_DEFINE_CONST_DICT(aes_locals_dict, aes_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(aesio_aes_type, OL_QSTR_AES, OL_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, aes_make_new,
                         locals_dict, &aes_locals_dict);

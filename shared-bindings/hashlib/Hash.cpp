// The Hash class: update(data), digest() and the digest_size property. It has
// no constructor of its own; hashlib.new makes its objects.
#include "shared-module/hashlib/Hash.h"

#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Wraps the shared module's hash functions as Python methods. Each one unwraps self through this
// helper, and the digest length is asked of the object, so digest and digest_size both follow the
// algorithm chosen at construction.
static hashlib_hash_obj_t *as_hash(ol_obj_t o) { return ol_obj_to_ptr<hashlib_hash_obj_t>(o); }

static ol_obj_t hash_update(ol_obj_t self_in, ol_obj_t data) {
    ol_buffer_info_t info;
    // Raises when data offers no readable buffer, before the hash state is touched.
    ol_get_buffer_raise(data, &info, OL_BUFFER_READ);
    common_hal_hashlib_hash_update(as_hash(self_in), static_cast<const uint8_t *>(info.buf), info.len);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(hash_update_obj, hash_update);

static ol_obj_t hash_digest(ol_obj_t self_in) {
    hashlib_hash_obj_t *self = as_hash(self_in);
    size_t size = common_hal_hashlib_hash_get_digest_size(self);
    vstr_t vstr;
    // The buffer gets the exact digest length up front, so the result needs no trimming; a SHA-1
    // digest is 20 bytes long and a SHA-256 one 32.
    vstr_init_len(&vstr, size);
    common_hal_hashlib_hash_digest(self, reinterpret_cast<uint8_t *>(vstr.buf), size);
    return ol_obj_new_bytes_from_vstr(&vstr);
}
OL_DEFINE_CONST_FUN_OBJ_1(hash_digest_obj, hash_digest);

static ol_obj_t hash_get_digest_size(ol_obj_t self_in) {
    return ol_obj_new_small_int(static_cast<ol_int_t>(common_hal_hashlib_hash_get_digest_size(as_hash(self_in))));
}
OL_DEFINE_CONST_FUN_OBJ_1(hash_get_digest_size_obj, hash_get_digest_size);
OL_DEFINE_CONST_PROPERTY_GETTER(hash_digest_size_obj, hash_get_digest_size_obj);

constexpr ol_rom_map_elem_t hash_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_digest_size), OL_ROM_PTR(&hash_digest_size_obj)},
    {OL_ROM_QSTR(OL_QSTR_update), OL_ROM_PTR(&hash_update_obj)},
    {OL_ROM_QSTR(OL_QSTR_digest), OL_ROM_PTR(&hash_digest_obj)},
};
OL_DEFINE_CONST_DICT(hash_locals_dict, hash_locals_table);

// The flag goes with the property in the locals dictionary; the classes that hold only methods or
// members use OL_TYPE_FLAG_NONE.
OL_DEFINE_CONST_OBJ_TYPE(hashlib_hash_type, OL_QSTR_Hash, OL_TYPE_FLAG_SPECIAL_ACCESSORS,
                         locals_dict, &hash_locals_dict);

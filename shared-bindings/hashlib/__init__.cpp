// The hashlib module: new(name, data=None) for "sha1" and "sha256".
#include <cstring>

#include "shared-module/hashlib/Hash.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Maps a name to a PSA algorithm, creates a Hash for it and feeds it the first data if there is
// any. The name is settled before anything is allocated.
static ol_obj_t hashlib_new(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_name, ARG_data };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_name, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_data, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    size_t len;
    const char *name = reinterpret_cast<const char *>(ol_obj_str_get_data(vals[ARG_name].u_obj, &len));
    psa_algorithm_t alg;
    // Testing the length first keeps memcmp inside the string and makes the match exact: "sha1x"
    // has length 5 and fails both branches. Case matters too, so "SHA1" is refused.
    if (len == 4 && std::memcmp(name, "sha1", 4) == 0) {
        alg = PSA_ALG_SHA_1;
    } else if (len == 6 && std::memcmp(name, "sha256", 6) == 0) {
        alg = PSA_ALG_SHA_256;
    } else {
        ol_raise_ValueError(OL_ERROR_TEXT("Unsupported hash algorithm"));
    }
    auto *self = static_cast<hashlib_hash_obj_t *>(ol_obj_malloc_helper(sizeof(hashlib_hash_obj_t), &hashlib_hash_type));
    common_hal_hashlib_hash_construct(self, alg);
    ol_obj_t hash = ol_obj_from_ptr(self);
    if (vals[ARG_data].u_obj != ol_const_none) {
        // Slots for the method, its self and one argument; the lookup fills the first two. Going
        // through update gives the data the same buffer check as a direct call.
        ol_obj_t meth[3];
        ol_load_method(hash, OL_QSTR_update, meth);
        meth[2] = vals[ARG_data].u_obj;
        ol_call_method_n_kw(1, 0, meth);
    }
    return hash;
}
// The minimum is 0 because name may arrive as a keyword; the required flag in the table enforces
// its presence.
OL_DEFINE_CONST_FUN_OBJ_KW(hashlib_new_obj, 0, hashlib_new);

constexpr ol_rom_map_elem_t hashlib_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_hashlib)},
    {OL_ROM_QSTR(OL_QSTR_new), OL_ROM_PTR(&hashlib_new_obj)},
};
OL_DEFINE_CONST_DICT(hashlib_globals, hashlib_globals_table);
extern const ol_obj_module_t hashlib_module;
OL_DEFINE_CONST_MODULE(hashlib_module, hashlib_globals);

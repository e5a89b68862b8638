// ExtType(code, data): an extension value. code is checked at construction
// (0-127) and on assignment; data is any object with a buffer when packed.
#include "shared-module/msgpack/__init__.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/runtime.h"

// Pairs a small integer code with an arbitrary object in one heap record, which construction and
// the two script properties share. The constructor and the code setter each enforce the code
// range, so the getter can return the field as it stands. The data reference is stored unchecked
// on both paths; whether it offers a buffer matters only when it is packed.
static mod_msgpack_extype_obj_t *as_ext(ol_obj_t o) { return ol_obj_to_ptr<mod_msgpack_extype_obj_t>(o); }

static ol_obj_t exttype_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    enum { ARG_code, ARG_data };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_code, OL_ARG_REQUIRED | OL_ARG_INT, ol_arg_val_t()},
        {OL_QSTR_data, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all_kw_array(n_args, n_kw, args, 2, allowed, vals);
    // Checked before the record is allocated, so a refused code such as 128 leaves no half-built
    // object behind.
    ol_int_t code = ol_arg_validate_int_range(vals[ARG_code].u_int, 0, 127, OL_QSTR_code);
    auto *self = static_cast<mod_msgpack_extype_obj_t *>(ol_obj_malloc_helper(sizeof(mod_msgpack_extype_obj_t), type));
    self->code = code;
    self->data = vals[ARG_data].u_obj;
    return ol_obj_from_ptr(self);
}

static ol_obj_t exttype_get_code(ol_obj_t self_in) { return ol_obj_new_small_int(as_ext(self_in)->code); }
OL_DEFINE_CONST_FUN_OBJ_1(exttype_get_code_obj, exttype_get_code);

static ol_obj_t exttype_set_code(ol_obj_t self_in, ol_obj_t code_in) {
    ol_int_t code = ol_obj_get_int(code_in);
    // The unsigned cast lets one comparison cover both ends: -1 becomes a huge value and fails
    // like 128, while 0 and 127 pass. On failure the old code stays in place.
    if (static_cast<ol_uint_t>(code) >= 128) {
        ol_raise_AttributeError(OL_ERROR_TEXT("code outside range 0~127"));
    }
    as_ext(self_in)->code = code;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(exttype_set_code_obj, exttype_set_code);
OL_DEFINE_CONST_PROPERTY_GETSET(exttype_code_obj, exttype_get_code_obj, exttype_set_code_obj);

static ol_obj_t exttype_get_data(ol_obj_t self_in) { return as_ext(self_in)->data; }
OL_DEFINE_CONST_FUN_OBJ_1(exttype_get_data_obj, exttype_get_data);

static ol_obj_t exttype_set_data(ol_obj_t self_in, ol_obj_t data) {
    as_ext(self_in)->data = data;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(exttype_set_data_obj, exttype_set_data);
OL_DEFINE_CONST_PROPERTY_GETSET(exttype_data_obj, exttype_get_data_obj, exttype_set_data_obj);

constexpr ol_rom_map_elem_t exttype_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_code), OL_ROM_PTR(&exttype_code_obj)},
    {OL_ROM_QSTR(OL_QSTR_data), OL_ROM_PTR(&exttype_data_obj)},
};
OL_DEFINE_CONST_DICT(exttype_locals_dict, exttype_locals_table);

// Both table entries are properties; the special-accessors flag makes attribute access run their
// getters and setters instead of handing back the property objects.
OL_DEFINE_CONST_OBJ_TYPE(mod_msgpack_exttype_type, OL_QSTR_ExtType, OL_TYPE_FLAG_SPECIAL_ACCESSORS,
                         make_new, exttype_make_new,
                         locals_dict, &exttype_locals_dict);

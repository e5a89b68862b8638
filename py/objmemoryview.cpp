// memoryview: a typed window onto another object's buffer. It keeps the base
// address of the viewed memory (the start of a heap block when the memory is
// one, which keeps it alive) and the offset of its first element; slicing and
// cast make new windows onto the same memory. The operations are the array's.
#include <cstring>

#include "py/argcheck.h"
#include "py/objarray_impl.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objstr.h"
#include "py/objtype.h"
#include "py/runtime.h"

extern const ol_obj_fun_builtin_var_t bytes_hex_obj;

// The array or bytearray behind obj, itself or the built-in part of an
// instance of a class derived from one; null for anything else.
static ol_obj_array_t *owning_array(ol_obj_t obj) {
    for (const ol_obj_type_t *type : {&ol_type_array, &ol_type_bytearray}) {
        ol_obj_t native = ol_obj_is_obj(obj) ? ol_obj_cast_to_native_base(obj, type) : OL_OBJ_NULL;
        if (native != OL_OBJ_NULL) {
            return as_array(native);
        }
    }
    return nullptr;
}

static ol_obj_t memoryview_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    (void)type;
    ol_arg_check_num(n_args, n_kw, 1, 1, false);
    ol_obj_t obj = args[0];
    ol_buffer_info_t bufinfo;
    ol_get_buffer_raise(obj, &bufinfo, OL_BUFFER_READ);
    size_t size = ol_binary_get_size('@', static_cast<char>(bufinfo.typecode), nullptr);
    ol_obj_array_t *view =
        as_array(ol_obj_new_memoryview(static_cast<char>(bufinfo.typecode), bufinfo.len / size, bufinfo.buf));
    ol_obj_t native_view = ol_obj_is_obj(obj) ? ol_obj_cast_to_native_base(obj, &ol_type_memoryview) : OL_OBJ_NULL;
    if (native_view != OL_OBJ_NULL) {
        // The same elements, through the same base address.
        view->items = as_array(native_view)->items;
        view->free = as_array(native_view)->free;
    }
    if (ol_get_buffer(obj, &bufinfo, OL_BUFFER_RW)) {
        view->typecode |= OL_OBJ_ARRAY_TYPECODE_FLAG_RW;
    }
    if (ol_obj_array_t *owner = owning_array(obj)) {
        // From now on the owner's block is never freed behind the view's back.
        owner->typecode |= OL_OBJ_ARRAY_TYPECODE_FLAG_SHARED;
    }
    return ol_obj_from_ptr(view);
}

static ol_obj_t memoryview_cast(ol_obj_t self_in, ol_obj_t typecode_in) {
    ol_obj_array_t *self = as_array(self_in);
    size_t code_len;
    const byte *code_text = ol_obj_str_get_data(typecode_in, &code_len);
    char code = code_len != 0 ? static_cast<char>(code_text[0]) : 0;
    if (code == 'x' || code == 'e') {
        ol_raise_ValueError(OL_ERROR_TEXT("bad typecode"));
    }
    size_t new_size = ol_binary_get_size('@', code, nullptr);
    size_t old_size = array_item_size(self);
    size_t n_bytes = self->len * old_size;
    if (n_bytes % new_size != 0) {
        ol_raise_TypeError(OL_ERROR_TEXT("memoryview: length is not a multiple of itemsize"));
    }
    // The offset is kept in elements: a byte offset the new size does not
    // divide cannot be expressed, and rounding it would shift the view.
    size_t byte_offset = self->free * old_size;
    if (byte_offset % new_size != 0) {
        ol_raise_TypeError(OL_ERROR_TEXT("memoryview: offset is not a multiple of itemsize"));
    }
    if (byte_offset / new_size > OL_OBJ_ARRAY_FREE_MAX) {
        ol_raise_OverflowError_varg(OL_ERROR_TEXT("memoryview offset too large"));
    }
    ol_obj_array_t *view = as_array(ol_obj_new_memoryview(code, n_bytes / new_size, self->items));
    view->typecode |= self->typecode & OL_OBJ_ARRAY_TYPECODE_FLAG_RW;
    view->free = byte_offset / new_size;
    return ol_obj_from_ptr(view);
}
static OL_DEFINE_CONST_FUN_OBJ_2(memoryview_cast_obj, memoryview_cast);

static constexpr ol_rom_map_elem_t memoryview_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_cast), OL_ROM_PTR(&memoryview_cast_obj)},
    {OL_ROM_QSTR(OL_QSTR_hex), OL_ROM_PTR(&bytes_hex_obj)},
};
static OL_DEFINE_CONST_DICT(memoryview_locals_dict, memoryview_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_memoryview, OL_QSTR_memoryview, OL_TYPE_FLAG_STACK_SLICE | OL_TYPE_FLAG_EQ_ANY_TYPE,
                         make_new, memoryview_make_new,
                         unary_op, array_unary_op,
                         binary_op, array_binary_op,
                         subscr, array_subscr,
                         getiter, array_getiter,
                         buffer, array_get_buffer,
                         locals_dict, &memoryview_locals_dict);

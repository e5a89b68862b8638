// Exception objects: the record every exception class shares, its traceback of
// (file, line, block) triples, and creation that never fails for want of heap.
#pragma once

#include <cstdarg>

#include "py/obj.h"
#include "py/objtuple.h"

struct ol_obj_traceback_t {
    ol_obj_base_t base;
    uint16_t alloc;  // capacity of data, in words
    uint16_t len;    // words used
    size_t *data;
};

struct ol_obj_exception_t {
    ol_obj_base_t base;
    ol_obj_tuple_t *args;
    ol_obj_traceback_t *traceback;
    ol_obj_t cause;
    ol_obj_t context;
    bool suppress_context;
    bool marked;
};
static_assert(sizeof(ol_obj_exception_t) == 24);

extern const ol_obj_type_t ol_type_traceback;
extern const ol_obj_traceback_t ol_const_empty_traceback_obj;

ol_obj_t ol_obj_exception_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw,
                                   const ol_obj_t *args);
ol_obj_t ol_obj_new_exception(const ol_obj_type_t *exc_type);
ol_obj_t ol_obj_new_exception_args(const ol_obj_type_t *exc_type, size_t n_args, const ol_obj_t *args);
ol_obj_t ol_obj_new_exception_arg1(const ol_obj_type_t *exc_type, ol_obj_t arg);
ol_obj_t ol_obj_new_exception_msg(const ol_obj_type_t *exc_type, ol_rom_error_text_t msg);
ol_obj_t ol_obj_new_exception_msg_varg(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt, ...);
ol_obj_t ol_obj_new_exception_msg_vlist(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt,
                                        va_list args);

bool ol_obj_is_exception_type(ol_obj_t o);
bool ol_obj_is_exception_instance(ol_obj_t o);
bool ol_obj_is_native_exception_instance(ol_obj_t o);
ol_obj_exception_t *ol_obj_exception_get_native(ol_obj_t o);
bool ol_obj_exception_match(ol_obj_t exc, const ol_obj_type_t *exc_type);
ol_obj_t ol_obj_exception_get_value(ol_obj_t exc);
void ol_obj_exception_clear_traceback(ol_obj_t exc);
void ol_obj_exception_initialize0(ol_obj_exception_t *exc, const ol_obj_type_t *type);
void ol_obj_exception_add_traceback(ol_obj_t exc, qstr file, size_t line, qstr block);
void ol_obj_exception_get_traceback(ol_obj_t exc, size_t *n, size_t **values);
ol_obj_t ol_make_raise_obj(ol_obj_t o);

// True if type is sub_type or one of its bases (single and multiple inheritance).
bool ol_obj_is_subclass_fast(const ol_obj_type_t *object, const ol_obj_type_t *classinfo);

// Text of an error number, or null when it has none.
const char *ol_common_errno_to_str(ol_obj_t errno_val, char *buf, size_t len);

// The exception objects reserved in the interpreter state, reset at each start.
void ol_init_reserved_exceptions();
ol_obj_exception_t *ol_emergency_exception_obj();
ol_obj_t ol_kbd_exception();
ol_obj_t ol_reload_exception();

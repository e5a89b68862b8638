// The raise routines and the exception classes that native code names. Every
// raise routine builds its exception and jumps to the innermost handler; none
// returns. Messages are compressed message texts (OL_ERROR_TEXT).
#pragma once

#include <cstdarg>

#include "py/obj.h"

// The built-in exception classes, parents before children.
#define OL_EXCEPTION_TYPES(X)                                                                     \
    X(BaseException) X(SystemExit) X(KeyboardInterrupt) X(GeneratorExit) X(ReloadException)     \
    X(Exception) X(StopIteration) X(StopAsyncIteration) X(ArithmeticError) X(AssertionError)     \
    X(AttributeError) X(EOFError) X(ImportError) X(LookupError) X(MemoryError) X(NameError)      \
    X(OSError) X(RuntimeError) X(SyntaxError) X(TypeError) X(ValueError) X(Warning)              \
    X(OverflowError) X(ZeroDivisionError) X(IndexError) X(KeyError) X(ConnectionError)           \
    X(TimeoutError) X(BrokenPipeError) X(NotImplementedError) X(IndentationError)                \
    X(UnicodeError) X(FutureWarning)
#define OL_DECLARE_EXCEPTION_TYPE_(name) extern const ol_obj_type_t ol_type_##name;
OL_EXCEPTION_TYPES(OL_DECLARE_EXCEPTION_TYPE_)
#undef OL_DECLARE_EXCEPTION_TYPE_

[[noreturn]] void ol_raise_msg(const ol_obj_type_t *exc_type, ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_msg_varg(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_msg_vlist(const ol_obj_type_t *exc_type, ol_rom_error_text_t fmt,
                                     va_list args);
[[noreturn]] void ol_raise_msg_str(const ol_obj_type_t *exc_type, const char *msg);
[[noreturn]] void ol_raise_type_arg(const ol_obj_type_t *exc_type, ol_obj_t arg);
[[noreturn]] void ol_raise_ValueError(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_ValueError_varg(ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_TypeError(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_TypeError_varg(ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_TypeError_int_conversion(ol_obj_t arg);
[[noreturn]] void ol_raise_AttributeError(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_IndexError(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_IndexError_varg(ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_RuntimeError(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_RuntimeError_varg(ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_NotImplementedError(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_NotImplementedError_varg(ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_OverflowError_varg(ol_rom_error_text_t fmt, ...);
[[noreturn]] void ol_raise_ZeroDivisionError();
[[noreturn]] void ol_raise_StopIteration(ol_obj_t arg);
[[noreturn]] void ol_raise_OSError(int errno_);
[[noreturn]] void ol_raise_OSError_msg(ol_rom_error_text_t msg);
[[noreturn]] void ol_raise_OSError_errno_str(int errno_, ol_obj_t str);
[[noreturn]] void ol_raise_recursion_depth();
[[noreturn]] void ol_raise_MemoryError();

// ---------------------------------------------------------------------------
// The runtime operations the interpreter delegates to.

struct ol_obj_dict_t;

enum ol_handle_pending_behaviour_t {
    OL_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    OL_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};
void ol_handle_pending_internal(ol_handle_pending_behaviour_t behaviour);
void ol_sched_keyboard_interrupt();
void background_callback_run_all();
// Set by whoever queues background work, cleared by background_callback_run_all:
// the interpreter's polling points test it before calling in.
extern volatile bool background_callback_pending;

ol_obj_dict_t *ol_globals_get();
void ol_globals_set(ol_obj_dict_t *d);

ol_obj_t ol_load_name(qstr qst);
ol_obj_t ol_load_global(qstr qst);
void ol_store_name(qstr qst, ol_obj_t obj);
void ol_store_global(qstr qst, ol_obj_t obj);
void ol_delete_name(qstr qst);
void ol_delete_global(qstr qst);
ol_obj_t ol_load_build_class();

ol_obj_t ol_load_attr(ol_obj_t base, qstr attr);
void ol_load_method(ol_obj_t base, qstr attr, ol_obj_t *dest);
void ol_load_super_method(qstr attr, ol_obj_t *dest);
void ol_store_attr(ol_obj_t base, qstr attr, ol_obj_t value);

ol_obj_t ol_unary_op(ol_unary_op_t op, ol_obj_t arg);
ol_obj_t ol_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);

ol_obj_t ol_call_function_n_kw(ol_obj_t fun, size_t n_args, size_t n_kw, const ol_obj_t *args);
ol_obj_t ol_call_method_n_kw(size_t n_args, size_t n_kw, const ol_obj_t *args);
ol_obj_t ol_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ol_obj_t *args);

ol_obj_t ol_getiter(ol_obj_t o, ol_obj_iter_buf_t *iter_buf);
ol_obj_t ol_iternext_allow_raise(ol_obj_t o);

void ol_unpack_sequence(ol_obj_t seq, size_t num, ol_obj_t *items);
void ol_unpack_ex(ol_obj_t seq, size_t num, ol_obj_t *items);

ol_obj_t ol_import_name(qstr name, ol_obj_t fromlist, ol_obj_t level);
ol_obj_t ol_import_from(ol_obj_t module, qstr name);
void ol_import_all(ol_obj_t module);

// Containers the interpreter builds.
ol_obj_t ol_obj_new_dict(size_t n_args);
ol_obj_t ol_obj_dict_store(ol_obj_t self_in, ol_obj_t key, ol_obj_t value);
ol_obj_t ol_obj_new_set(size_t n_args, ol_obj_t *items);
void ol_obj_set_store(ol_obj_t self_in, ol_obj_t item);
ol_obj_t ol_obj_new_slice(ol_obj_t start, ol_obj_t stop, ol_obj_t step);
extern const ol_obj_type_t ol_type_slice;

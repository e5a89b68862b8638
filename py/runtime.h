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

// The operators of the language, for every operand type.
ol_obj_t ol_unary_op(ol_unary_op_t op, ol_obj_t arg);
ol_obj_t ol_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);

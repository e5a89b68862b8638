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
// Runtime operations: the generic Python semantics that the interpreter and
// native code apply to objects they know nothing about.

#include "py/code_state.h"

struct ol_obj_dict_t;
struct ol_map_t;

// Special-method names of the operators (one interned-string number per
// operator, 0 where there is none); the static interned strings all fit a byte.
extern const uint8_t ol_unary_op_method_name[OL_UNARY_OP_NUM_RUNTIME];
extern const uint8_t ol_binary_op_method_name[OL_BINARY_OP_IS_NOT + 1];

enum ol_handle_pending_behaviour_t : uint8_t {
    OL_HANDLE_PENDING_CALLBACKS_ONLY = 0,
    OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS = 1,
    OL_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS = 2,
};

// State of a run.
void ol_init();
void ol_deinit();
ol_obj_dict_t *ol_locals_get();
void ol_locals_set(ol_obj_dict_t *d);
ol_obj_dict_t *ol_globals_get();
void ol_globals_set(ol_obj_dict_t *d);

// Names.
ol_obj_t ol_load_name(qstr qst);
ol_obj_t ol_load_global(qstr qst);
void ol_store_name(qstr qst, ol_obj_t obj);
void ol_store_global(qstr qst, ol_obj_t obj);
void ol_delete_name(qstr qst);
void ol_delete_global(qstr qst);
ol_obj_t ol_load_build_class();

// Attributes. dest[0] is the attribute or method, dest[1] the self to bind (or
// null for a plain attribute).
void ol_load_method_maybe(ol_obj_t obj, qstr attr, ol_obj_t *dest);
void ol_load_method(ol_obj_t obj, qstr attr, ol_obj_t *dest);
void ol_load_method_protected(ol_obj_t obj, qstr attr, ol_obj_t *dest, bool catch_all_exc);
// Zero-argument super(): dest holds [super, class, self] on entry, [method,
// self] on return. Provided by the class machinery.
void ol_load_super_method(qstr attr, ol_obj_t *dest);
ol_obj_t ol_load_attr(ol_obj_t obj, qstr attr);
// A null value deletes the attribute.
void ol_store_attr(ol_obj_t obj, qstr attr, ol_obj_t value);
void ol_convert_member_lookup(ol_obj_t self, const ol_obj_type_t *type, ol_obj_t member, ol_obj_t *dest);

// Calls. args holds n_args positional values followed by n_kw (name, value)
// pairs.
ol_obj_t ol_call_function_n_kw(ol_obj_t fun, size_t n_args, size_t n_kw, const ol_obj_t *args);
ol_obj_t ol_call_function_0(ol_obj_t fun);
ol_obj_t ol_call_function_1(ol_obj_t fun, ol_obj_t arg);
ol_obj_t ol_call_function_2(ol_obj_t fun, ol_obj_t arg1, ol_obj_t arg2);
// args[0] = the function, args[1] = self or null, then the arguments.
ol_obj_t ol_call_method_n_kw(size_t n_args, size_t n_kw, const ol_obj_t *args);
// As ol_call_method_n_kw with n_args_n_kw = n_args | n_kw << 8, followed by a
// small int whose bit i marks positional value i as a * argument; a pair whose
// key is null is a ** argument.
ol_obj_t ol_call_method_n_kw_var(bool have_self, size_t n_args_n_kw, const ol_obj_t *args);
// Calls fun(arg); an exception is printed to the console instead of raised.
ol_obj_t ol_call_function_1_protected(ol_obj_t fun, ol_obj_t arg);

// Operators.
ol_obj_t ol_unary_op(ol_unary_op_t op, ol_obj_t arg);
ol_obj_t ol_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);

// Iteration. iter_buf may be null: an iterator that needs storage is then
// allocated on the heap.
ol_obj_t ol_getiter(ol_obj_t obj, ol_obj_iter_buf_t *iter_buf);
// The next value or OL_OBJ_STOP_ITERATION; a StopIteration raised by a Python
// __next__ is caught and its value kept in stop_iteration_arg.
ol_obj_t ol_iternext(ol_obj_t iter);
ol_obj_t ol_iternext_allow_raise(ol_obj_t iter);
// Exactly one of send_value and throw_value is given.
ol_vm_return_kind_t ol_resume(ol_obj_t self_in, ol_obj_t send_value, ol_obj_t throw_value, ol_obj_t *ret_val);

// Unpacking: items are written with the first element at the highest index,
// matching the value stack.
void ol_unpack_sequence(ol_obj_t seq, size_t num, ol_obj_t *items);
// num = n_left | n_right << 8.
void ol_unpack_ex(ol_obj_t seq, size_t num, ol_obj_t *items);

// Import entry points; provided with the import system.
ol_obj_t ol_import_name(qstr name, ol_obj_t fromlist, ol_obj_t level);
ol_obj_t ol_import_from(ol_obj_t module, qstr name);
void ol_import_all(ol_obj_t module);

// The constant globals dictionary of the builtins module.
extern const ol_obj_dict_t ol_module_builtins_globals;
// The line iterator of streams.
ol_obj_t ol_stream_unbuffered_iter(ol_obj_t self_in);

// Pending exceptions: set from interrupt context, raised at polling points.
void ol_sched_keyboard_interrupt();
void ol_handle_pending_internal(ol_handle_pending_behaviour_t behaviour);

// Background work queued from other contexts, run at the interpreter's polling
// points: background_callback_pending and background_callback_run_all are
// port obligations.
#include "py/port_obligations.h"

// Builders the interpreter calls for set displays and slices; provided by the
// container types.
ol_obj_t ol_obj_new_set(size_t n_args, ol_obj_t *items);
void ol_obj_set_store(ol_obj_t self_in, ol_obj_t item);
ol_obj_t ol_obj_new_slice(ol_obj_t start, ol_obj_t stop, ol_obj_t step);

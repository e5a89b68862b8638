// Generator and coroutine functions and the objects they create: the frame
// lives in the object on the heap, and each resumption runs the interpreter on
// it with a value sent or an exception thrown in. States: not started (sp
// below the first slot), suspended, running (pend_exc null), finished (ip
// null).
#include "py/objgenerator.h"

#include "py/bc.h"
#include "py/map.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

// ---------------------------------------------------------------------------
// Generator and coroutine functions: byte-code functions whose call creates
// the object without running anything.

static ol_obj_t gen_wrap_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_obj_fun_bc_t *fun = ol_obj_to_ptr<ol_obj_fun_bc_t>(self_in);
    // Decoding moves after_sig past the signature, and ol_setup_code_state_sig needs it at that
    // place; fun->bytecode itself still points at the start.
    const byte *after_sig = fun->bytecode;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&after_sig, &sig);
    const size_t n_state = sig.n_state;
    const size_t n_exc_stack = sig.n_exc_stack;
    // One call function serves both wrapper types, so the wrapper's own type decides whether a
    // generator or a coroutine comes out.
    const ol_obj_type_t *type =
        ol_obj_is_type(self_in, &ol_type_coro_wrap) ? &ol_type_coro_instance : &ol_type_gen_instance;
    // Object, value slots and exception stack share one block. With n_state 5 and n_exc_stack 2
    // the header is followed by room for 5 objects and 2 handler entries, so the frame outlives
    // this call as long as the object does.
    ol_obj_gen_instance_t *gen = static_cast<ol_obj_gen_instance_t *>(ol_obj_malloc_helper(
        sizeof(ol_obj_gen_instance_t) + n_state * sizeof(ol_obj_t) + n_exc_stack * sizeof(ol_exc_stack_t), type));
    // None means idle. A null here would read as running, and the first resumption would raise
    // ValueError.
    gen->pend_exc = ol_const_none;
    gen->code_state.fun_bc = fun;
    gen->code_state.ip = fun->bytecode;
    gen->code_state.n_state = static_cast<uint16_t>(n_state);
    ol_setup_code_state_sig(&gen->code_state, &sig, after_sig, n_args, n_kw, args);
    // Only the head pointer keeps the object alive: make sure it, and not
    // just the address of its code state, survives the set-up.
    __asm__ volatile("" : : "r"(gen) : "memory");
    return ol_obj_from_ptr(gen);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_gen_wrap, OL_QSTR_generator, OL_TYPE_FLAG_BINDS_SELF,
                         call, gen_wrap_call,
                         attr, ol_obj_fun_bc_attr);

// Differs from the generator wrapper in its name and its address; gen_wrap_call compares against
// that address to pick the instance type.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_coro_wrap, OL_QSTR_coroutine, OL_TYPE_FLAG_BINDS_SELF,
                         call, gen_wrap_call,
                         attr, ol_obj_fun_bc_attr);

// ---------------------------------------------------------------------------
// Resumption.

static bool gen_not_started(const ol_obj_gen_instance_t *gen) {
    // Compares addresses as integers, one slot up, so no pointer below the array has to be formed.
    // With 8-byte objects and state[0] at 0x100, an sp of 0xF8 gives 0xF8 + 8 = 0x100: not
    // started.
    return reinterpret_cast<uintptr_t>(gen->code_state.sp) + sizeof(ol_obj_t) ==
           reinterpret_cast<uintptr_t>(&gen->code_state.state[0]);
}

// Misuse (already running, or a value sent too early) is raised from here, while an exception
// leaving the body comes back as a return kind with the exception in *ret_val. Callers pass a null
// throw_value to send and a null send_value to throw.
ol_vm_return_kind_t ol_obj_gen_resume(ol_obj_t self_in, ol_obj_t send_value, ol_obj_t throw_value,
                                      ol_obj_t *ret_val) {
    // The interpreter is entered natively from here, so generators that resume one another nest on
    // the C stack.
    ol_cstack_check_here();
    ol_obj_gen_instance_t *self = ol_obj_to_ptr<ol_obj_gen_instance_t>(self_in);
    // Tested before pend_exc, so a finished generator answers None whatever is sent or thrown;
    // this is why close() can be repeated.
    if (self->code_state.ip == nullptr) {
        *ret_val = ol_const_none;
        return OL_VM_RETURN_NORMAL;
    }
    // Reached when the body, directly or through other code, resumes its own generator. Running
    // the same frame twice at once would corrupt its stack.
    if (self->pend_exc == OL_OBJ_NULL) {
        ol_raise_ValueError(OL_ERROR_TEXT("generator already executing"));
    }
    // An exception left by pend_throw replaces whatever the caller wanted to throw, and also takes
    // effect on a plain next().
    if (self->pend_exc != ol_const_none) {
        throw_value = self->pend_exc;
    }
    // A fresh frame has no yield waiting for a value, and its sp lies below state[0], so storing a
    // value there would write outside the slots. Once suspended, the sent value becomes the result
    // of the yield; a null send_value leaves the slot as it is.
    if (gen_not_started(self)) {
        if (throw_value == OL_OBJ_NULL && send_value != ol_const_none) {
            ol_raise_TypeError(OL_ERROR_TEXT("can't send non-None value to a just-started generator"));
        }
    } else if (send_value != OL_OBJ_NULL) {
        *self->code_state.sp = send_value;
    }

    // Marks the generator as running. This comes after the checks that raise, since an exception
    // from them would otherwise leave it marked for good.
    self->pend_exc = OL_OBJ_NULL;
    // The body must see the globals of the module that defined it, not those of whoever resumes
    // it, so they are swapped for the length of this run.
    ol_obj_dict_t *old_globals = OL_STATE_THREAD(dict_globals);
    self->code_state.old_globals = old_globals;
    OL_STATE_THREAD(dict_globals) = self->code_state.fun_bc->context->module.globals;
    // An exception in the body is reported as a kind, not raised through this function, so the two
    // restoring lines below run for that outcome too.
    ol_vm_return_kind_t kind = ol_execute_bytecode(&self->code_state, throw_value);
    OL_STATE_THREAD(dict_globals) = old_globals;
    // Back to idle. This also drops the exception that was pending, which has now been thrown in.
    self->pend_exc = ol_const_none;

    switch (kind) {
        case OL_VM_RETURN_NORMAL:
            // Marks the generator finished; later resumptions stop at the ip test above.
            self->code_state.ip = nullptr;
            *ret_val = *self->code_state.sp;
            break;
        // The yielded value sits on top of the stack. None takes its place, so the frame does not
        // keep the value alive and the yield has a defined result if an exception is thrown in
        // next.
        case OL_VM_RETURN_YIELD:
            *ret_val = *self->code_state.sp;
            *self->code_state.sp = ol_const_none;
            break;
        case OL_VM_RETURN_EXCEPTION:
        default:
            // The interpreter leaves the exception in state[0], not at sp, and the frame cannot be
            // resumed after it.
            self->code_state.ip = nullptr;
            *ret_val = self->code_state.state[0];
            // A StopIteration escaping the body, say from an inner next(), would look to the
            // caller like a normal end of iteration, so it is turned into a RuntimeError.
            // Subclasses are converted as well.
            if (ol_obj_is_subclass_fast(ol_obj_get_type(*ret_val), &ol_type_StopIteration)) {
                *ret_val = ol_obj_new_exception_msg(&ol_type_RuntimeError,
                                                    OL_ERROR_TEXT("generator raised StopIteration"));
            }
            // Gives an unexpected kind from the default branch the same meaning as an exception.
            kind = OL_VM_RETURN_EXCEPTION;
            break;
    }
    return kind;
}

// Raises an exception result and returns a yielded value. A normal return
// raises StopIteration with the returned value, or, for iteration, leaves it
// in stop_iteration_arg and returns OL_OBJ_STOP_ITERATION.
static ol_obj_t gen_resume_and_raise(ol_obj_t self_in, ol_obj_t send_value, ol_obj_t throw_value,
                                     bool raise_stop_iteration) {
    ol_obj_t ret;
    switch (ol_obj_gen_resume(self_in, send_value, throw_value, &ret)) {
        case OL_VM_RETURN_NORMAL:
            if (raise_stop_iteration) {
                // None becomes null, so a bare return raises StopIteration without an argument,
                // while `return 5` raises it with 5.
                ol_raise_StopIteration(ret == ol_const_none ? OL_OBJ_NULL : ret);
            }
            // The marker returned below cannot carry a value, so a generator that returns 7 leaves
            // 7 in the thread state beside it.
            OL_STATE_THREAD(stop_iteration_arg) = ret == ol_const_none ? OL_OBJ_NULL : ret;
            return OL_OBJ_STOP_ITERATION;
        case OL_VM_RETURN_YIELD: return ret;
        case OL_VM_RETURN_EXCEPTION:
        default: nlr_raise(ret);
    }
}

static ol_obj_t gen_instance_iternext(ol_obj_t self_in) {
    // Sending None is legal in both the fresh and the suspended state. Passing false ends a loop
    // without creating an exception object.
    return gen_resume_and_raise(self_in, ol_const_none, OL_OBJ_NULL, false);
}

// ---------------------------------------------------------------------------
// Methods.

static ol_obj_t gen_instance_send(ol_obj_t self_in, ol_obj_t send_value) {
    return gen_resume_and_raise(self_in, send_value, OL_OBJ_NULL, true);
}
OL_DEFINE_CONST_FUN_OBJ_2(gen_instance_send_obj, gen_instance_send);

// throw(exc), throw(type, value) or throw(type, value, tb).
static ol_obj_t gen_instance_throw(size_t n_args, const ol_obj_t *args) {
    // args[0] is the generator. throw(e) uses args[1]; throw(T, v) uses v; throw(T, None) falls
    // back to T. The traceback argument is accepted but not read.
    ol_obj_t exc = (n_args >= 3 && args[2] != ol_const_none) ? args[2] : args[1];
    return gen_resume_and_raise(args[0], OL_OBJ_NULL, exc, true);
}
// The limits 2 to 4 count the generator itself, so a caller passes one to three arguments.
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(gen_instance_throw_obj, 2, 4, gen_instance_throw);

// Throws GeneratorExit in and judges how the body reacts: leaving with that exception or returning
// counts as closed, a yield is an error, and other exceptions pass on to the caller. A value
// returned by the body is dropped.
static ol_obj_t gen_instance_close(ol_obj_t self_in) {
    ol_obj_t ret;
    ol_obj_t exit = ol_obj_new_exception(&ol_type_GeneratorExit);
    switch (ol_obj_gen_resume(self_in, OL_OBJ_NULL, exit, &ret)) {
        case OL_VM_RETURN_YIELD:
            ol_raise_RuntimeError(OL_ERROR_TEXT("generator ignored GeneratorExit"));
        case OL_VM_RETURN_EXCEPTION:
            if (ol_obj_is_subclass_fast(ol_obj_get_type(ret), &ol_type_GeneratorExit)) {
                return ol_const_none;
            }
            nlr_raise(ret);
        case OL_VM_RETURN_NORMAL:
        default: return ol_const_none;
    }
}
OL_DEFINE_CONST_FUN_OBJ_1(gen_instance_close_obj, gen_instance_close);

// Stores an exception for the next resumption and returns the one it replaces. On an idle
// generator pend_throw(e) returns None; a following pend_throw(None) returns e and cancels it.
static ol_obj_t gen_instance_pend_throw(ol_obj_t self_in, ol_obj_t exc_in) {
    ol_obj_gen_instance_t *self = ol_obj_to_ptr<ol_obj_gen_instance_t>(self_in);
    // While running, the null in pend_exc is the running mark; overwriting it would let the
    // generator be entered again.
    if (self->pend_exc == OL_OBJ_NULL) {
        ol_raise_ValueError(OL_ERROR_TEXT("generator already executing"));
    }
    ol_obj_t prev = self->pend_exc;
    self->pend_exc = exc_in;
    return prev;
}
OL_DEFINE_CONST_FUN_OBJ_2(gen_instance_pend_throw_obj, gen_instance_pend_throw);

// A coroutine steps through its own iternext, so it can serve as its own await iterator.
static ol_obj_t coro_instance_await(ol_obj_t self_in) { return self_in; }
OL_DEFINE_CONST_FUN_OBJ_1(coro_instance_await_obj, coro_instance_await);

static void gen_instance_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_gen_instance_t *self = ol_obj_to_ptr<const ol_obj_gen_instance_t>(self_in);
    const char *fmt = ol_obj_is_type(self_in, &ol_type_coro_instance) ? "<coroutine object '%q' at %p>"
                                                                       : "<generator object '%q' at %p>";
    ol_printf(print, fmt, ol_obj_fun_get_name(ol_obj_from_ptr(self->code_state.fun_bc)), ol_obj_to_ptr(self_in));
}

// A method meant for both kinds of object has to be entered here and in the coroutine table, which
// repeats these entries and adds __await__.
constexpr ol_rom_map_elem_t gen_instance_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_close), OL_ROM_PTR(&gen_instance_close_obj)},
    {OL_ROM_QSTR(OL_QSTR_send), OL_ROM_PTR(&gen_instance_send_obj)},
    {OL_ROM_QSTR(OL_QSTR_throw), OL_ROM_PTR(&gen_instance_throw_obj)},
    {OL_ROM_QSTR(OL_QSTR_pend_throw), OL_ROM_PTR(&gen_instance_pend_throw_obj)},
};
OL_DEFINE_CONST_DICT(gen_instance_locals_dict, gen_instance_locals_table);

constexpr ol_rom_map_elem_t coro_instance_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_close), OL_ROM_PTR(&gen_instance_close_obj)},
    {OL_ROM_QSTR(OL_QSTR_send), OL_ROM_PTR(&gen_instance_send_obj)},
    {OL_ROM_QSTR(OL_QSTR_throw), OL_ROM_PTR(&gen_instance_throw_obj)},
    {OL_ROM_QSTR(OL_QSTR_pend_throw), OL_ROM_PTR(&gen_instance_pend_throw_obj)},
    {OL_ROM_QSTR(OL_QSTR___await__), OL_ROM_PTR(&coro_instance_await_obj)},
};
OL_DEFINE_CONST_DICT(coro_instance_locals_dict, coro_instance_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_gen_instance, OL_QSTR_generator, OL_TYPE_FLAG_ITER_NEXT,
                         print, gen_instance_print,
                         iternext, gen_instance_iternext,
                         locals_dict, &gen_instance_locals_dict);

// Shares its print and iternext functions with generators; gen_instance_print compares against
// this type's address to choose its wording.
OL_DEFINE_CONST_OBJ_TYPE(ol_type_coro_instance, OL_QSTR_coroutine, OL_TYPE_FLAG_ITER_NEXT,
                         print, gen_instance_print,
                         iternext, gen_instance_iternext,
                         locals_dict, &coro_instance_locals_dict);

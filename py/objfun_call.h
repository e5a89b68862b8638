// The call of a byte-code function, inline for the interpreter's call
// instructions: the frame on the Python stack, its module's globals, the
// interpreter, the result or the exception raised again. The short path binds
// the common call in place; everything else goes to ol_fun_bc_call_general.
#pragma once

#include "py/code_state.h"
#include "py/nlr.h"
#include "py/objfun.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

// Every call the short path does not take: the signature decoded once for the
// frame's size and the binding.
ol_obj_t ol_fun_bc_call_general(ol_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ol_obj_t *args);

inline ol_code_state_t *ol_fun_bc_frame_alloc(ol_obj_fun_bc_t *fun, size_t n_state, size_t n_exc_stack) {
    ol_code_state_t *code_state =
        static_cast<ol_code_state_t *>(ol_pystack_alloc(ol_code_state_size(n_state, n_exc_stack)));
    code_state->fun_bc = fun;
    code_state->n_state = static_cast<uint16_t>(n_state);
    code_state->exc_sp_idx = 0;
    code_state->sp = &code_state->state[0] - 1;
    return code_state;
}

// Clears the locals and value stack above the n_args parameters and copies
// the arguments in: parameter i goes to state[n_state - 1 - i], so they land
// in reverse order at the top. Plain loops, since a call has few arguments.
inline void ol_fun_bc_place_args(ol_code_state_t *code_state, size_t n_args, const ol_obj_t *args) {
    const size_t n_state = code_state->n_state;
    ol_code_state_clear_words(code_state->state, n_state - n_args);
    ol_obj_t *slot = &code_state->state[n_state];
    for (const ol_obj_t *const end = args + n_args; args < end; args++) {
        *--slot = *args;
        __asm__("" : "+r"(slot));
    }
}

// Runs the bound frame with the function's module as globals, releases it,
// and returns its value or raises its exception.
inline ol_obj_t ol_fun_bc_run_frame(ol_obj_fun_bc_t *self, ol_code_state_t *code_state) {
    ol_obj_dict_t *old_globals = OL_STATE_THREAD(dict_globals);
    code_state->old_globals = old_globals;
    OL_STATE_THREAD(dict_globals) = self->context->module.globals;
    ol_vm_return_kind_t kind = ol_execute_bytecode(code_state, OL_OBJ_NULL);
    OL_STATE_THREAD(dict_globals) = old_globals;

    ol_obj_t result = kind == OL_VM_RETURN_NORMAL ? *code_state->sp : code_state->state[0];
    OL_ASSERT(reinterpret_cast<byte *>(code_state) >= OL_STATE_THREAD(pystack_start) &&
              reinterpret_cast<byte *>(code_state) < OL_STATE_THREAD(pystack_cur));
    ol_pystack_free(code_state);
    if (kind != OL_VM_RETURN_NORMAL) {
        OL_ASSERT(kind == OL_VM_RETURN_EXCEPTION);
        nlr_raise(result);
    }
    return result;
}

// The common call goes the short way: a one-byte signature (up to 16 slots,
// at most one handler, three parameters, no flags, keyword-only parameters or
// defaults) that takes exactly the positional values given, and a one-byte
// size field without cells.
inline ol_obj_t ol_fun_bc_call_inline(ol_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const byte *code = self->bytecode;
    const byte first = code[0];
    const byte size = code[1];
    // One test for all of it: any bit left over sends the call the long way.
    if ((((first | size) & 0x80) | (size & 1) | n_kw | (n_args ^ (first & 3u))) != 0) {
        return ol_fun_bc_call_general(self, n_args, n_kw, args);
    }
    ol_cstack_check_here();
    const size_t n_state = ((first >> 3) & 0xf) + 1;
    if (n_args > n_state) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("invalid bytecode"));
    }
    ol_code_state_t *code_state = ol_fun_bc_frame_alloc(self, n_state, (first >> 2) & 1);
    ol_code_state_clear_words(code_state->state, n_state - n_args);
    ol_obj_t *const top = &code_state->state[n_state];
    switch (n_args) {
        case 3: top[-3] = args[2]; [[fallthrough]];
        case 2: top[-2] = args[1]; [[fallthrough]];
        case 1: top[-1] = args[0]; [[fallthrough]];
        default: break;
    }
    code_state->ip = code + 2 + (size >> 1);
    return ol_fun_bc_run_frame(self, code_state);
}


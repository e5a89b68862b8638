// The frame of one byte-code activation: the code state with its locals, value
// stack and exception stack in one block, argument binding into it, and the
// interpreter that runs it. Local i lives at state[n_state - 1 - i]; the value
// stack grows upwards from state[0]; the exception stack follows state[].
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

struct ol_bc_signature_t;

// One active try/finally/with block. val_sp is the value-stack pointer when the
// block was entered, with bit 1 set for finally and with blocks.
struct ol_exc_stack_t {
    const byte *handler;
    ol_obj_t *val_sp;
    ol_obj_t prev_exc;  // the exception delivered to this handler, or null
};

constexpr uintptr_t OL_EXC_STACK_FINALLY_BIT = 2;

inline bool ol_exc_stack_is_finally(const ol_exc_stack_t *e) {
    return (reinterpret_cast<uintptr_t>(e->val_sp) & OL_EXC_STACK_FINALLY_BIT) != 0;
}
inline ol_obj_t *ol_exc_stack_sp(const ol_exc_stack_t *e) {
    return reinterpret_cast<ol_obj_t *>(reinterpret_cast<uintptr_t>(e->val_sp) & ~OL_EXC_STACK_FINALLY_BIT);
}

struct ol_code_state_t {
    ol_obj_fun_bc_t *fun_bc;
    const byte *ip;
    ol_obj_t *sp;
    uint16_t n_state;
    uint16_t exc_sp_idx;
    ol_obj_dict_t *old_globals;
    ol_obj_t state[];
};
static_assert(sizeof(ol_code_state_t) == 20 && sizeof(ol_exc_stack_t) == 12);

inline ol_exc_stack_t *ol_code_state_exc_stack(ol_code_state_t *cs) {
    return reinterpret_cast<ol_exc_stack_t *>(cs->state + cs->n_state);
}
// Bytes of a code state with n_state slots and n_exc exception-stack entries.
constexpr size_t ol_code_state_size(size_t n_state, size_t n_exc) {
    return sizeof(ol_code_state_t) + n_state * sizeof(ol_obj_t) + n_exc * sizeof(ol_exc_stack_t);
}

// Clears n state words in place. Frames are short: the stores cost less than a
// call of memset, which the compiler would otherwise make of a plain loop.
inline void ol_code_state_clear_words(ol_obj_t *p, size_t n) {
    for (ol_obj_t *const end = p + n; p < end; p++) {
        *p = OL_OBJ_NULL;
        __asm__("" : "+r"(p));
    }
}

enum ol_vm_return_kind_t {
    OL_VM_RETURN_NORMAL = 0,     // the return value is at *sp
    OL_VM_RETURN_YIELD = 1,      // the yielded value is at *sp; ip, sp, exc_sp_idx saved
    OL_VM_RETURN_EXCEPTION = 2,  // the exception is in state[0]
};

// Resumes a generator or any iterator with a value sent or an exception thrown
// in; a StopIteration becomes a normal return with its value.
ol_vm_return_kind_t ol_resume(ol_obj_t self_in, ol_obj_t send_value, ol_obj_t throw_value,
                              ol_obj_t *ret_val);

// Binds the arguments of a call to the frame. Called with fun_bc set, ip at the
// prelude and n_state filled in; leaves ip at the first instruction. args holds
// n_args positional values then n_kw (interned name, value) pairs.
void ol_setup_code_state(ol_code_state_t *code_state, size_t n_args, size_t n_kw, const ol_obj_t *args);
// The same with the signature already decoded by the caller: after_sig points
// at the size field that follows it in the prelude.
void ol_setup_code_state_sig(ol_code_state_t *code_state, const ol_bc_signature_t *sig, const byte *after_sig,
                             size_t n_args, size_t n_kw, const ol_obj_t *args);

// Turns the locals the prelude's cell list names into cells, keeping a value
// already bound (a parameter), and leaves ip at the first instruction, which
// follows the list.
void ol_code_state_make_cells(ol_code_state_t *code_state, const byte *cells, size_t n_cell);

// Runs the frame until it returns, yields or lets an exception escape.
// inject_exc is null, or an exception (or class) raised at the resumption point.
ol_vm_return_kind_t ol_execute_bytecode(ol_code_state_t *code_state, ol_obj_t inject_exc);

// The function name of a code array, through the module's string table.
qstr ol_code_state_block_name(const ol_obj_fun_bc_t *fun);

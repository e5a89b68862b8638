// The bytecode interpreter: one loop body that runs a frame, dispatched by a
// switch or (VELMORA_COMPUTED_GOTO) through a table of label addresses; the
// blocks of try/finally/with with their unwinding for return, break and
// continue; raising with __context__; yield and yield from; and the exception
// path that finds the handler of an exception arriving from anywhere below.
#include <cstring>

#include "py/attrquick.h"
#include "py/bc0.h"
#include "py/code_state.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objdict.h"
#include "py/objlist.h"
#include "py/objpolyiter.h"
#include "py/objrange.h"
#include "py/objset.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/bc.h"
#if VELMORA_COMPUTED_GOTO
#include "genhdr/vm_dispatch.generated.h"
#endif

void ol_obj_exception_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest);

namespace {

// Slice records built on the value stack for a subscription of a type that
// asks for it, so that slicing a bytearray or memoryview allocates nothing.
struct stack_slice_t {
    ol_obj_base_t base;
    ol_obj_t start, stop, step;
};

// True at polling points when something waits: the pending exception or
// queued background work. One load of each word when nothing is pending.
inline bool poll_needed() {
    return OL_STATE_THREAD(ol_pending_exception) != OL_OBJ_NULL || background_callback_pending;
}

__attribute__((noinline)) void poll_slow() {
    background_callback_run_all();
    if (OL_STATE_THREAD(ol_pending_exception) != OL_OBJ_NULL) {
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
    }
}

// A bytecode address that an unwind parked on the value stack as a word: not an
// object (any byte alignment), so it bypasses the object accessor's tag check.
inline const byte *code_address_of(ol_obj_t w) {
    return reinterpret_cast<const byte *>(static_cast<uintptr_t>(ol_obj_word(w)));
}

inline bool vm_is_true(ol_obj_t o) {
    if (o == ol_const_true) {
        return true;
    }
    if (o == ol_const_false || o == ol_const_none) {
        return false;
    }
    if (ol_obj_is_small_int(o)) {
        return ol_obj_small_int_value(o) != 0;
    }
    return ol_obj_is_true(o);
}

[[noreturn]] void raise_unbound_local() {
    ol_raise_msg(&ol_type_NameError, OL_ERROR_TEXT("local variable referenced before assignment"));
}

// The exception being handled by the frame: the newest entry that has one.
ol_obj_t active_exception(ol_exc_stack_t *exc_sp, ol_exc_stack_t *exc_stack) {
    for (; exc_sp >= exc_stack; exc_sp--) {
        if (exc_sp->prev_exc != OL_OBJ_NULL) {
            return exc_sp->prev_exc;
        }
    }
    return OL_OBJ_NULL;
}

void set_context(ol_obj_t exc, ol_obj_t active) {
    if (active != OL_OBJ_NULL && active != exc && ol_obj_is_exception_instance(exc)) {
        ol_obj_exception_get_native(exc)->context = active;
    }
}

// Adds the traceback entry of the instruction at ip in fun's code.
void add_traceback(ol_obj_t exc, const ol_obj_fun_bc_t *fun, const byte *ip) {
    if (!ol_obj_is_exception_instance(exc)) {
        return;
    }
    const byte *p = ol_bc_skip_signature(fun->bytecode);
    size_t n_info, n_cell;
    ol_bc_decode_size(&p, &n_info, &n_cell);
    const byte *code_info = p;
    const byte *bytecode = code_info + n_info + n_cell;
    ol_bc_signature_t sig;
    const byte *s = fun->bytecode;
    ol_bc_decode_signature(&s, &sig);
    const uint16_t *qstr_table = fun->context->constants.qstr_table;
    qstr block = qstr_table[ol_decode_uint(&p)];
    for (size_t i = 0; i < sig.n_pos_args + sig.n_kwonly_args && p < code_info + n_info; i++) {
        p = ol_decode_uint_skip(p);
    }
    size_t offset = ip >= bytecode ? static_cast<size_t>(ip - bytecode) : 0;
    size_t line = ol_bc_get_line(p, code_info + n_info, offset);
    ol_obj_exception_add_traceback(exc, qstr_table[0], line, block);
}

constexpr int OBJS_PER_ITER = 4;

// Cancels a finally or with clean-up that is already running, for a return,
// break or continue leaving it: everything the clean-up holds above its
// block's stack level goes (its None, exception or unwind pair, and whatever
// its own code has pushed since, such as loop iterators). Returns the new top:
// that level, which was inside the frame when the block was set up.
ol_obj_t *cancel_running_cleanup(const ol_exc_stack_t *entry, ol_obj_t *sp) {
    ol_obj_t *level = ol_exc_stack_sp(entry);
    return level < sp ? level : sp;
}

// The destination an END_FINALLY resumes comes off the value stack, where code
// from a file could have forged it: it must be the start of an instruction of
// the frame's own code. The code is walked from its first instruction; code
// held in a heap block is walked no further than the block, whose spare tail
// holds zero bytes (not an instruction) in loaded code.
__attribute__((noinline)) bool is_instruction_of(const ol_obj_fun_bc_t *fun, const byte *dest) {
    const byte *p = ol_bc_skip_signature(fun->bytecode);
    size_t n_info, n_cell;
    ol_bc_decode_size(&p, &n_info, &n_cell);
    p += n_info + n_cell;
    size_t block = gc_nbytes(fun->bytecode);
    const byte *limit = block != 0 ? fun->bytecode + block : dest + 1;
    if (dest < p || dest >= limit) {
        return false;
    }
    while (p < dest) {
        size_t n = ol_bc_opcode_size(p);
        p += n != 0 ? n : 1;
    }
    return p == dest;
}

// Exception-stack entries of a frame, from its prelude: read where a block is
// set up, not at every frame entry. The saved exc_sp_idx of a resumed frame
// needs no check against it: only a yield saves it, from an entry that a
// set-up has checked.
inline size_t exc_stack_capacity(const ol_obj_fun_bc_t *fun) { return ol_bc_signature_n_exc_stack(fun->bytecode); }

}  // namespace

// The dispatch words shared by both forms of the loop. VM_SWITCH starts the
// dispatch of the opcode byte at ip, VM_NEXT ends a handler. A handler starts
// with VM_CASE, which saves the instruction's address in the frame for its
// exception (the handler search, the traceback line, the end of a for loop)
// and steps over the opcode byte, or with VM_CASE_QUIET, which only steps: for
// handlers that can neither raise nor poll, and so need no saved address.
// VM_CASE_ALIAS labels a second opcode of the next handler.
#if VELMORA_COMPUTED_GOTO
#define VM_SWITCH(op) goto *vm_dispatch[op];
#define VM_LABEL_(name) vm_label_##name:
#define VM_RANGE_LABEL_(name, lo, hi) vm_label_##name:
#define VM_DEFAULT vm_label_unknown:
#define VM_NEXT             \
    do {                    \
        VM_CHECK_FRAME();   \
        goto *vm_dispatch[*ip]; \
    } while (0)
// A binary operation with a handler of its own is reached from the table.
#define VM_CASE_BINARY(op) \
    vm_label_BINARY_OP_##op : frame_ip = ip; \
    ++ip;
#else
#define VM_SWITCH(op) switch (op)
#define VM_LABEL_(name) case OL_BC_##name:
#define VM_RANGE_LABEL_(name, lo, hi) case (lo)...(hi):
#define VM_DEFAULT default:
#define VM_NEXT goto dispatch
// ... or from the generic binary handler, which has stepped already.
#define VM_CASE_BINARY(op) vm_label_BINARY_OP_##op:
#endif
#define VM_CASE(name)     \
    VM_LABEL_(name)       \
    frame_ip = ip;        \
    ++ip;
#define VM_CASE_QUIET(name) \
    VM_LABEL_(name)         \
    ++ip;
#define VM_CASE_ALIAS(name) VM_LABEL_(name)
#define VM_CASE_BINARY_ALIAS(op) vm_label_BINARY_OP_##op:
#define VM_CASE_RANGE(name, lo, hi) \
    VM_RANGE_LABEL_(name, lo, hi)   \
    frame_ip = ip;                  \
    ++ip;
#define VM_CASE_RANGE_QUIET(name, lo, hi) \
    VM_RANGE_LABEL_(name, lo, hi)         \
    ++ip;

// Binary operations on two small ints with a handler of their own, so that
// they skip the generic handler's switch (their folded bytes get their own
// entries in the dispatch table; the build reads this list).
#define VM_OWN_BINARY_OPS(X) \
    X(LESS) X(MORE) X(EQUAL) X(LESS_EQUAL) X(MORE_EQUAL) X(NOT_EQUAL) \
    X(ADD) X(INPLACE_ADD) X(SUBTRACT) X(INPLACE_SUBTRACT) X(MULTIPLY) X(INPLACE_MULTIPLY) \
    X(AND) X(INPLACE_AND) X(OR) X(INPLACE_OR) X(XOR) X(INPLACE_XOR) \
    X(MODULO) X(INPLACE_MODULO) X(FLOOR_DIVIDE) X(INPLACE_FLOOR_DIVIDE)

#define PUSH(v) (*++sp = (v))
#define POP() (*sp--)
#define TOP() (*sp)
#define SET_TOP(v) (*sp = (v))
#define LOCAL(n) (fastn[-static_cast<ptrdiff_t>(n)])
#define DECODE_UINT ol_uint_t unum = ol_decode_uint(&ip)
// Calls without keywords and with up to 127 positional values have a
// one-byte operand.
#define DECODE_CALL_OPERAND                              \
    ol_uint_t unum = *ip;                                \
    if (unum & 0x80) {                                   \
        unum = ol_decode_uint(&ip);                      \
    } else {                                             \
        ip++;                                            \
    }
#define DECODE_QSTR qstr qst = qstr_table[ol_decode_uint(&ip)]
#define DECODE_SLABEL ol_int_t slab = ol_decode_slabel(&ip)
#define DECODE_ULABEL ol_uint_t ulab = ol_decode_ulabel(&ip)
// Values on the stack above state[-1].
#define STACK_DEPTH() (static_cast<size_t>(sp - stack_base))
// The bounds of the frame. Code from a precompiled file runs only once the
// loader's check has followed every path through it (falls, jumps, handlers,
// the unwinding of break, continue and return through finally) and found that
// each instruction finds the values it takes, pushes no further than the
// frame's slots below its locals (counting the second word of a finally
// handler's marker, which an unwinding pushes), names only locals of the
// frame, and sets up handlers only where there is room for what their start
// pushes. The
// compiler's own code keeps the same bounds by construction. Frames start at
// their first instruction or resume where a yield saved ip and sp (a thrown-in
// exception goes to a handler, whose stack level the set-up saved), so every
// frame state the loop sees is one of the checked paths. Hence NEED_DEPTH,
// NEED_ROOM, CHECK_LOCAL and the frame check at each instruction can never
// fail in the shipped build, and are checked only with VELMORA_DEBUG_ASSERT,
// where a compiler fault still meets them. The checks of RUNTIME_NEED_* stay
// in every build: the scratch words of SETUP_WITH and WITH_CLEANUP, the
// second word of a marker and the destination END_FINALLY takes, the levels
// unwinding and the exception path reach: these lie outside what the loader
// follows, and they run rarely.
#define RUNTIME_NEED_DEPTH(n) \
    if (STACK_DEPTH() < static_cast<size_t>(n)) goto invalid_code
#define RUNTIME_NEED_ROOM(n) \
    if (static_cast<size_t>(stack_last - sp) < static_cast<size_t>(n)) goto invalid_code
#if VELMORA_DEBUG_ASSERT
#define NEED_DEPTH(n) RUNTIME_NEED_DEPTH(n)
#define NEED_ROOM(n) RUNTIME_NEED_ROOM(n)
#define CHECK_LOCAL(n) \
    if ((n) >= n_state) goto invalid_code
// One unsigned compare of byte distances catches both an overflow and an
// underflow of the value stack.
#define VM_CHECK_FRAME()                                                                                   \
    if (reinterpret_cast<uintptr_t>(sp) - reinterpret_cast<uintptr_t>(stack_base) > stack_bytes) { \
        goto invalid_code;                                                                             \
    }
#else
#define NEED_DEPTH(n) ((void)0)
#define NEED_ROOM(n) ((void)0)
#define CHECK_LOCAL(n) ((void)0)
#define VM_CHECK_FRAME() ((void)0)
#endif
#define POLL()           \
    if (poll_needed()) { \
        poll_slow();     \
    }

ol_vm_return_kind_t ol_execute_bytecode(ol_code_state_t *code_state, ol_obj_t inject_exc_in) {
#if VELMORA_COMPUTED_GOTO
    static const void *const vm_dispatch[256] = {VM_DISPATCH_LABELS};
#endif
    // Survive the second return of nlr_push: written after the push, so they
    // live in memory.
    volatile ol_obj_t inject_exc = inject_exc_in;
    ol_exc_stack_t *volatile exc_sp;

    ol_obj_fun_bc_t *const fun = code_state->fun_bc;
    const uint16_t *const qstr_table = fun->context->constants.qstr_table;
    ol_obj_t *const obj_table = fun->context->constants.obj_table;
    const size_t n_state = code_state->n_state;
    ol_obj_t *const fastn = &code_state->state[n_state - 1];
    ol_obj_t *const stack_last = fastn;
    ol_obj_t *const stack_base = code_state->state - 1;
    [[maybe_unused]] const uintptr_t stack_bytes = n_state * sizeof(ol_obj_t);
    ol_exc_stack_t *const exc_stack = ol_code_state_exc_stack(code_state);
    exc_sp = exc_stack + code_state->exc_sp_idx - 1;
    // The start of the instruction running, for its exception: kept in this
    // frame (a store needs no register for the code state) and handed to the
    // code state where the frame pauses.
    const byte *volatile frame_ip = code_state->ip;
    nlr_buf_t nlr;

run_frame:
    if (nlr_push(&nlr) == 0) {
        const byte *ip = code_state->ip;
        frame_ip = ip;
        ol_obj_t *sp = code_state->sp;
        // Scratch of the unwinding paths.
        ol_uint_t unwind_count = 0;
        const byte *unwind_dest = nullptr;

        if (inject_exc != OL_OBJ_NULL && *ip != OL_BC_YIELD_FROM) {
            ol_obj_t exc = inject_exc;
            inject_exc = OL_OBJ_NULL;
            nlr_raise(ol_make_raise_obj(exc));
        }

        for (;;) {
#if !VELMORA_COMPUTED_GOTO
        dispatch:
#endif
            VM_CHECK_FRAME();
            VM_SWITCH(*ip) {
                VM_CASE_QUIET(LOAD_CONST_FALSE) {
                    PUSH(ol_const_false);
                    VM_NEXT;
                }
                VM_CASE_QUIET(LOAD_CONST_NONE) {
                    PUSH(ol_const_none);
                    VM_NEXT;
                }
                VM_CASE_QUIET(LOAD_CONST_TRUE) {
                    PUSH(ol_const_true);
                    VM_NEXT;
                }
                VM_CASE_QUIET(LOAD_CONST_SMALL_INT) {
                    ol_int_t v = ol_decode_sint(&ip);
                    PUSH(ol_obj_new_small_int(v));
                    VM_NEXT;
                }
                VM_CASE_QUIET(LOAD_CONST_STRING) {
                    DECODE_QSTR;
                    PUSH(ol_obj_new_qstr(qst));
                    VM_NEXT;
                }
                VM_CASE_QUIET(LOAD_CONST_OBJ) {
                    DECODE_UINT;
                    PUSH(obj_table[unum]);
                    VM_NEXT;
                }
                VM_CASE_QUIET(LOAD_NULL) {
                    PUSH(OL_OBJ_NULL);
                    VM_NEXT;
                }
                VM_CASE(LOAD_FAST_N) {
                    DECODE_UINT;
                    CHECK_LOCAL(unum);
                    ol_obj_t v = LOCAL(unum);
                    if (v == OL_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    PUSH(v);
                    VM_NEXT;
                }
                VM_CASE_RANGE(LOAD_FAST_MULTI, OL_BC_LOAD_FAST_MULTI, OL_BC_LOAD_FAST_MULTI + 15) {
                    size_t n = ip[-1] - OL_BC_LOAD_FAST_MULTI;
                    CHECK_LOCAL(n);
                    ol_obj_t v = LOCAL(n);
                    if (v == OL_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    PUSH(v);
                    VM_NEXT;
                }
                VM_CASE(LOAD_DEREF) {
                    DECODE_UINT;
                    CHECK_LOCAL(unum);
                    ol_obj_t cell = LOCAL(unum);
                    if (!ol_obj_is_type(cell, &ol_type_cell)) {
                        goto invalid_code;
                    }
                    ol_obj_t v = ol_obj_to_ptr<ol_obj_cell_t>(cell)->obj;
                    if (v == OL_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    PUSH(v);
                    VM_NEXT;
                }
                VM_CASE_QUIET(STORE_FAST_N) {
                    DECODE_UINT;
                    CHECK_LOCAL(unum);
                    LOCAL(unum) = POP();
                    VM_NEXT;
                }
                VM_CASE_RANGE_QUIET(STORE_FAST_MULTI, OL_BC_STORE_FAST_MULTI, OL_BC_STORE_FAST_MULTI + 15) {
                    size_t n = ip[-1] - OL_BC_STORE_FAST_MULTI;
                    CHECK_LOCAL(n);
                    LOCAL(n) = POP();
                    VM_NEXT;
                }
                VM_CASE(STORE_DEREF) {
                    DECODE_UINT;
                    CHECK_LOCAL(unum);
                    ol_obj_t cell = LOCAL(unum);
                    if (!ol_obj_is_type(cell, &ol_type_cell)) {
                        goto invalid_code;
                    }
                    ol_obj_to_ptr<ol_obj_cell_t>(cell)->obj = POP();
                    VM_NEXT;
                }
                VM_CASE(DELETE_FAST) {
                    DECODE_UINT;
                    CHECK_LOCAL(unum);
                    if (LOCAL(unum) == OL_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    LOCAL(unum) = OL_OBJ_NULL;
                    VM_NEXT;
                }
                VM_CASE(DELETE_DEREF) {
                    DECODE_UINT;
                    CHECK_LOCAL(unum);
                    ol_obj_t cell = LOCAL(unum);
                    if (!ol_obj_is_type(cell, &ol_type_cell)) {
                        goto invalid_code;
                    }
                    ol_obj_cell_t *c = ol_obj_to_ptr<ol_obj_cell_t>(cell);
                    if (c->obj == OL_OBJ_NULL) {
                        raise_unbound_local();
                    }
                    c->obj = OL_OBJ_NULL;
                    VM_NEXT;
                }
                VM_CASE(LOAD_NAME) {
                    DECODE_QSTR;
                    PUSH(ol_load_name(qst));
                    VM_NEXT;
                }
                VM_CASE(LOAD_GLOBAL) {
                    DECODE_QSTR;
                    PUSH(ol_load_global(qst));
                    VM_NEXT;
                }
                VM_CASE(STORE_NAME) {
                    DECODE_QSTR;
                    ol_store_name(qst, POP());
                    VM_NEXT;
                }
                VM_CASE(STORE_GLOBAL) {
                    DECODE_QSTR;
                    ol_store_global(qst, POP());
                    VM_NEXT;
                }
                VM_CASE(DELETE_NAME) {
                    DECODE_QSTR;
                    ol_delete_name(qst);
                    VM_NEXT;
                }
                VM_CASE(DELETE_GLOBAL) {
                    DECODE_QSTR;
                    ol_delete_global(qst);
                    VM_NEXT;
                }
                VM_CASE(LOAD_BUILD_CLASS) {
                    PUSH(ol_load_build_class());
                    VM_NEXT;
                }
                VM_CASE(LOAD_ATTR) {
                    DECODE_QSTR;
                    NEED_DEPTH(1);
                    ol_obj_t value = ol_attr_quick_value(TOP(), qst);
                    SET_TOP(value != OL_OBJ_NULL ? value : ol_load_attr(TOP(), qst));
                    VM_NEXT;
                }
                VM_CASE(LOAD_METHOD) {
                    DECODE_QSTR;
                    NEED_DEPTH(1);
                    NEED_ROOM(1);
                    ol_obj_t obj = *sp;
                    if (!ol_attr_quick_load(obj, qst, sp)) {
                        ol_load_method(obj, qst, sp);
                    }
                    sp += 1;
                    VM_NEXT;
                }
                VM_CASE(LOAD_SUPER_METHOD) {
                    DECODE_QSTR;
                    NEED_DEPTH(3);
                    sp -= 1;
                    ol_load_super_method(qst, sp - 1);
                    VM_NEXT;
                }
                VM_CASE(STORE_ATTR) {
                    DECODE_QSTR;
                    NEED_DEPTH(2);
                    if (!ol_attr_quick_store(sp[0], qst, sp[-1])) {
                        ol_store_attr(sp[0], qst, sp[-1]);
                    }
                    sp -= 2;
                    VM_NEXT;
                }
                VM_CASE(LOAD_SUBSCR) {
                    NEED_DEPTH(2);
                    ol_obj_t index = POP();
                    ol_obj_t base = TOP();
                    // A list or tuple (not a subclass) and a small int in range:
                    // the item at once; anything else, such as a negative index
                    // or an error, through the type.
                    if (ol_obj_is_small_int(index)) {
                        size_t i = static_cast<size_t>(ol_obj_small_int_value(index));
                        if (ol_obj_is_type(base, &ol_type_list)) {
                            const ol_obj_list_t *l = ol_obj_to_ptr<const ol_obj_list_t>(base);
                            if (i < l->len) {
                                SET_TOP(l->items[i]);
                                VM_NEXT;
                            }
                        } else if (ol_obj_is_type(base, &ol_type_tuple)) {
                            const ol_obj_tuple_t *t = ol_obj_to_ptr<const ol_obj_tuple_t>(base);
                            if (i < t->len) {
                                SET_TOP(t->items[i]);
                                VM_NEXT;
                            }
                        }
                    }
                    SET_TOP(ol_obj_subscr(base, index, OL_OBJ_SENTINEL));
                    VM_NEXT;
                }
                VM_CASE(STORE_SUBSCR) {
                    NEED_DEPTH(3);
                    // A list (not a subclass) item by a small int in range; a
                    // null value (del) and everything else through the type.
                    if (ol_obj_is_small_int(sp[0]) && ol_obj_is_type(sp[-1], &ol_type_list) && sp[-2] != OL_OBJ_NULL) {
                        ol_obj_list_t *l = ol_obj_to_ptr<ol_obj_list_t>(sp[-1]);
                        size_t i = static_cast<size_t>(ol_obj_small_int_value(sp[0]));
                        if (i < l->len) {
                            l->items[i] = sp[-2];
                            sp -= 3;
                            VM_NEXT;
                        }
                    }
                    ol_obj_subscr(sp[-1], sp[0], sp[-2]);
                    sp -= 3;
                    VM_NEXT;
                }
                VM_CASE_QUIET(DUP_TOP) {
                    NEED_DEPTH(1);
                    sp[1] = sp[0];
                    sp += 1;
                    VM_NEXT;
                }
                VM_CASE_QUIET(DUP_TOP_TWO) {
                    NEED_DEPTH(2);
                    NEED_ROOM(2);
                    sp[1] = sp[-1];
                    sp[2] = sp[0];
                    sp += 2;
                    VM_NEXT;
                }
                VM_CASE_QUIET(POP_TOP) {
                    sp -= 1;
                    VM_NEXT;
                }
                VM_CASE_QUIET(ROT_TWO) {
                    NEED_DEPTH(2);
                    ol_obj_t t = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = t;
                    VM_NEXT;
                }
                VM_CASE_QUIET(ROT_THREE) {
                    NEED_DEPTH(3);
                    ol_obj_t t = sp[0];
                    sp[0] = sp[-1];
                    sp[-1] = sp[-2];
                    sp[-2] = t;
                    VM_NEXT;
                }
                // Loops and recursion poll: every loop ends in a backward jump
                // and every call returns through RETURN_VALUE, so forward jumps
                // need not.
                VM_CASE(JUMP) {
                    DECODE_SLABEL;
                    ip += slab;
                    if (slab < 0) {
                        POLL();
                    }
                    VM_NEXT;
                }
                VM_CASE(POP_JUMP_IF_TRUE) {
                    DECODE_SLABEL;
                    NEED_DEPTH(1);
                    ol_obj_t v = POP();
                    if (v == ol_const_true || (v != ol_const_false && vm_is_true(v))) {
                        ip += slab;
                        if (slab < 0) {
                            POLL();
                        }
                    }
                    VM_NEXT;
                }
                VM_CASE(POP_JUMP_IF_FALSE) {
                    DECODE_SLABEL;
                    NEED_DEPTH(1);
                    ol_obj_t v = POP();
                    if (v == ol_const_false || (v != ol_const_true && !vm_is_true(v))) {
                        ip += slab;
                        if (slab < 0) {
                            POLL();
                        }
                    }
                    VM_NEXT;
                }
                VM_CASE(JUMP_IF_TRUE_OR_POP) {
                    DECODE_ULABEL;
                    NEED_DEPTH(1);
                    if (vm_is_true(TOP())) {
                        ip += ulab;
                    } else {
                        sp -= 1;
                    }
                    VM_NEXT;
                }
                VM_CASE(JUMP_IF_FALSE_OR_POP) {
                    DECODE_ULABEL;
                    NEED_DEPTH(1);
                    if (!vm_is_true(TOP())) {
                        ip += ulab;
                    } else {
                        sp -= 1;
                    }
                    VM_NEXT;
                }
                VM_CASE_ALIAS(SETUP_EXCEPT)
                VM_CASE_QUIET(SETUP_FINALLY) {
                    bool is_finally = ip[-1] == OL_BC_SETUP_FINALLY;
                    DECODE_ULABEL;
                    if (exc_sp + 1 >= exc_stack + exc_stack_capacity(fun)) {
                        goto invalid_code;
                    }
                    ol_exc_stack_t *e = exc_sp + 1;
                    e->handler = ip + ulab;
                    e->val_sp = reinterpret_cast<ol_obj_t *>(reinterpret_cast<uintptr_t>(sp) |
                                                             (is_finally ? OL_EXC_STACK_FINALLY_BIT : 0));
                    e->prev_exc = OL_OBJ_NULL;
                    exc_sp = e;
                    VM_NEXT;
                }
                VM_CASE(SETUP_WITH) {
                    DECODE_ULABEL;
                    NEED_DEPTH(1);
                    RUNTIME_NEED_ROOM(3);
                    if (exc_sp + 1 >= exc_stack + exc_stack_capacity(fun)) {
                        goto invalid_code;
                    }
                    ol_obj_t manager = TOP();
                    ol_load_method(manager, OL_QSTR___exit__, sp);
                    ol_load_method(manager, OL_QSTR___enter__, sp + 2);
                    ol_obj_t result = ol_call_method_n_kw(0, 0, sp + 2);
                    sp += 1;
                    ol_exc_stack_t *e = exc_sp + 1;
                    e->handler = ip + ulab;
                    e->val_sp = reinterpret_cast<ol_obj_t *>(reinterpret_cast<uintptr_t>(sp) | OL_EXC_STACK_FINALLY_BIT);
                    e->prev_exc = OL_OBJ_NULL;
                    exc_sp = e;
                    PUSH(result);
                    VM_NEXT;
                }
                VM_CASE(WITH_CLEANUP) {
                    // Stack: exit, manager, X; X is None, an exception, or the
                    // marker of an unwind with its data below it.
                    RUNTIME_NEED_DEPTH(3);
                    RUNTIME_NEED_ROOM(2);
                    ol_obj_t x = TOP();
                    if (x == ol_const_none) {
                        sp[1] = ol_const_none;
                        sp[2] = ol_const_none;
                        ol_call_method_n_kw(3, 0, sp - 2);
                        sp -= 2;
                        SET_TOP(ol_const_none);
                    } else if (ol_obj_is_small_int(x)) {
                        RUNTIME_NEED_DEPTH(4);
                        ol_obj_t data = sp[-1];
                        sp[-1] = ol_const_none;
                        sp[0] = ol_const_none;
                        sp[1] = ol_const_none;
                        ol_call_method_n_kw(3, 0, sp - 3);
                        sp[-3] = data;
                        sp[-2] = x;
                        sp -= 2;
                    } else if (ol_obj_is_exception_instance(x)) {
                        sp[0] = ol_obj_from_ptr(ol_obj_get_type(x));
                        sp[1] = x;
                        sp[2] = ol_const_none;
                        ol_obj_t swallow = ol_call_method_n_kw(3, 0, sp - 2);
                        sp -= 2;
                        SET_TOP(vm_is_true(swallow) ? ol_const_none : x);
                    } else {
                        goto invalid_code;
                    }
                    VM_NEXT;
                }
                VM_CASE(END_FINALLY) {
                    NEED_DEPTH(1);
                    if (exc_sp < exc_stack) {
                        goto invalid_code;
                    }
                    exc_sp = exc_sp - 1;
                    ol_obj_t x = POP();
                    if (x == ol_const_none) {
                        VM_NEXT;
                    }
                    if (ol_obj_is_small_int(x)) {
                        ol_int_t n = ol_obj_small_int_value(x);
                        RUNTIME_NEED_DEPTH(1);
                        if (n < 0) {
                            goto unwind_return;
                        }
                        unwind_count = static_cast<ol_uint_t>(n);
                        unwind_dest = code_address_of(POP());
                        if (!is_instruction_of(fun, unwind_dest)) {
                            goto invalid_code;
                        }
                        goto unwind_jump;
                    }
                    if (!ol_obj_is_exception_instance(x)) {
                        goto invalid_code;
                    }
                    nlr_raise(x);
                }
                VM_CASE(UNWIND_JUMP) {
                    DECODE_SLABEL;
                    unwind_dest = ip + slab;
                    unwind_count = *ip;
                    ip += 1;
                    goto unwind_jump;
                }
                VM_CASE(POP_EXCEPT_JUMP) {
                    DECODE_ULABEL;
                    if (exc_sp < exc_stack) {
                        goto invalid_code;
                    }
                    exc_sp = exc_sp - 1;
                    ip += ulab;
                    VM_NEXT;
                }
                VM_CASE(GET_ITER) {
                    NEED_DEPTH(1);
                    SET_TOP(ol_getiter(TOP(), nullptr));
                    VM_NEXT;
                }
                VM_CASE(GET_ITER_STACK) {
                    NEED_DEPTH(1);
                    NEED_ROOM(OBJS_PER_ITER - 1);
                    ol_obj_t obj = TOP();
                    ol_obj_iter_buf_t *iter_buf = reinterpret_cast<ol_obj_iter_buf_t *>(sp);
                    sp += OBJS_PER_ITER - 1;
                    ol_obj_t iter = ol_getiter(obj, iter_buf);
                    if (iter != ol_obj_from_ptr(iter_buf)) {
                        sp[-3] = OL_OBJ_NULL;
                        sp[-2] = iter;
                    }
                    VM_NEXT;
                }
                VM_CASE(FOR_ITER) {
                    DECODE_ULABEL;
                    NEED_DEPTH(OBJS_PER_ITER);
                    NEED_ROOM(1);
                    code_state->sp = sp;
                    ol_obj_t value;
                    uintptr_t type_word = ol_obj_word(sp[-3]);
                    if (type_word == reinterpret_cast<uintptr_t>(&ol_type_range_it)) {
                        // A range iterated on the stack: the common small steps
                        // here, the others (a negative step, the end of the
                        // small ints, a step past 32 bits) by the type.
                        ol_obj_range_it_t *it = reinterpret_cast<ol_obj_range_it_t *>(&sp[-3]);
                        ol_int_t next;
                        if (it->step > 0 && it->cur < it->stop && ol_small_int_fits(it->cur) &&
                            !__builtin_add_overflow(it->cur, it->step, &next)) {
                            value = ol_obj_new_small_int(it->cur);
                            it->cur = next;
                        } else {
                            value = ol_iternext_allow_raise(ol_obj_from_ptr(it));
                        }
                    } else if (type_word == reinterpret_cast<uintptr_t>(&ol_type_polymorph_iter)) {
                        // A list, tuple, str or other native sequence iterated
                        // on the stack: its step function is in the buffer.
                        ol_stack_check();
                        OL_STATE_THREAD(stop_iteration_arg) = OL_OBJ_NULL;
                        ol_iternext_fun_t step = reinterpret_cast<ol_iternext_fun_t>(ol_obj_word(sp[-2]));
                        value = step(ol_obj_from_ptr(&sp[-3]));
                    } else {
                        ol_obj_t iter = sp[-3] == OL_OBJ_NULL ? sp[-2] : ol_obj_from_ptr(&sp[-3]);
                        value = ol_iternext_allow_raise(iter);
                    }
                    if (value == OL_OBJ_STOP_ITERATION) {
                        sp -= OBJS_PER_ITER;
                        ip += ulab;
                    } else {
                        PUSH(value);
                    }
                    VM_NEXT;
                }
                // The builders pop their n items and leave sp on the slot that
                // receives the new container (one more slot when n is 0).
#define TAKE_BUILDER_ITEMS()  \
    DECODE_UINT;              \
    if (unum == 0) {          \
        NEED_ROOM(1);         \
    }                         \
    NEED_DEPTH(unum);         \
    sp = sp - unum + 1
                VM_CASE(BUILD_TUPLE) {
                    TAKE_BUILDER_ITEMS();
                    SET_TOP(ol_obj_new_tuple(unum, sp));
                    VM_NEXT;
                }
                VM_CASE(BUILD_LIST) {
                    TAKE_BUILDER_ITEMS();
                    SET_TOP(ol_obj_new_list(unum, sp));
                    VM_NEXT;
                }
                VM_CASE(BUILD_SET) {
                    TAKE_BUILDER_ITEMS();
                    SET_TOP(ol_obj_new_set(unum, sp));
                    VM_NEXT;
                }
                VM_CASE(BUILD_MAP) {
                    DECODE_UINT;
                    PUSH(ol_obj_new_dict(unum));
                    VM_NEXT;
                }
                VM_CASE(STORE_MAP) {
                    NEED_DEPTH(3);
                    sp -= 2;
                    // OrderedDict({...}) stores its entries straight into
                    // whatever the name OrderedDict made: anything but a dict
                    // takes them as item assignments.
                    if (ol_obj_is_dict_or_ordereddict(sp[0])) {
                        ol_obj_dict_store(sp[0], sp[2], sp[1]);
                    } else {
                        ol_obj_subscr(sp[0], sp[2], sp[1]);
                    }
                    VM_NEXT;
                }
                VM_CASE(STORE_COMP) {
                    DECODE_UINT;
                    size_t depth = unum >> 2;
                    NEED_DEPTH(depth + 1);
                    ol_obj_t coll = sp[-static_cast<ptrdiff_t>(depth)];
                    // The collection a comprehension builds: code from a file
                    // may point anywhere.
                    static constexpr const ol_obj_type_t *comp_types[4] = {&ol_type_list, &ol_type_dict,
                                                                           &ol_type_set, nullptr};
                    if (!ol_obj_is_type(coll, comp_types[unum & 3]) &&
                        !((unum & 3) == 1 && ol_obj_is_dict_or_ordereddict(coll))) {
                        goto invalid_code;
                    }
                    switch (unum & 3) {
                        case 0:
                            ol_obj_list_append(coll, sp[0]);
                            sp -= 1;
                            break;
                        case 1:
                            NEED_DEPTH(2);
                            ol_obj_dict_store(coll, sp[0], sp[-1]);
                            sp -= 2;
                            break;
                        case 2:
                            ol_obj_set_store(coll, sp[0]);
                            sp -= 1;
                            break;
                        default:
                            goto invalid_code;
                    }
                    VM_NEXT;
                }
                VM_CASE(BUILD_SLICE) {
                    DECODE_UINT;
                    if (unum != 2 && unum != 3) {
                        goto invalid_code;
                    }
                    NEED_DEPTH(unum);
                    ol_obj_t step = unum == 3 ? POP() : ol_const_none;
                    ol_obj_t stop = POP();
                    ol_obj_t start = TOP();
                    byte next = *ip;
                    if ((next == OL_BC_LOAD_SUBSCR || next == OL_BC_STORE_SUBSCR) && STACK_DEPTH() >= 2) {
                        ol_obj_t base = sp[-1];
                        if (ol_obj_get_type(base)->flags & OL_TYPE_FLAG_STACK_SLICE) {
                            stack_slice_t slice = {{&ol_type_slice}, start, stop, step};
                            ol_obj_t slice_obj = ol_obj_from_ptr(&slice);
                            ip += 1;
                            if (next == OL_BC_LOAD_SUBSCR) {
                                sp -= 1;
                                SET_TOP(ol_obj_subscr(base, slice_obj, OL_OBJ_SENTINEL));
                            } else {
                                RUNTIME_NEED_DEPTH(3);
                                ol_obj_subscr(base, slice_obj, sp[-2]);
                                sp -= 3;
                            }
                            VM_NEXT;
                        }
                    }
                    SET_TOP(ol_obj_new_slice(start, stop, step));
                    VM_NEXT;
                }
                VM_CASE(UNPACK_SEQUENCE) {
                    DECODE_UINT;
                    NEED_DEPTH(1);
                    if (unum > 0) {
                        NEED_ROOM(unum - 1);
                    }
                    ol_unpack_sequence(sp[0], unum, sp);
                    sp = sp + unum - 1;
                    VM_NEXT;
                }
                VM_CASE(UNPACK_EX) {
                    DECODE_UINT;
                    NEED_DEPTH(1);
                    size_t n = (unum & 0xff) + ((unum >> 8) & 0xff);
                    NEED_ROOM(n);
                    ol_unpack_ex(sp[0], unum, sp);
                    sp += n;
                    VM_NEXT;
                }
                VM_CASE(MAKE_FUNCTION) {
                    DECODE_UINT;
                    PUSH(ol_make_function_from_proto_fun(fun->child_table[unum], fun->context, nullptr));
                    VM_NEXT;
                }
                VM_CASE(MAKE_FUNCTION_DEFARGS) {
                    DECODE_UINT;
                    NEED_DEPTH(2);
                    sp -= 1;
                    SET_TOP(ol_make_function_from_proto_fun(fun->child_table[unum], fun->context, sp));
                    VM_NEXT;
                }
                VM_CASE(MAKE_CLOSURE) {
                    DECODE_UINT;
                    size_t n_closed = *ip++;
                    if (n_closed == 0) {
                        NEED_ROOM(1);
                    }
                    NEED_DEPTH(n_closed);
                    sp = sp - n_closed + 1;
                    SET_TOP(ol_make_closure_from_proto_fun(fun->child_table[unum], fun->context, n_closed, sp));
                    VM_NEXT;
                }
                VM_CASE(MAKE_CLOSURE_DEFARGS) {
                    DECODE_UINT;
                    size_t n_closed = *ip++;
                    NEED_DEPTH(n_closed + 2);
                    sp = sp - n_closed - 1;
                    SET_TOP(ol_make_closure_from_proto_fun(fun->child_table[unum], fun->context,
                                                           0x100 | n_closed, sp));
                    VM_NEXT;
                }
                VM_CASE(CALL_FUNCTION) {
                    DECODE_CALL_OPERAND;
                    size_t n_pos = unum & 0xff, n_kw = (unum >> 8) & 0xff;
                    NEED_DEPTH(1 + n_pos + 2 * n_kw);
                    sp -= n_pos + 2 * n_kw;
                    SET_TOP(ol_call_function_n_kw(*sp, n_pos, n_kw, sp + 1));
                    VM_NEXT;
                }
                VM_CASE(CALL_FUNCTION_VAR_KW) {
                    DECODE_UINT;
                    size_t n = (unum & 0xff) + 2 * ((unum >> 8) & 0xff) + 1;
                    NEED_DEPTH(1 + n);
                    sp -= n;
                    SET_TOP(ol_call_method_n_kw_var(false, unum, sp));
                    VM_NEXT;
                }
                VM_CASE(CALL_METHOD) {
                    DECODE_CALL_OPERAND;
                    size_t n_pos = unum & 0xff, n_kw = (unum >> 8) & 0xff;
                    NEED_DEPTH(2 + n_pos + 2 * n_kw);
                    sp -= n_pos + 2 * n_kw + 1;
                    // Through the call functions, not inline: with a frame
                    // fewer below this one, stale words in the reused machine
                    // stack keep dead objects alive in the collector's
                    // conservative scan (a program then runs out of memory
                    // where it did not). They go straight to byte-code
                    // functions.
                    SET_TOP(ol_call_method_n_kw(n_pos, n_kw, sp));
                    POLL();
                    VM_NEXT;
                }
                VM_CASE(CALL_METHOD_VAR_KW) {
                    DECODE_UINT;
                    size_t n = (unum & 0xff) + 2 * ((unum >> 8) & 0xff) + 2;
                    NEED_DEPTH(1 + n);
                    sp -= n;
                    SET_TOP(ol_call_method_n_kw_var(true, unum, sp));
                    VM_NEXT;
                }
                VM_CASE(RETURN_VALUE) {
                    NEED_DEPTH(1);
                    goto unwind_return;
                }
                VM_CASE(RAISE_LAST) {
                    ol_obj_t active = active_exception(exc_sp, exc_stack);
                    if (active == OL_OBJ_NULL) {
                        ol_raise_RuntimeError(OL_ERROR_TEXT("no active exception to reraise"));
                    }
                    nlr_raise(active);
                }
                VM_CASE(RAISE_OBJ) {
                    NEED_DEPTH(1);
                    ol_obj_t exc = ol_make_raise_obj(TOP());
                    set_context(exc, active_exception(exc_sp, exc_stack));
                    nlr_raise(exc);
                }
                VM_CASE(RAISE_FROM) {
                    NEED_DEPTH(2);
                    ol_obj_t exc = ol_make_raise_obj(sp[-1]);
                    sp[-1] = exc;
                    set_context(exc, active_exception(exc_sp, exc_stack));
                    ol_obj_t dest[2] = {OL_OBJ_SENTINEL, sp[0]};
                    ol_obj_exception_attr(exc, OL_QSTR___cause__, dest);
                    nlr_raise(exc);
                }
                VM_CASE(YIELD_VALUE) {
                    NEED_DEPTH(1);
                    goto do_yield;
                }
                VM_CASE(YIELD_FROM) {
                    NEED_DEPTH(2);
                    ol_obj_t thrown = inject_exc;
                    inject_exc = OL_OBJ_NULL;
                    ol_obj_t send = POP();
                    code_state->sp = sp;
                    ol_obj_t ret;
                    // An exception thrown in replaces the value to send.
                    ol_vm_return_kind_t kind =
                        ol_resume(TOP(), thrown != OL_OBJ_NULL ? OL_OBJ_NULL : send, thrown, &ret);
                    if (kind == OL_VM_RETURN_YIELD) {
                        ip -= 1;
                        PUSH(ret);
                        goto do_yield;
                    }
                    if (kind == OL_VM_RETURN_NORMAL) {
                        SET_TOP(ret);
                        if (thrown != OL_OBJ_NULL && ol_obj_exception_match(thrown, &ol_type_GeneratorExit)) {
                            nlr_raise(ol_make_raise_obj(thrown));
                        }
                        VM_NEXT;
                    }
                    nlr_raise(ret);
                }
                VM_CASE(IMPORT_NAME) {
                    DECODE_QSTR;
                    NEED_DEPTH(2);
                    ol_obj_t fromlist = POP();
                    SET_TOP(ol_import_name(qst, fromlist, TOP()));
                    VM_NEXT;
                }
                VM_CASE(IMPORT_FROM) {
                    DECODE_QSTR;
                    NEED_DEPTH(1);
                    ol_obj_t v = ol_import_from(TOP(), qst);
                    PUSH(v);
                    VM_NEXT;
                }
                VM_CASE(IMPORT_STAR) {
                    NEED_DEPTH(1);
                    ol_import_all(POP());
                    VM_NEXT;
                }
                VM_CASE_RANGE_QUIET(SMALL_INT_MULTI, OL_BC_LOAD_CONST_SMALL_INT_MULTI,
                              OL_BC_LOAD_CONST_SMALL_INT_MULTI + 63) {
                    PUSH(ol_obj_new_small_int(static_cast<ol_int_t>(ip[-1]) - 0x80));
                    VM_NEXT;
                }
                VM_CASE_RANGE(UNARY_OP_MULTI, OL_BC_UNARY_OP_MULTI, OL_BC_UNARY_OP_MULTI + 3) {
                    NEED_DEPTH(1);
                    ol_unary_op_t op = static_cast<ol_unary_op_t>(ip[-1] - OL_BC_UNARY_OP_MULTI);
                    ol_obj_t arg = TOP();
                    if (op == OL_UNARY_OP_NOT && ol_obj_is_bool(arg)) {
                        SET_TOP(ol_obj_new_bool(arg == ol_const_false));
                    } else {
                        SET_TOP(ol_unary_op(op, arg));
                    }
                    VM_NEXT;
                }
                // Small ints are 2v+1 in a word: sums and differences of two
                // of them are one add or subtract of the words, the overflow
                // flag telling when the result leaves the small range, and
                // the words compare as their values do.
#define VM_SMALL_INT_COMPARE(opname, oper)                                                 \
    VM_CASE_BINARY(opname) {                                                               \
        NEED_DEPTH(2);                                                                     \
        ol_obj_t rhs = sp[0], lhs = sp[-1];                                                \
        if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs)) {                        \
            sp -= 1;                                                                       \
            SET_TOP(ol_obj_new_bool(static_cast<int32_t>(ol_obj_word(lhs))                 \
                                        oper static_cast<int32_t>(ol_obj_word(rhs))));     \
            VM_NEXT;                                                                       \
        }                                                                                  \
        goto binary_op_generic;                                                            \
    }
                VM_SMALL_INT_COMPARE(LESS, <)
                VM_SMALL_INT_COMPARE(MORE, >)
                VM_SMALL_INT_COMPARE(EQUAL, ==)
                VM_SMALL_INT_COMPARE(LESS_EQUAL, <=)
                VM_SMALL_INT_COMPARE(MORE_EQUAL, >=)
                VM_SMALL_INT_COMPARE(NOT_EQUAL, !=)
#undef VM_SMALL_INT_COMPARE
                VM_CASE_BINARY_ALIAS(ADD)
                VM_CASE_BINARY(INPLACE_ADD) {
                    NEED_DEPTH(2);
                    ol_obj_t rhs = sp[0], lhs = sp[-1];
                    int32_t r;
                    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs) &&
                        !__builtin_add_overflow(static_cast<int32_t>(ol_obj_word(lhs) - 1),
                                                static_cast<int32_t>(ol_obj_word(rhs)), &r)) {
                        sp -= 1;
                        SET_TOP(ol_obj_from_word(static_cast<uint32_t>(r)));
                        VM_NEXT;
                    }
                    goto binary_op_generic;
                }
                VM_CASE_BINARY_ALIAS(SUBTRACT)
                VM_CASE_BINARY(INPLACE_SUBTRACT) {
                    NEED_DEPTH(2);
                    ol_obj_t rhs = sp[0], lhs = sp[-1];
                    int32_t r;
                    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs) &&
                        !__builtin_sub_overflow(static_cast<int32_t>(ol_obj_word(lhs)),
                                                static_cast<int32_t>(ol_obj_word(rhs) - 1), &r)) {
                        sp -= 1;
                        SET_TOP(ol_obj_from_word(static_cast<uint32_t>(r)));
                        VM_NEXT;
                    }
                    goto binary_op_generic;
                }
                VM_CASE_BINARY_ALIAS(MULTIPLY)
                VM_CASE_BINARY(INPLACE_MULTIPLY) {
                    NEED_DEPTH(2);
                    ol_obj_t rhs = sp[0], lhs = sp[-1];
                    int32_t r;
                    // a * 2b is 2ab, in 32 bits exactly when ab is a small int.
                    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs) &&
                        !__builtin_mul_overflow(ol_obj_small_int_value(lhs),
                                                static_cast<int32_t>(ol_obj_word(rhs) - 1), &r)) {
                        sp -= 1;
                        SET_TOP(ol_obj_from_word(static_cast<uint32_t>(r) | 1));
                        VM_NEXT;
                    }
                    goto binary_op_generic;
                }
#define VM_SMALL_INT_BITWISE(opname, inplace, oper)                                              \
    VM_CASE_BINARY_ALIAS(opname)                                                                 \
    VM_CASE_BINARY(inplace) {                                                                    \
        NEED_DEPTH(2);                                                                           \
        ol_obj_t rhs = sp[0], lhs = sp[-1];                                                      \
        if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs)) {                              \
            sp -= 1;                                                                             \
            SET_TOP(ol_obj_from_word((ol_obj_word(lhs) oper ol_obj_word(rhs)) | 1));             \
            VM_NEXT;                                                                             \
        }                                                                                        \
        goto binary_op_generic;                                                                  \
    }
                VM_SMALL_INT_BITWISE(AND, INPLACE_AND, &)
                VM_SMALL_INT_BITWISE(OR, INPLACE_OR, |)
                VM_SMALL_INT_BITWISE(XOR, INPLACE_XOR, ^)
#undef VM_SMALL_INT_BITWISE
                VM_CASE_BINARY_ALIAS(MODULO)
                VM_CASE_BINARY(INPLACE_MODULO) {
                    NEED_DEPTH(2);
                    ol_obj_t rhs = sp[0], lhs = sp[-1];
                    // A zero divisor raises in the runtime.
                    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs) && rhs != ol_obj_new_small_int(0)) {
                        sp -= 1;
                        SET_TOP(ol_obj_new_small_int(
                            ol_small_int_modulo(ol_obj_small_int_value(lhs), ol_obj_small_int_value(rhs))));
                        VM_NEXT;
                    }
                    goto binary_op_generic;
                }
                VM_CASE_BINARY_ALIAS(FLOOR_DIVIDE)
                VM_CASE_BINARY(INPLACE_FLOOR_DIVIDE) {
                    NEED_DEPTH(2);
                    ol_obj_t rhs = sp[0], lhs = sp[-1];
                    // Zero raises and -2**30 // -1 promotes: both in the runtime.
                    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs) && rhs != ol_obj_new_small_int(0)) {
                        ol_int_t q = ol_small_int_floor_divide(ol_obj_small_int_value(lhs), ol_obj_small_int_value(rhs));
                        if (ol_small_int_fits(q)) {
                            sp -= 1;
                            SET_TOP(ol_obj_new_small_int(q));
                            VM_NEXT;
                        }
                    }
                    goto binary_op_generic;
                }
                VM_CASE_RANGE(BINARY_OP_MULTI, OL_BC_BINARY_OP_MULTI, OL_BC_BINARY_OP_MULTI + 34) {
#if !VELMORA_COMPUTED_GOTO
#define VM_GOTO_OWN_BINARY_(op) \
    case OL_BINARY_OP_##op:     \
        goto vm_label_BINARY_OP_##op;
                    switch (ip[-1] - OL_BC_BINARY_OP_MULTI) {
                        VM_OWN_BINARY_OPS(VM_GOTO_OWN_BINARY_)
                        default:
                            break;
                    }
#undef VM_GOTO_OWN_BINARY_
#endif
                binary_op_generic:
                    NEED_DEPTH(2);
                    ol_binary_op_t op = static_cast<ol_binary_op_t>(ip[-1] - OL_BC_BINARY_OP_MULTI);
                    ol_obj_t rhs = POP();
                    ol_obj_t lhs = TOP();
                    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs)) {
                        // 31-bit operands: sums and differences fit 32 bits.
                        ol_int_t a = ol_obj_small_int_value(lhs), b = ol_obj_small_int_value(rhs);
                        switch (op) {
                            case OL_BINARY_OP_ADD:
                            case OL_BINARY_OP_INPLACE_ADD:
                                if (ol_small_int_fits(a + b)) {
                                    SET_TOP(ol_obj_new_small_int(a + b));
                                    VM_NEXT;
                                }
                                break;
                            case OL_BINARY_OP_SUBTRACT:
                            case OL_BINARY_OP_INPLACE_SUBTRACT:
                                if (ol_small_int_fits(a - b)) {
                                    SET_TOP(ol_obj_new_small_int(a - b));
                                    VM_NEXT;
                                }
                                break;
                            case OL_BINARY_OP_AND:
                            case OL_BINARY_OP_INPLACE_AND: SET_TOP(ol_obj_new_small_int(a & b)); VM_NEXT;
                            case OL_BINARY_OP_OR:
                            case OL_BINARY_OP_INPLACE_OR: SET_TOP(ol_obj_new_small_int(a | b)); VM_NEXT;
                            case OL_BINARY_OP_XOR:
                            case OL_BINARY_OP_INPLACE_XOR: SET_TOP(ol_obj_new_small_int(a ^ b)); VM_NEXT;
                            case OL_BINARY_OP_MULTIPLY:
                            case OL_BINARY_OP_INPLACE_MULTIPLY: {
                                int64_t r = static_cast<int64_t>(a) * b;
                                if (ol_small_int_fits(r)) {
                                    SET_TOP(ol_obj_new_small_int(static_cast<ol_int_t>(r)));
                                    VM_NEXT;
                                }
                                break;
                            }
                            case OL_BINARY_OP_FLOOR_DIVIDE:
                            case OL_BINARY_OP_INPLACE_FLOOR_DIVIDE:
                                // Zero raises and -2**30 // -1 promotes: both in the runtime.
                                if (b != 0) {
                                    ol_int_t q = ol_small_int_floor_divide(a, b);
                                    if (ol_small_int_fits(q)) {
                                        SET_TOP(ol_obj_new_small_int(q));
                                        VM_NEXT;
                                    }
                                }
                                break;
                            case OL_BINARY_OP_MODULO:
                            case OL_BINARY_OP_INPLACE_MODULO:
                                if (b != 0) {
                                    SET_TOP(ol_obj_new_small_int(ol_small_int_modulo(a, b)));
                                    VM_NEXT;
                                }
                                break;
                            case OL_BINARY_OP_LESS: SET_TOP(ol_obj_new_bool(a < b)); VM_NEXT;
                            case OL_BINARY_OP_MORE: SET_TOP(ol_obj_new_bool(a > b)); VM_NEXT;
                            case OL_BINARY_OP_EQUAL: SET_TOP(ol_obj_new_bool(a == b)); VM_NEXT;
                            case OL_BINARY_OP_LESS_EQUAL: SET_TOP(ol_obj_new_bool(a <= b)); VM_NEXT;
                            case OL_BINARY_OP_MORE_EQUAL: SET_TOP(ol_obj_new_bool(a >= b)); VM_NEXT;
                            case OL_BINARY_OP_NOT_EQUAL: SET_TOP(ol_obj_new_bool(a != b)); VM_NEXT;
                            default:
                                break;
                        }
                    }
                    SET_TOP(ol_binary_op(op, lhs, rhs));
                    VM_NEXT;
                }
                VM_DEFAULT {
                    // Not an instruction: the frame leaves at once, past its
                    // own handlers, without a traceback entry.
                    nlr_pop();
                    code_state->state[0] =
                        ol_obj_new_exception_msg(&ol_type_NotImplementedError, OL_ERROR_TEXT("opcode"));
                    return OL_VM_RETURN_EXCEPTION;
                }
            }
            // Every handler ends in VM_NEXT or a raise; the blocks below are
            // entered only by goto.
            VM_NEXT;

        unwind_jump: {
            // The destination travels on the stack, under the count of
            // entries still to unwind, only while finally code runs.
            while ((unwind_count & 0x7f) > 0) {
                unwind_count -= 1;
                if (exc_sp < exc_stack) {
                    goto invalid_code;
                }
                if (ol_exc_stack_is_finally(exc_sp)) {
                    if (exc_sp->handler >= ip) {
                        RUNTIME_NEED_ROOM(2);
                        PUSH(ol_obj_from_ptr(unwind_dest));
                        PUSH(ol_obj_new_small_int(static_cast<ol_int_t>(unwind_count)));
                        ip = exc_sp->handler;
                        VM_NEXT;
                    }
                    sp = cancel_running_cleanup(exc_sp, sp);
                }
                exc_sp = exc_sp - 1;
            }
            ip = unwind_dest;
            if (unwind_count & 0x80) {
                RUNTIME_NEED_DEPTH(OBJS_PER_ITER);
                sp -= OBJS_PER_ITER;
            }
            POLL();
            VM_NEXT;
        }

        unwind_return: {
            // Finally and with blocks still ahead of ip run first, with the
            // value and the marker -1 above their stack level; those already
            // running are cancelled.
            while (exc_sp >= exc_stack) {
                if (ol_exc_stack_is_finally(exc_sp)) {
                    if (exc_sp->handler >= ip) {
                        ol_obj_t value = sp[0];
                        sp = ol_exc_stack_sp(exc_sp);
                        RUNTIME_NEED_ROOM(2);
                        PUSH(value);
                        PUSH(ol_obj_new_small_int(-1));
                        ip = exc_sp->handler;
                        VM_NEXT;
                    }
                    // The value moves down to just above the cancelled level.
                    ol_obj_t *level = cancel_running_cleanup(exc_sp, sp);
                    if (level < sp) {
                        level[1] = sp[0];
                        sp = level + 1;
                    }
                }
                exc_sp = exc_sp - 1;
            }
            nlr_pop();
            code_state->sp = sp;
            code_state->exc_sp_idx = 0;
            if (background_callback_pending) {
                background_callback_run_all();
            }
            return OL_VM_RETURN_NORMAL;
        }

        do_yield: {
            nlr_pop();
            code_state->ip = ip;
            code_state->sp = sp;
            code_state->exc_sp_idx = static_cast<uint16_t>(exc_sp - exc_stack + 1);
            return OL_VM_RETURN_YIELD;
        }
        }

    invalid_code:
        // Code that breaks the frame's bounds leaves like an unknown opcode:
        // its stack and handlers cannot be trusted.
        nlr_pop();
        code_state->state[0] = ol_obj_new_exception_msg(&ol_type_RuntimeError, OL_ERROR_TEXT("invalid bytecode"));
        return OL_VM_RETURN_EXCEPTION;
    }

    // An exception arrived from this frame's instruction at code_state->ip or
    // from anything it called.
    ol_obj_t exc = nlr.ret_val;
    const byte *ip = frame_ip;
    code_state->ip = ip;

    if (ol_obj_is_exception_instance(exc) && ol_obj_exception_match(exc, &ol_type_StopIteration)) {
        if (*ip == OL_BC_FOR_ITER) {
            const byte *p = ip + 1;
            ol_uint_t ulab = ol_decode_ulabel(&p);
            code_state->ip = p + ulab;
            code_state->sp -= OBJS_PER_ITER;
            goto run_frame;
        }
        if (*ip == OL_BC_YIELD_FROM) {
            *code_state->sp = ol_obj_exception_get_value(exc);
            code_state->ip = ip + 1;
            goto run_frame;
        }
    }

    if (*ip != OL_BC_END_FINALLY && *ip != OL_BC_RAISE_LAST) {
        add_traceback(exc, fun, ip);
    }

    // Handlers whose code is already running are done with.
    while (exc_sp >= exc_stack && exc_sp->handler <= ip) {
        exc_sp = exc_sp - 1;
    }

    if (exc_sp >= exc_stack) {
        ol_exc_stack_t *e = exc_sp;
        code_state->ip = e->handler;
        ol_obj_t *sp = ol_exc_stack_sp(e);
        if (sp >= stack_last) {
            // No slot for the exception: the frame was set up with no room.
            code_state->state[0] = ol_obj_new_exception_msg(&ol_type_RuntimeError, OL_ERROR_TEXT("invalid bytecode"));
            return OL_VM_RETURN_EXCEPTION;
        }
        ol_obj_t active = active_exception(e, exc_stack);
        e->prev_exc = exc;
        set_context(exc, active);
        PUSH(exc);
        code_state->sp = sp;
        goto run_frame;
    }

    code_state->state[0] = exc;
    return OL_VM_RETURN_EXCEPTION;
}

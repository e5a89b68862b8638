// Small stand-ins for the runtime operations the interpreter calls, so that
// its tests run before the runtime is linked in. All are weak: the real
// definitions replace them as soon as they are part of the build.
// FIXME: drop the stand-ins one by one as the runtime, containers and
// function objects land.
#include "tests/unit/vm_fakes.h"

#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"

#define WEAK __attribute__((weak))

// A const object at namespace scope has internal linkage in C++; the extern gives it the external
// linkage that a weak symbol needs.
extern const ol_obj_type_t ol_type_cell WEAK = {{&ol_type_type}, OL_TYPE_FLAG_NONE, OL_QSTR_, {}, {}};
extern const ol_obj_type_t ol_type_slice WEAK = {{&ol_type_type}, OL_TYPE_FLAG_NONE, OL_QSTR_slice, {}, {}};
// The type is the mark by which ol_call_function_n_kw recognises functions it can run through
// fake_call_bc.
OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(fake_fun_type, OL_QSTR_function, OL_TYPE_FLAG_BINDS_SELF);

int fake_background_runs;
int fake_interrupt_after;
// A name of 0 marks a free slot. Slots fill from the front and are not released here.
fake_global_t fake_globals[8];

[[noreturn]] static void unsupported() {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("not in the test runtime"));
}

// With fake_interrupt_after at 2, the first run lowers it to 1 and asks for another run; the
// second reaches 0, stores the exception and clears the request. The exception is only recorded
// here, not raised.
WEAK void background_callback_run_all() {
    fake_background_runs++;
    if (fake_interrupt_after > 0 && --fake_interrupt_after == 0) {
        OL_STATE_THREAD(ol_pending_exception) = ol_kbd_exception();
    }
    // Keeps the request up while the countdown is going; without it the interpreter would have no
    // reason to come back and the interrupt would never be due.
    background_callback_pending = fake_interrupt_after > 0;
}

WEAK void ol_handle_pending_internal(ol_handle_pending_behaviour_t behaviour) {
    ol_obj_t exc = OL_STATE_THREAD(ol_pending_exception);
    // In the callbacks-only case the exception stays pending for a later call that may raise it.
    if (behaviour == OL_HANDLE_PENDING_CALLBACKS_ONLY || exc == OL_OBJ_NULL) {
        return;
    }
    // Cleared before the raise because nlr_raise does not return, and an exception left here would
    // be raised again at the next poll. Any other behaviour value drops it silently.
    OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
    if (behaviour == OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS) {
        nlr_raise(exc);
    }
}

WEAK ol_obj_t ol_load_global(qstr qst) {
    for (const fake_global_t &g : fake_globals) {
        // A null value counts as unbound, so a free slot cannot satisfy a lookup even for name 0.
        if (g.name == qst && g.value != OL_OBJ_NULL) {
            return g.value;
        }
    }
    ol_raise_msg_varg(&ol_type_NameError, OL_ERROR_TEXT("name '%q' isn't defined"), qst);
}
WEAK ol_obj_t ol_load_name(qstr qst) { return ol_load_global(qst); }
// Takes the slot that already has the name or the first free one, whichever comes first. As used
// slots have no gaps, a name never gets two entries. A ninth distinct name ends in
// NotImplementedError.
WEAK void ol_store_global(qstr qst, ol_obj_t obj) {
    for (fake_global_t &g : fake_globals) {
        if (g.name == qst || g.name == 0) {
            g.name = qst;
            g.value = obj;
            return;
        }
    }
    unsupported();
}
// Local and global names share the one table, as they do in module-level code.
WEAK void ol_store_name(qstr qst, ol_obj_t obj) { ol_store_global(qst, obj); }
WEAK void ol_delete_name(qstr) { unsupported(); }
WEAK void ol_delete_global(qstr) { unsupported(); }
WEAK ol_obj_t ol_load_build_class() { unsupported(); }
WEAK ol_obj_t ol_load_attr(ol_obj_t, qstr) { unsupported(); }
WEAK void ol_load_method(ol_obj_t, qstr, ol_obj_t *) { unsupported(); }
WEAK void ol_load_super_method(qstr, ol_obj_t *) { unsupported(); }
WEAK void ol_store_attr(ol_obj_t, qstr, ol_obj_t) { unsupported(); }

WEAK ol_obj_t ol_unary_op(ol_unary_op_t op, ol_obj_t arg) {
    if (op == OL_UNARY_OP_NOT) {
        return ol_obj_new_bool(!ol_obj_is_true(arg));
    }
    if (op == OL_UNARY_OP_NEGATIVE && ol_obj_is_small_int(arg)) {
        return ol_obj_new_small_int(-ol_obj_small_int_value(arg));
    }
    unsupported();
}

// An exception match reads rhs as a single type. Otherwise both operands must be small integers,
// and only multiplication and floor division are computed; everything else reaches the TypeError
// at the end.
WEAK ol_obj_t ol_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    if (op == OL_BINARY_OP_EXCEPTION_MATCH) {
        return ol_obj_new_bool(ol_obj_exception_match(lhs, ol_obj_to_ptr<const ol_obj_type_t>(rhs)));
    }
    if (ol_obj_is_small_int(lhs) && ol_obj_is_small_int(rhs)) {
        int64_t a = ol_obj_small_int_value(lhs), b = ol_obj_small_int_value(rhs);
        switch (op) {
            case OL_BINARY_OP_MULTIPLY:
            case OL_BINARY_OP_INPLACE_MULTIPLY:
                // A product outside the small-integer range falls through to the TypeError instead
                // of being cut to fit.
                if (ol_small_int_fits(a * b)) {
                    return ol_obj_new_small_int(static_cast<ol_int_t>(a * b));
                }
                break;
            case OL_BINARY_OP_FLOOR_DIVIDE:
                // Tested before dividing, since integer division by zero is undefined in C++.
                if (b == 0) {
                    ol_raise_ZeroDivisionError();
                }
                return ol_obj_new_small_int(ol_small_int_floor_divide(static_cast<ol_int_t>(a), static_cast<ol_int_t>(b)));
            default:
                break;
        }
    }
    ol_raise_TypeError(OL_ERROR_TEXT("unsupported types"));
}

// args holds the n_args positional values followed by n_kw name and value pairs. Calling an
// exception class builds an instance of it.
WEAK ol_obj_t ol_call_function_n_kw(ol_obj_t fun, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    if (ol_obj_is_type(fun, &fake_fun_type)) {
        return fake_call_bc(ol_obj_to_ptr<ol_obj_fun_bc_t>(fun), n_args, n_kw, args);
    }
    if (ol_obj_is_exception_type(fun)) {
        const ol_obj_type_t *t = ol_obj_to_ptr<const ol_obj_type_t>(fun);
        return ol_obj_exception_make_new(t, n_args, n_kw, args);
    }
    ol_raise_TypeError(OL_ERROR_TEXT("object isn't callable"));
}
// args[0] is the callable and args[1] is self or null, with the arguments after them. With a self,
// starting one slot earlier makes it the first argument without copying: one argument plus self
// becomes a call with two. With null that slot is skipped.
WEAK ol_obj_t ol_call_method_n_kw(size_t n_args, size_t n_kw, const ol_obj_t *args) {
    if (args[1] == OL_OBJ_NULL) {
        return ol_call_function_n_kw(args[0], n_args, n_kw, args + 2);
    }
    return ol_call_function_n_kw(args[0], n_args + 1, n_kw, args + 1);
}
WEAK ol_obj_t ol_call_method_n_kw_var(bool, size_t, const ol_obj_t *) { unsupported(); }

// A counting iterator over 0..n-1, built in the caller's four slots.
struct fake_range_iter_t {
    // Must stay first, because the object's type is read through a pointer to the whole struct.
    ol_obj_base_t base;
    ol_int_t cur, stop;
};
static ol_obj_t fake_range_iternext(ol_obj_t self_in) {
    fake_range_iter_t *it = ol_obj_to_ptr<fake_range_iter_t>(self_in);
    // For n = 3 this gives 0, 1, 2 and then the stop marker. cur no longer moves after that, so
    // further calls also report the end; zero or a negative n ends at once.
    return it->cur < it->stop ? ol_obj_new_small_int(it->cur++) : OL_OBJ_STOP_ITERATION;
}
OL_DEFINE_CONST_OBJ_TYPE(fake_range_iter_type, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, fake_range_iternext);

// Iterating over a small integer n counts from 0 to n-1. If the caller passes a buffer the
// iterator lives in it and is valid only as long as that buffer; otherwise it is allocated.
WEAK ol_obj_t ol_getiter(ol_obj_t o, ol_obj_iter_buf_t *iter_buf) {
    if (!ol_obj_is_small_int(o)) {
        unsupported();
    }
    fake_range_iter_t *it = iter_buf != nullptr ? reinterpret_cast<fake_range_iter_t *>(iter_buf)
                                                : static_cast<fake_range_iter_t *>(m_malloc(sizeof(fake_range_iter_t)));
    *it = {{&fake_range_iter_type}, 0, ol_obj_small_int_value(o)};
    return ol_obj_from_ptr(it);
}
WEAK ol_obj_t ol_iternext_allow_raise(ol_obj_t o) {
    return ol_type_get_slot(ol_obj_get_type(o), OL_SLOT_iternext).iternext(o);
}
WEAK ol_vm_return_kind_t ol_resume(ol_obj_t, ol_obj_t, ol_obj_t, ol_obj_t *) { unsupported(); }
WEAK void ol_unpack_sequence(ol_obj_t, size_t, ol_obj_t *) { unsupported(); }
WEAK void ol_unpack_ex(ol_obj_t, size_t, ol_obj_t *) { unsupported(); }
WEAK ol_obj_t ol_import_name(qstr, ol_obj_t, ol_obj_t) { unsupported(); }
WEAK ol_obj_t ol_import_from(ol_obj_t, qstr) { unsupported(); }
WEAK void ol_import_all(ol_obj_t) { unsupported(); }
WEAK ol_obj_t ol_obj_new_dict(size_t) { unsupported(); }
WEAK ol_obj_t ol_obj_dict_store(ol_obj_t, ol_obj_t, ol_obj_t) { unsupported(); }
WEAK ol_obj_t ol_obj_new_set(size_t, ol_obj_t *) { unsupported(); }
WEAK void ol_obj_set_store(ol_obj_t, ol_obj_t) { unsupported(); }
WEAK ol_obj_t ol_obj_new_slice(ol_obj_t, ol_obj_t, ol_obj_t) { unsupported(); }
WEAK ol_obj_t ol_obj_new_cell(ol_obj_t obj) {
    ol_obj_cell_t *c = static_cast<ol_obj_cell_t *>(m_malloc(sizeof(ol_obj_cell_t)));
    *c = {{&ol_type_cell}, obj};
    return ol_obj_from_ptr(c);
}
WEAK ol_obj_t ol_make_function_from_proto_fun(const ol_raw_code_t *, const ol_module_context_t *, const ol_obj_t *) {
    unsupported();
}
WEAK ol_obj_t ol_make_closure_from_proto_fun(const ol_raw_code_t *, const ol_module_context_t *, ol_uint_t,
                                             const ol_obj_t *) {
    unsupported();
}

// Runs one call to its end on a frame in this function's own machine stack, so nested byte-code
// calls nest here too. The frame is gone on return, which is why the result or exception is taken
// out of it first.
ol_obj_t fake_call_bc(ol_obj_fun_bc_t *fun, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const byte *p = fun->bytecode;
    ol_vm_signature_t sig;
    ol_vm_decode_signature(&p, &sig);
    alignas(8) byte frame[1024];
    // The size depends on the decoded signature and must be checked before the frame is laid over
    // the fixed buffer.
    if (ol_code_state_size(sig.n_state, sig.n_exc_stack) > sizeof(frame)) {
        unsupported();
    }
    ol_code_state_t *cs = reinterpret_cast<ol_code_state_t *>(frame);
    cs->fun_bc = fun;
    // The start of the code, not p, which decoding has moved past the signature. These three
    // fields go in before ol_setup_code_state, which gets the function only through cs.
    cs->ip = fun->bytecode;
    cs->n_state = static_cast<uint16_t>(sig.n_state);
    ol_setup_code_state(cs, n_args, n_kw, args);
    ol_vm_return_kind_t kind = ol_execute_bytecode(cs, OL_OBJ_NULL);
    if (kind == OL_VM_RETURN_EXCEPTION) {
        // On an exception the interpreter leaves the object in state[0]; raising it again passes
        // it to the caller's handler.
        nlr_raise(cs->state[0]);
    }
    return *cs->sp;
}

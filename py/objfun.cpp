// Native function records of fixed and variable arity, the checked methods
// made from them, and byte-code functions with their call path: a frame on the
// Python stack, the callee's module globals, the interpreter, the result.
#include "py/objfun.h"
#include "py/objfun_call.h"

#include "py/argcheck.h"
#include "py/bc.h"
#include "py/code_state.h"
#include "py/map.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/state.h"

// ---------------------------------------------------------------------------
// Native functions.

static ol_obj_t fun_builtin_0_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *) {
    OL_ASSERT(ol_obj_is_type(self_in, &ol_type_fun_builtin_0));
    // Minimum, maximum and keyword bit are all zero here, so the signature word is 0.
    ol_arg_check_num_sig(n_args, n_kw, ol_obj_fun_make_sig(0, 0, false));
    return ol_obj_to_ptr<const ol_obj_fun_builtin_fixed_t>(self_in)->fun._0();
}

static ol_obj_t fun_builtin_1_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    OL_ASSERT(ol_obj_is_type(self_in, &ol_type_fun_builtin_1));
    // The check has to come before args[0] is read, since args may hold fewer values than the
    // function needs. Minimum and maximum are both 1, which packs to (1 << 17) | (1 << 1) =
    // 131074.
    ol_arg_check_num_sig(n_args, n_kw, ol_obj_fun_make_sig(1, 1, false));
    return ol_obj_to_ptr<const ol_obj_fun_builtin_fixed_t>(self_in)->fun._1(args[0]);
}

static ol_obj_t fun_builtin_2_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    OL_ASSERT(ol_obj_is_type(self_in, &ol_type_fun_builtin_2));
    ol_arg_check_num_sig(n_args, n_kw, ol_obj_fun_make_sig(2, 2, false));
    return ol_obj_to_ptr<const ol_obj_fun_builtin_fixed_t>(self_in)->fun._2(args[0], args[1]);
}

static ol_obj_t fun_builtin_3_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    OL_ASSERT(ol_obj_is_type(self_in, &ol_type_fun_builtin_3));
    ol_arg_check_num_sig(n_args, n_kw, ol_obj_fun_make_sig(3, 3, false));
    return ol_obj_to_ptr<const ol_obj_fun_builtin_fixed_t>(self_in)->fun._3(args[0], args[1], args[2]);
}

static ol_obj_t fun_builtin_var_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    OL_ASSERT(ol_obj_is_type(self_in, &ol_type_fun_builtin_var));
    const ol_obj_fun_builtin_var_t *self = ol_obj_to_ptr<const ol_obj_fun_builtin_var_t>(self_in);
    // The limits come from the record instead of the type, so one type serves every native
    // function with a variable argument count.
    ol_arg_check_num_sig(n_args, n_kw, self->sig);
    if (self->sig & 1) {
        // The (name, value) pairs after the positional values are the table
        // of a fixed map: nothing is copied.
        ol_map_t kw_args;
        ol_map_init_fixed_table(&kw_args, n_kw, reinterpret_cast<const ol_rom_map_elem_t *>(args + n_args));
        return self->fun.kw(n_args, args, &kw_args);
    }
    // This form has no parameter for n_kw, so names have to be ruled out by the arity check above.
    return self->fun.var(n_args, args);
}

constexpr uint16_t NATIVE_FUN_FLAGS = OL_TYPE_FLAG_BINDS_SELF | OL_TYPE_FLAG_NATIVE_FUN;
OL_DEFINE_CONST_OBJ_TYPE(ol_type_fun_builtin_0, OL_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_0_call);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_fun_builtin_1, OL_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_1_call);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_fun_builtin_2, OL_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_2_call);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_fun_builtin_3, OL_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_3_call);
OL_DEFINE_CONST_OBJ_TYPE(ol_type_fun_builtin_var, OL_QSTR_function, NATIVE_FUN_FLAGS, call, fun_builtin_var_call);

// ---------------------------------------------------------------------------
// Checked functions.

static ol_obj_t checked_fun_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_checked_fun_t *self = ol_obj_to_ptr<const ol_obj_checked_fun_t>(self_in);
    // A call without arguments skips the type test and leaves the complaint about the missing self
    // to the wrapped function.
    if (n_args > 0) {
        const ol_obj_type_t *arg0_type = ol_obj_get_type(args[0]);
        // The types are compared by identity, so an instance of a subclass is refused too.
        if (arg0_type != self->type) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_self),
                                    static_cast<qstr>(self->type->name), static_cast<qstr>(arg0_type->name));
        }
    }
    return ol_call_function_n_kw(self->fun, n_args, n_kw, args);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_checked_fun, OL_QSTR_function, OL_TYPE_FLAG_BINDS_SELF, call, checked_fun_call);

// The record keeps the type by pointer, so the type must stay valid as long as the record does.
ol_obj_t ol_obj_new_checked_fun(const ol_obj_type_t *type, ol_obj_t fun) {
    ol_obj_checked_fun_t *o =
        static_cast<ol_obj_checked_fun_t *>(ol_obj_malloc_helper(sizeof(ol_obj_checked_fun_t), &ol_type_checked_fun));
    o->type = type;
    o->fun = fun;
    return ol_obj_from_ptr(o);
}

// ---------------------------------------------------------------------------
// Byte-code functions.

void ol_obj_fun_bc_frame_size(const ol_obj_fun_bc_t *fun, size_t *n_state, size_t *n_exc_stack) {
    // Decoding advances this local pointer, so the function's own bytecode pointer stays at the
    // start of the prelude.
    const byte *ip = fun->bytecode;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&ip, &sig);
    *n_state = sig.n_state;
    *n_exc_stack = sig.n_exc_stack;
}

// The name is the first entry of the prelude, after the signature and the size.
qstr ol_obj_fun_get_name(ol_obj_t fun_in) {
    const ol_obj_fun_bc_t *fun = ol_obj_to_ptr<const ol_obj_fun_bc_t>(fun_in);
    const byte *ip = ol_bc_skip_signature(fun->bytecode);
    size_t n_info;
    size_t n_cell;
    ol_bc_decode_size(&ip, &n_info, &n_cell);
    // The prelude holds an index, not the name itself, so it can be resolved only with the string
    // table of the function's own module.
    return fun->context->constants.qstr_table[ol_decode_uint(&ip)];
}

static void fun_bc_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_printf(print, "<function %q at %p>", ol_obj_fun_get_name(self_in), ol_obj_to_ptr(self_in));
}

// Functions with any of these flags need arguments collected or keyword defaults looked up, which
// a plain copy of the positional values cannot do.
constexpr uint8_t SCOPE_FLAGS_NOT_EXACT =
    OL_SCOPE_FLAG_VARARGS | OL_SCOPE_FLAG_VARKEYWORDS | OL_SCOPE_FLAG_DEFKWARGS;

// Every call the short path below does not take: the signature decoded once
// for the frame's size and the binding.
__attribute__((noinline)) ol_obj_t ol_fun_bc_call_general(ol_obj_fun_bc_t *self, size_t n_args, size_t n_kw,
                                                              const ol_obj_t *args) {
    // Checked before the frame is allocated, so that an exception raised here leaves no frame
    // behind on the Python stack.
    ol_cstack_check_here();
    const byte *ip = self->bytecode;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&ip, &sig);
    ol_code_state_t *code_state = ol_fun_bc_frame_alloc(self, sig.n_state, sig.n_exc_stack);
    // Read back from the frame, where the count was narrowed to 16 bits, so the test below uses
    // the same number as ol_fun_bc_place_args.
    const size_t n_state = code_state->n_state;
    // The last condition protects ol_fun_bc_place_args, which clears n_state - n_args slots: with
    // 2 slots and 3 arguments the unsigned difference would wrap to a huge count.
    if (n_kw == 0 && n_args == sig.n_pos_args && sig.n_kwonly_args == 0 &&
        (sig.scope_flags & SCOPE_FLAGS_NOT_EXACT) == 0 && n_args <= n_state) {
        // Exactly the positional parameters: no defaults, names or
        // collections involved, only the cells.
        size_t n_info;
        size_t n_cell;
        // With the top bit clear the size field is a single byte: bits 1 to 6 count the info bytes
        // and bit 0 the cells. A byte of 0x0b means 5 info bytes and 1 cell. The pointer moves on
        // only after both parts are read.
        if (!(*ip & 0x80)) {
            n_info = (*ip >> 1) & 0x3f;
            n_cell = *ip++ & 1;
        } else {
            ol_bc_decode_size(&ip, &n_info, &n_cell);
        }
        ol_fun_bc_place_args(code_state, n_args, args);
        ol_code_state_make_cells(code_state, ip + n_info, n_cell);
    } else {
        // The frame gets the start of the prelude, while the separate ip argument already points
        // past the signature, which is not decoded a second time.
        code_state->ip = self->bytecode;
        ol_setup_code_state_sig(code_state, &sig, ip, n_args, n_kw, args);
    }
    return ol_fun_bc_run_frame(self, code_state);
}

// The out-of-line entry to the inline path. Two arguments for a prelude starting 0x0a 0x08 take
// the short way: 2 slots, no handler, and execution from offset 2 + 4 = 6. A second byte of 0x09
// announces a cell and sends the call to ol_fun_bc_call_general.
ol_obj_t ol_fun_bc_call(ol_obj_fun_bc_t *self, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    return ol_fun_bc_call_inline(self, n_args, n_kw, args);
}

static ol_obj_t fun_bc_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    return ol_fun_bc_call(ol_obj_to_ptr<ol_obj_fun_bc_t>(self_in), n_args, n_kw, args);
}

void ol_obj_fun_bc_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    // Only lookups, which arrive with dest[0] null, are answered; otherwise dest is left as it
    // came. An unknown name likewise leaves dest[0] null.
    if (dest[0] != OL_OBJ_NULL) {
        return;
    }
    if (attr == OL_QSTR___name__) {
        dest[0] = ol_obj_new_qstr(ol_obj_fun_get_name(self_in));
    } else if (attr == OL_QSTR___globals__) {
        // This is the module's live globals dict, not a copy, so changes made through it are seen
        // by the running code.
        dest[0] = ol_obj_from_ptr(ol_obj_to_ptr<const ol_obj_fun_bc_t>(self_in)->context->module.globals);
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_fun_bc, OL_QSTR_function, OL_TYPE_FLAG_BINDS_SELF,
                         print, fun_bc_print,
                         call, fun_bc_call,
                         attr, ol_obj_fun_bc_attr);

// Works in two passes: the defaults are checked and counted first, because the object ends in a
// flexible array whose size must be known at allocation, and then they are filled in. The byte
// code, context and child table are kept by pointer and must outlive the function.
ol_obj_t ol_obj_new_fun_bc(const ol_obj_t *def_args, const byte *code, const ol_module_context_t *context,
                           const ol_raw_code_t *const *child_table) {
    size_t n_def_args = 0;
    size_t n_extra_args = 0;
    const ol_obj_tuple_t *def_pos_args = nullptr;
    ol_obj_t def_kw_args = OL_OBJ_NULL;
    if (def_args != nullptr) {
        // Code from a precompiled file may hand over anything here.
        if ((def_args[0] != OL_OBJ_NULL && !ol_obj_is_type(def_args[0], &ol_type_tuple)) ||
            (def_args[1] != OL_OBJ_NULL && !ol_obj_is_type(def_args[1], &ol_type_dict))) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("invalid bytecode"));
        }
        if (def_args[0] != OL_OBJ_NULL) {
            def_pos_args = ol_obj_to_ptr<const ol_obj_tuple_t>(def_args[0]);
            n_def_args = def_pos_args->len;
            n_extra_args = n_def_args;
        }
        if (def_args[1] != OL_OBJ_NULL) {
            def_kw_args = def_args[1];
            // The dict takes one slot however many entries it has: two positional defaults plus a
            // keyword-only dict make 3 extra slots, with the dict at index 2.
            n_extra_args += 1;
        }
    }
    ol_obj_fun_bc_t *o = static_cast<ol_obj_fun_bc_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_fun_bc_t) + n_extra_args * sizeof(ol_obj_t), &ol_type_fun_bc));
    o->context = context;
    o->child_table = child_table;
    o->bytecode = code;
    // The positional defaults are copied out, so the object does not refer to the tuple
    // afterwards. No count is stored with them.
    for (size_t i = 0; i < n_def_args; i++) {
        o->extra_args[i] = def_pos_args->items[i];
    }
    if (def_kw_args != OL_OBJ_NULL) {
        // The dict itself is stored, not its entries, so a later change to it changes the
        // function's defaults.
        o->extra_args[n_def_args] = def_kw_args;
    }
    return ol_obj_from_ptr(o);
}

// The short way into a callee for the interpreter's call instructions and the
// hot native callers: byte-code functions go straight to their frame, native
// functions given exactly what they take straight to their C function; every
// other call (and every call that does not fit, with its errors) goes through
// the callee type's call slot as ol_call_function_n_kw does.
#pragma once

#include "py/objfun.h"
#include "py/objfun_call.h"
#include "py/runtime.h"

// Copies the few words of an argument array with plain stores: cheaper than a
// call of memcpy, which the compiler would otherwise make of the loop.
inline void ol_copy_words(ol_obj_t *dst, const ol_obj_t *src, size_t n) {
    for (const ol_obj_t *const end = src + n; src < end; src++, dst++) {
        *dst = *src;
        __asm__("" : "+r"(dst));
    }
}

inline ol_obj_t ol_call_function_direct(ol_obj_t fun, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    if (ol_obj_is_obj(fun)) {
        const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_base_t>(fun)->type;
        if (type == &ol_type_fun_bc) {
            return ol_fun_bc_call_inline(ol_obj_to_ptr<ol_obj_fun_bc_t>(fun), n_args, n_kw, args);
        }
        if (n_kw == 0) {
            const ol_obj_fun_builtin_fixed_t *fixed = ol_obj_to_ptr<const ol_obj_fun_builtin_fixed_t>(fun);
            if (type == &ol_type_fun_builtin_1 && n_args == 1) {
                return fixed->fun._1(args[0]);
            }
            if (type == &ol_type_fun_builtin_2 && n_args == 2) {
                return fixed->fun._2(args[0], args[1]);
            }
            if (type == &ol_type_fun_builtin_0 && n_args == 0) {
                return fixed->fun._0();
            }
            if (type == &ol_type_fun_builtin_3 && n_args == 3) {
                return fixed->fun._3(args[0], args[1], args[2]);
            }
            if (type == &ol_type_fun_builtin_var) {
                const ol_obj_fun_builtin_var_t *var = ol_obj_to_ptr<const ol_obj_fun_builtin_var_t>(fun);
                uint32_t sig = var->sig;
                if (!(sig & 1) && n_args >= (sig >> 17) && n_args <= ((sig >> 1) & OL_OBJ_FUN_ARGS_MAX)) {
                    return var->fun.var(n_args, args);
                }
            }
        }
    }
    return ol_call_function_n_kw(fun, n_args, n_kw, args);
}

// A call whose callable sits in a value-stack slot directly below its
// arguments (self_slot + 1 onwards), which the caller gives up to the call: a
// bound method puts its self into that slot and its method is called with
// one more argument, without copying the arguments.
inline ol_obj_t ol_call_function_in_slot(ol_obj_t fun, ol_obj_t *self_slot, size_t n_args, size_t n_kw) {
    if (ol_obj_is_type(fun, &ol_type_bound_meth)) {
        const ol_obj_bound_meth_t *bound = ol_obj_to_ptr<const ol_obj_bound_meth_t>(fun);
        *self_slot = bound->self;
        return ol_call_function_direct(bound->meth, n_args + 1, n_kw, self_slot);
    }
    return ol_call_function_direct(fun, n_args, n_kw, self_slot + 1);
}

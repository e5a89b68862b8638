// Raw-code records: created empty when a scope is opened, filled when its body
// has been emitted. Function objects are made from them elsewhere.
#include "py/emitglue.h"

#include "py/bc.h"
#include "py/objgenerator.h"

ol_raw_code_t *ol_emit_glue_new_raw_code() {
    ol_raw_code_t *rc = m_new<ol_raw_code_t>(1);
    rc->kind = OL_CODE_RESERVED;
    return rc;
}

void ol_emit_glue_assign_bytecode(ol_raw_code_t *rc, const byte *code, size_t code_len,
                                  ol_raw_code_t **children, size_t n_children,
                                  uint16_t scope_flags) {
    rc->kind = OL_CODE_BYTECODE;
    rc->is_generator = (scope_flags & OL_SCOPE_FLAG_GENERATOR) != 0;
    rc->is_async = (scope_flags & OL_SCOPE_FLAG_ASYNC) != 0;
    rc->fun_data = code;
    rc->fun_data_len = code_len;
    rc->children = children;
    rc->n_children = static_cast<uint16_t>(n_children);
}

ol_obj_t ol_make_function_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                         const ol_obj_t *def_args) {
    OL_ASSERT(rc->kind == OL_CODE_BYTECODE);
    ol_obj_t fun = ol_obj_new_fun_bc(def_args, rc->fun_data, context, rc->children);
    // Generator and coroutine functions are byte-code functions whose call
    // makes a generator or coroutine object instead of running the body.
    if (rc->is_async) {
        ol_obj_to_ptr<ol_obj_base_t>(fun)->type = &ol_type_coro_wrap;
    } else if (rc->is_generator) {
        ol_obj_to_ptr<ol_obj_base_t>(fun)->type = &ol_type_gen_wrap;
    }
    return fun;
}

ol_obj_t ol_make_closure_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                        ol_uint_t n_closed_over, const ol_obj_t *args) {
    ol_obj_t fun;
    if (n_closed_over & 0x100) {
        fun = ol_make_function_from_proto_fun(rc, context, args);
        args += 2;
    } else {
        fun = ol_make_function_from_proto_fun(rc, context, nullptr);
    }
    return ol_obj_new_closure(fun, n_closed_over & 0xff, args);
}

// Raw-code records: created empty when a scope is opened, filled when its body
// has been emitted. Function objects are made from them elsewhere.
#include "py/emitglue.h"

#include "py/bc.h"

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

// The records of byte-code functions and cells as the interpreter reads them:
// the module context with its string and constant tables, the function with its
// defaults, and the cell that carries a closed-over variable.
#pragma once

#include "py/obj.h"

struct ol_obj_dict_t;
struct ol_raw_code_t;

struct ol_obj_module_t {
    ol_obj_base_t base;
    ol_obj_dict_t *globals;
};

struct ol_module_constants_t {
    const uint16_t *qstr_table;  // entry 0 is the source file name
    ol_obj_t *obj_table;
};

struct ol_module_context_t {
    ol_obj_module_t module;
    ol_module_constants_t constants;
};

struct ol_obj_fun_bc_t {
    ol_obj_base_t base;
    const ol_module_context_t *context;
    const ol_raw_code_t *const *child_table;
    const byte *bytecode;  // starts with the prelude
    // The positional defaults in parameter order, then the keyword-only
    // defaults dict when the function has one.
    ol_obj_t extra_args[];
};

struct ol_obj_cell_t {
    ol_obj_base_t base;
    ol_obj_t obj;  // null while unbound
};

ol_obj_t ol_obj_new_cell(ol_obj_t obj);
ol_obj_t ol_make_function_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                         const ol_obj_t *def_args);
ol_obj_t ol_make_closure_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                        ol_uint_t n_closed_over, const ol_obj_t *args);

extern const ol_obj_type_t ol_type_cell;

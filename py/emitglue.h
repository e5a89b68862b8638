// Compiled bodies and the module context they run in: the raw-code record that
// holds one body's code bytes and its nested bodies, the per-module string and
// constant tables that the code's operands index, and the functions made from
// raw code.
#pragma once

#include "py/misc.h"
#include "py/obj.h"
#include "py/objfun.h"

struct ol_obj_dict_t;

enum ol_raw_code_kind_t : uint8_t {
    OL_CODE_UNUSED = 0,
    OL_CODE_RESERVED = 1,  // created, not filled yet
    OL_CODE_BYTECODE = 2,
};

struct ol_raw_code_t {
    // Both 0: tells a raw-code record apart from other prototype records.
    uint8_t proto_fun_indicator[2];
    uint8_t kind;
    uint8_t is_generator : 1;
    uint8_t is_async : 1;
    const byte *fun_data;
    ol_raw_code_t **children;
    // Sizes of the two arrays above, for the code walkers (disassembler and the
    // precompiled-file writer); the interpreter does not need them.
    size_t fun_data_len;
    uint16_t n_children;
};

ol_raw_code_t *ol_emit_glue_new_raw_code();
// is_generator comes from bit 0 of scope_flags, is_async from bit 4.
void ol_emit_glue_assign_bytecode(ol_raw_code_t *rc, const byte *code, size_t code_len,
                                  ol_raw_code_t **children, size_t n_children,
                                  uint16_t scope_flags);

// Defined with the function objects. def_args, when not null, is the pair
// (positional-defaults tuple or null, keyword-defaults dict or null).
ol_obj_t ol_make_function_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                         const ol_obj_t *def_args);
// Bit 8 of n_closed_over: args begins with the defaults pair; the low 8 bits
// count the cells that follow.
ol_obj_t ol_make_closure_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                        ol_uint_t n_closed_over, const ol_obj_t *args);

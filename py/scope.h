// Scopes of the compiler: one record per module, class, function, lambda and
// comprehension, with the identifiers it uses, how each one is reached (slot,
// cell, global or name lookup), and the numbering of its local slots. The
// numbering here must agree with the prelude and with the argument binder.
#pragma once

#include "py/bc.h"
#include "py/emitglue.h"

enum scope_kind_t : uint8_t {
    SCOPE_MODULE,
    SCOPE_CLASS,
    SCOPE_LAMBDA,
    SCOPE_LIST_COMP,
    SCOPE_DICT_COMP,
    SCOPE_SET_COMP,
    SCOPE_GEN_EXPR,
    SCOPE_FUNCTION,
};

// Kinds from SCOPE_LAMBDA up run as functions with their own locals.
constexpr bool scope_kind_is_function_like(scope_kind_t k) { return k >= SCOPE_LAMBDA; }

enum id_info_kind_t : uint8_t {
    ID_INFO_KIND_UNDECIDED,
    ID_INFO_KIND_GLOBAL_IMPLICIT,           // used, never bound here
    ID_INFO_KIND_GLOBAL_IMPLICIT_ASSIGNED,  // bound at module or class level
    ID_INFO_KIND_GLOBAL_EXPLICIT,           // declared global
    ID_INFO_KIND_LOCAL,
    ID_INFO_KIND_CELL,  // a local that an inner scope uses
    ID_INFO_KIND_FREE,  // a variable of an enclosing function
};

constexpr uint8_t ID_FLAG_IS_PARAM = 1;
constexpr uint8_t ID_FLAG_IS_STAR_PARAM = 2;
constexpr uint8_t ID_FLAG_IS_DBL_STAR_PARAM = 4;

struct id_info_t {
    uint8_t kind;
    uint8_t flags;
    uint16_t local_num;
    qstr qst;
};

// Emit options a decorator can choose for one function.
constexpr uint16_t OL_EMIT_OPT_BYTECODE = 1;

typedef uintptr_t ol_parse_node_word_t;

struct scope_t {
    scope_kind_t kind;
    scope_t *parent;
    scope_t *next;
    ol_parse_node_word_t pn;
    ol_raw_code_t *raw_code;
    uint16_t simple_name;
    uint16_t scope_flags;
    uint16_t emit_options;
    uint16_t num_pos_args;
    uint16_t num_kwonly_args;
    uint16_t num_def_pos_args;
    uint16_t num_locals;
    uint16_t stack_size;
    uint16_t exc_stack_size;
    uint16_t id_info_alloc;
    uint16_t id_info_len;
    id_info_t *id_info;
};

scope_t *scope_new(scope_kind_t kind, ol_parse_node_word_t pn, uint16_t emit_options);
void scope_free(scope_t *scope);
id_info_t *scope_find(scope_t *scope, qstr qst);
// A new identifier starts with the given kind, flags 0 and local_num 0.
id_info_t *scope_find_or_add_id(scope_t *scope, qstr qst, id_info_kind_t kind);
// Looks the name up in the outermost (module) scope.
id_info_t *scope_find_global(scope_t *scope, qstr qst);
// Makes id a free variable if an enclosing function binds it, turning that
// binding into a cell and marking the scopes in between.
void scope_check_to_close_over(scope_t *scope, id_info_t *id);
// Assigns local slots after the scope pass: parameters (with *args moved after
// the keyword-only ones), plain locals, cells, and free variables first of all.
void scope_compute_things(scope_t *scope);

// The callable objects: byte-code functions with the module context they run
// in, native functions of fixed and variable arity (constant records in
// flash), closures with their cells, bound methods and checked methods.
#pragma once

#include "py/obj.h"

struct ol_obj_dict_t;
struct ol_map_t;
struct ol_raw_code_t;

struct ol_obj_module_t {
    ol_obj_base_t base;
    ol_obj_dict_t *globals;
};

// The tables every function of a module shares: string operands index
// qstr_table (entry 0 is the source file name), constant operands obj_table.
// The counts let code walkers and the interpreter refuse out-of-range operands.
struct ol_module_constants_t {
    const uint16_t *qstr_table;
    ol_obj_t *obj_table;
    uint16_t n_qstr;
    uint16_t n_obj;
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

struct ol_obj_closure_t {
    ol_obj_base_t base;
    ol_obj_t fun;
    size_t n_closed;
    ol_obj_t closed[];
};

struct ol_obj_bound_meth_t {
    ol_obj_base_t base;
    ol_obj_t meth;
    ol_obj_t self;
};

// A native method fetched from its class: the first argument is checked to be
// of exactly that class when it is called.
struct ol_obj_checked_fun_t {
    ol_obj_base_t base;
    const ol_obj_type_t *type;
    ol_obj_t fun;
};

// staticmethod and classmethod.
struct ol_obj_static_class_method_t {
    ol_obj_base_t base;
    ol_obj_t fun;
};
struct ol_rom_obj_static_class_method_t {
    ol_obj_base_t base;
    ol_rom_obj_t fun;
};

// Native functions, constant records in flash.
typedef ol_obj_t (*ol_fun_var_t)(size_t n_args, const ol_obj_t *args);
typedef ol_obj_t (*ol_fun_kw_t)(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args);

struct ol_obj_fun_builtin_fixed_t {
    ol_obj_base_t base;
    union {
        ol_fun_0_t _0;
        ol_fun_1_t _1;
        ol_fun_2_t _2;
        ol_fun_3_t _3;
    } fun;
};

struct ol_obj_fun_builtin_var_t {
    ol_obj_base_t base;
    // The signature word: bit 0 keywords accepted, bits 1-16 the maximum and
    // bits 17-31 the minimum number of positional arguments.
    uint32_t sig;
    union {
        ol_fun_var_t var;
        ol_fun_kw_t kw;
    } fun;
};

constexpr uint32_t OL_OBJ_FUN_ARGS_MAX = 0xffff;
constexpr uint32_t ol_obj_fun_make_sig(uint32_t n_args_min, uint32_t n_args_max, bool takes_kw) {
    return (n_args_min << 17) | (n_args_max << 1) | (takes_kw ? 1 : 0);
}

extern const ol_obj_type_t ol_type_fun_builtin_0;
extern const ol_obj_type_t ol_type_fun_builtin_1;
extern const ol_obj_type_t ol_type_fun_builtin_2;
extern const ol_obj_type_t ol_type_fun_builtin_3;
extern const ol_obj_type_t ol_type_fun_builtin_var;
extern const ol_obj_type_t ol_type_fun_bc;
extern const ol_obj_type_t ol_type_closure;
extern const ol_obj_type_t ol_type_cell;
extern const ol_obj_type_t ol_type_bound_meth;
extern const ol_obj_type_t ol_type_checked_fun;
extern const ol_obj_type_t ol_type_staticmethod;
extern const ol_obj_type_t ol_type_classmethod;
extern const ol_obj_type_t ol_type_property;

// Constant function objects:
//   static ol_obj_t len_fun(ol_obj_t o) { ... }
//   OL_DEFINE_CONST_FUN_OBJ_1(ol_builtin_len_obj, len_fun);
#define OL_DEFINE_CONST_FUN_OBJ_0(obj_name, fun_name) \
    constexpr ol_obj_fun_builtin_fixed_t obj_name = {{&ol_type_fun_builtin_0}, {._0 = fun_name}}
#define OL_DEFINE_CONST_FUN_OBJ_1(obj_name, fun_name) \
    constexpr ol_obj_fun_builtin_fixed_t obj_name = {{&ol_type_fun_builtin_1}, {._1 = fun_name}}
#define OL_DEFINE_CONST_FUN_OBJ_2(obj_name, fun_name) \
    constexpr ol_obj_fun_builtin_fixed_t obj_name = {{&ol_type_fun_builtin_2}, {._2 = fun_name}}
#define OL_DEFINE_CONST_FUN_OBJ_3(obj_name, fun_name) \
    constexpr ol_obj_fun_builtin_fixed_t obj_name = {{&ol_type_fun_builtin_3}, {._3 = fun_name}}
#define OL_DEFINE_CONST_FUN_OBJ_VAR(obj_name, n_args_min, fun_name)                                   \
    constexpr ol_obj_fun_builtin_var_t obj_name = {                                                   \
        {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(n_args_min, OL_OBJ_FUN_ARGS_MAX, false), \
        {.var = fun_name}}
#define OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(obj_name, n_args_min, n_args_max, fun_name) \
    constexpr ol_obj_fun_builtin_var_t obj_name = {                                    \
        {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(n_args_min, n_args_max, false), {.var = fun_name}}
#define OL_DEFINE_CONST_FUN_OBJ_KW(obj_name, n_args_min, fun_name)                                   \
    constexpr ol_obj_fun_builtin_var_t obj_name = {                                                  \
        {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(n_args_min, OL_OBJ_FUN_ARGS_MAX, true), \
        {.kw = fun_name}}

// def_args is null or a pair (positional-defaults tuple or null, keyword-only
// defaults dict or null).
ol_obj_t ol_obj_new_fun_bc(const ol_obj_t *def_args, const byte *code, const ol_module_context_t *context,
                           const ol_raw_code_t *const *child_table);
qstr ol_obj_fun_get_name(ol_obj_t fun);
// Calls a byte-code function: its frame on the Python stack, its module's
// globals, the interpreter; an exception escaping the frame is raised again.
ol_obj_t ol_fun_bc_call(ol_obj_fun_bc_t *fun, size_t n_args, size_t n_kw, const ol_obj_t *args);
// The state-slot and exception-stack counts of the function's frame.
void ol_obj_fun_bc_frame_size(const ol_obj_fun_bc_t *fun, size_t *n_state, size_t *n_exc_stack);
// The attr slot of byte-code functions (__name__, __globals__).
void ol_obj_fun_bc_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest);
ol_obj_t ol_obj_new_closure(ol_obj_t fun, size_t n_closed, const ol_obj_t *closed);
ol_obj_t ol_obj_new_cell(ol_obj_t obj);
ol_obj_t ol_obj_new_bound_meth(ol_obj_t meth, ol_obj_t self);
ol_obj_t ol_obj_new_checked_fun(const ol_obj_type_t *type, ol_obj_t fun);
ol_obj_t ol_call_method_self_n_kw(ol_obj_t meth, ol_obj_t self, size_t n_args, size_t n_kw, const ol_obj_t *args);

ol_obj_t ol_make_function_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                         const ol_obj_t *def_args);
ol_obj_t ol_make_closure_from_proto_fun(const ol_raw_code_t *rc, const ol_module_context_t *context,
                                        ol_uint_t n_closed_over, const ol_obj_t *args);

// Properties: up to three proxies (getter, setter, deleter), None where absent.
struct ol_obj_property_t {
    ol_obj_base_t base;
    ol_obj_t proxy[3];
};
// The same record in flash, for native classes:
//   OL_DEFINE_CONST_PROPERTY_GETTER(hash_digest_size_obj, hash_get_digest_size_obj);
struct ol_rom_obj_property_t {
    ol_obj_base_t base;
    ol_rom_obj_t proxy[3];
};
#define OL_DEFINE_CONST_PROPERTY_GETSET(obj_name, getter, setter) \
    constexpr ol_rom_obj_property_t obj_name = {{&ol_type_property}, {&(getter), &(setter), ol_const_none}}
#define OL_DEFINE_CONST_PROPERTY_GETTER(obj_name, getter) \
    constexpr ol_rom_obj_property_t obj_name = {{&ol_type_property}, {&(getter), ol_const_none, ol_const_none}}
// Native classes may hold property records with fewer proxies; *n_proxy says
// how many this one has.
const ol_obj_t *ol_obj_property_get(ol_obj_t self_in, size_t *n_proxy);

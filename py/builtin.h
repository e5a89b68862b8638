// The built-in function objects, named so that the builtins module table and
// native code can refer to them.
#pragma once

#include "py/objfun.h"

extern const ol_obj_fun_builtin_var_t ol_builtin___build_class___obj;
extern const ol_obj_fun_builtin_fixed_t ol_builtin_abs_obj;
extern const ol_obj_fun_builtin_fixed_t ol_builtin_divmod_obj;
extern const ol_obj_fun_builtin_fixed_t ol_builtin_hash_obj;
extern const ol_obj_fun_builtin_fixed_t ol_builtin_iter_obj;
extern const ol_obj_fun_builtin_fixed_t ol_builtin_len_obj;
extern const ol_obj_fun_builtin_var_t ol_builtin_next_obj;
extern const ol_obj_fun_builtin_var_t ol_builtin_print_obj;

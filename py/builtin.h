// The built-in function objects, named so that the builtins module table and
// native code can refer to them.
#pragma once

#include "py/objfun.h"

// Keeps the names of the built-ins in two X-macro lists, one for each function object type, and
// expands both to declare the objects. A name must stand in the list that matches the type of its
// definition. The lists remain defined for other expansions, while the helper macros do not.
#define OL_BUILTIN_FIXED_FUNS(X)                                                                    \
    X(__repl_print__) X(abs) X(all) X(any) X(bin) X(callable) X(chr) X(delattr) X(divmod) X(globals)      \
    X(setattr) X(hasattr) X(hash) X(hex) X(id) X(isinstance) X(issubclass) X(iter) X(len) X(locals) X(oct) X(ord) \
    X(repr)
#define OL_BUILTIN_VAR_FUNS(X) \
    X(__build_class__) X(__import__) X(compile) X(dir) X(eval) X(exec) X(getattr) X(help) X(input) X(max) X(min) X(next) X(open) X(pow) X(print) X(round) X(sorted) X(sum)

// For abs this yields a declaration of ol_builtin_abs_obj.
#define OL_DECLARE_BUILTIN_FIXED_(name) extern const ol_obj_fun_builtin_fixed_t ol_builtin_##name##_obj;
#define OL_DECLARE_BUILTIN_VAR_(name) extern const ol_obj_fun_builtin_var_t ol_builtin_##name##_obj;
OL_BUILTIN_FIXED_FUNS(OL_DECLARE_BUILTIN_FIXED_)
OL_BUILTIN_VAR_FUNS(OL_DECLARE_BUILTIN_VAR_)
#undef OL_DECLARE_BUILTIN_FIXED_
#undef OL_DECLARE_BUILTIN_VAR_

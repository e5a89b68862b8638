// The shared deinitialised error and the __exit__ of hardware classes.
#include "shared-bindings/util/deinit.h"

#include "py/runtime.h"

// Raises the common error for used-up objects and offers one __exit__ that finds deinit by name at
// run time.
void raise_deinited_error() {
    ol_raise_ValueError(OL_ERROR_TEXT("Object has been deinitialized and can no longer be used. Create a new object."));
}

static ol_obj_t default___exit__(size_t, const ol_obj_t *args) {
    ol_obj_t dest[2];
    ol_load_method(args[0], OL_QSTR_deinit, dest);
    ol_call_method_n_kw(0, 0, dest);
    return ol_const_none;
}
// Takes exactly four arguments: self and the exception type, value and traceback.
constexpr ol_obj_fun_builtin_var_t default___exit___obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(4, 4, false), {.var = default___exit__}};

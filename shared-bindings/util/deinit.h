// The deinitialisation convention every hardware class follows: the shared
// error for a used-up object, and the __exit__ that calls deinit().
#pragma once

#include "py/obj.h"
#include "py/objfun.h"

[[noreturn]] void raise_deinited_error();
// __exit__(self, *exc_info): looks up self.deinit, calls it and returns None,
// so an exception of the with block goes on.
extern const ol_obj_fun_builtin_var_t default___exit___obj;

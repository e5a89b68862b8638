// The test runtime of the interpreter's unit tests: globals in a small table,
// byte-code functions called on a machine-stack frame, and a counter of the
// background work the interpreter ran.
#pragma once

#include "py/code_state.h"
#include "py/nlr.h"
#include "py/runtime.h"
#include "py/vm_decode.h"

struct fake_global_t {
    qstr name;
    ol_obj_t value;
};

extern const ol_obj_type_t fake_fun_type;
extern int fake_background_runs;
// Background runs left before the work raises a keyboard interrupt; 0: never.
extern int fake_interrupt_after;
extern fake_global_t fake_globals[8];

ol_obj_t fake_call_bc(ol_obj_fun_bc_t *fun, size_t n_args, size_t n_kw, const ol_obj_t *args);

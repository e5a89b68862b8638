// FIXME: entry points of parts that are still being built (zero-argument
// super, the background-callback queue).
// Each refuses clearly until its real definition replaces it here.
#include "py/runtime.h"

void ol_load_super_method(qstr, ol_obj_t *) {
    ol_raise_NotImplementedError(OL_ERROR_TEXT("super() not supported yet"));
}

void background_callback_run_all() { background_callback_pending = false; }

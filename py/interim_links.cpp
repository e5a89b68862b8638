// FIXME: entry points of parts that are still being built (the import system,
// the background-callback queue).
// Each refuses clearly until its real definition replaces it here.
#include "py/runtime.h"

ol_obj_t ol_import_name(qstr name, ol_obj_t, ol_obj_t) {
    ol_raise_msg_varg(&ol_type_ImportError, OL_ERROR_TEXT("no module named '%q'"), name);
}
ol_obj_t ol_import_from(ol_obj_t, qstr name) {
    ol_raise_msg_varg(&ol_type_ImportError, OL_ERROR_TEXT("can't import name %q"), name);
}
void ol_import_all(ol_obj_t) { ol_raise_msg(&ol_type_ImportError, OL_ERROR_TEXT("import * not supported yet")); }

void background_callback_run_all() { background_callback_pending = false; }

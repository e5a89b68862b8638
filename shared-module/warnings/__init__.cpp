// Warnings by the one global filter: every call prints (repeats are not
// suppressed), to the console rather than to sys.stdout.
#include "shared-module/warnings/__init__.h"

#include "py/nlr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/state.h"

warnings_action_t common_hal_warnings_get_action() {
    return static_cast<warnings_action_t>(OL_STATE_THREAD(warnings_action));
}

void common_hal_warnings_set_action(warnings_action_t action) { OL_STATE_THREAD(warnings_action) = action; }

void common_hal_warnings_warn(ol_obj_t message, ol_obj_t category) {
    switch (common_hal_warnings_get_action()) {
        case WARNINGS_IGNORE: return;
        case WARNINGS_ERROR: nlr_raise(ol_call_function_1(category, message));
        default: break;
    }
    ol_printf(&ol_plat_print, "%q: ", static_cast<qstr>(ol_obj_to_ptr<ol_obj_type_t>(category)->name));
    ol_obj_print_helper(&ol_plat_print, message, PRINT_STR);
    ol_print_str(&ol_plat_print, "\n");
}

// The warnings module: warn(message, category=Warning) and
// simplefilter(action) for "error", "ignore" and "always".
#include "shared-module/warnings/__init__.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Checks the arguments of warn() and simplefilter() and hands them to the common_hal layer. warn()
// passes on the message and a verified category, while simplefilter() turns an action's name into
// its enum value. Bad arguments raise before either handover.
static ol_obj_t warnings_warn(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_message, ARG_category };
    // Neither argument is keyword-only, so both may also be given by position; without a category,
    // Warning itself is used.
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_message, OL_ARG_REQUIRED | OL_ARG_OBJ, ol_arg_val_t()},
        {OL_QSTR_category, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_PTR(&ol_type_Warning))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    ol_obj_t category = vals[ARG_category].u_obj;
    // The order matters: the subclass test reads the object as a type, so a category such as 5
    // must be turned away first.
    if (!ol_obj_is_type(category, &ol_type_type) ||
        !ol_obj_is_subclass_fast(ol_obj_to_ptr<ol_obj_type_t>(category), &ol_type_Warning)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be a subclass of %q"), OL_QSTR_category, OL_QSTR_Warning);
    }
    common_hal_warnings_warn(vals[ARG_message].u_obj, category);
    return ol_const_none;
}
// The minimum of 0 positional arguments lets message come by keyword; the parser enforces that it
// is present.
OL_DEFINE_CONST_FUN_OBJ_KW(warnings_warn_obj, 0, warnings_warn);

static ol_obj_t warnings_simplefilter(ol_obj_t action_in) {
    size_t len;
    const char *action = reinterpret_cast<const char *>(ol_obj_str_get_data(action_in, &len));
    struct name_t {
        const char *text;
        warnings_action_t action;
    };
    static constexpr name_t names[] = {{"error", WARNINGS_ERROR}, {"ignore", WARNINGS_IGNORE}, {"always", WARNINGS_ALWAYS}};
    for (const name_t &n : names) {
        // Comparing lengths first keeps memcmp inside both strings and rules out prefixes: "err"
        // has 3 characters against 5 for "error".
        if (std::strlen(n.text) == len && std::memcmp(n.text, action, len) == 0) {
            common_hal_warnings_set_action(n.action);
            return ol_const_none;
        }
    }
    // Reached only when no name matched, so the action set before stays in force.
    ol_raise_ValueError(nullptr);
}
OL_DEFINE_CONST_FUN_OBJ_1(warnings_simplefilter_obj, warnings_simplefilter);

constexpr ol_rom_map_elem_t warnings_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_warnings)},
    {OL_ROM_QSTR(OL_QSTR_warn), OL_ROM_PTR(&warnings_warn_obj)},
    {OL_ROM_QSTR(OL_QSTR_simplefilter), OL_ROM_PTR(&warnings_simplefilter_obj)},
};
OL_DEFINE_CONST_DICT(warnings_globals, warnings_globals_table);
extern const ol_obj_module_t warnings_module;
OL_DEFINE_CONST_MODULE(warnings_module, warnings_globals);

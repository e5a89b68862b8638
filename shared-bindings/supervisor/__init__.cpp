// The supervisor module: why this run started, a reload request, the next
// code file with its reload and stickiness policy, the previous run's
// traceback, settings, and the runtime and status-bar objects.
#include <cstring>

#include "py/argcheck.h"
#include "py/gc.h"
#include "py/misc.h"
#include "py/nlr.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/os/__init__.h"
#include "shared-bindings/supervisor/Runtime.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/lifecycle.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/settings.h"
#include "supervisor/shared/tick.h"

namespace {

// The reason passed here is the one that corresponds to RunReason.SUPERVISOR_RELOAD.
ol_obj_t supervisor_reload() {
    reload_initiate(RUN_REASON_SUPERVISOR_RELOAD);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(supervisor_reload_obj, supervisor_reload);

// The text of a str-or-None argument, or null for None.
const char *str_or_none(ol_obj_t arg, qstr name) {
    // Null keeps None distinct from an empty string, a difference that matters for
    // working_directory below.
    if (arg == ol_const_none) {
        return nullptr;
    }
    if (!ol_obj_is_str(arg)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), name, OL_QSTR_str,
                                OL_QSTR_None, ol_obj_get_type_qstr(arg));
    }
    return ol_obj_str_get_str(arg);
}

// Tries a stat and turns an exception into false. Any exception counts, so a path that cannot be
// examined for another reason is also reported as missing.
bool path_exists(const char *path) {
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        common_hal_os_stat(path);
        // The handler must be removed on the normal path, or it would stay registered after its
        // stack frame is gone. When stat raises, the jump has already removed it.
        nlr_pop();
        return true;
    }
    return false;
}

// Runs in three stages: check all arguments, drop the earlier choice, then build the new one as a
// single block and publish it. Keep the checks in front, since they can raise.
ol_obj_t supervisor_set_next_code_file(size_t n_args, const ol_obj_t *pos_args, ol_map_t *kw_args) {
    enum {
        ARG_filename,
        ARG_working_directory,
        ARG_reload_on_success,
        ARG_reload_on_error,
        ARG_sticky_on_success,
        ARG_sticky_on_error,
        ARG_sticky_on_reload
    };
    // The entries must stay in the order of the enum above, because args is indexed with those
    // names.
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_filename, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_working_directory, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_reload_on_success, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_reload_on_error, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_sticky_on_success, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_sticky_on_error, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_sticky_on_reload, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t args[7];
    ol_arg_parse_all(n_args, pos_args, kw_args, 7, allowed, args);
    const char *filename = str_or_none(args[ARG_filename].u_obj, OL_QSTR_filename);
    const char *working_directory = str_or_none(args[ARG_working_directory].u_obj, OL_QSTR_working_directory);
    // From here on None and an empty name are the same thing, and both still go through
    // path_exists.
    if (filename == nullptr) {
        filename = "";
    }
    // Checked before the old choice goes, so a bad call keeps it.
    if (!path_exists(filename)) {
        ol_raise_ValueError(OL_ERROR_TEXT("File not found"));
    }
    if (working_directory != nullptr && !path_exists(working_directory)) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), OL_QSTR_working_directory);
    }
    // The pointer is cleared along with the free because the code below can leave early, on a
    // cleared choice or a failed allocation, and must not leave a pointer to released memory
    // behind.
    if (next_code_configuration != nullptr) {
        port_free(next_code_configuration);
        next_code_configuration = nullptr;
    }
    // Each keyword sets its own bit, so the policies can be combined freely.
    uint8_t options = (args[ARG_reload_on_success].u_bool ? SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_SUCCESS : 0) |
                      (args[ARG_reload_on_error].u_bool ? SUPERVISOR_NEXT_CODE_OPT_RELOAD_ON_ERROR : 0) |
                      (args[ARG_sticky_on_success].u_bool ? SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_SUCCESS : 0) |
                      (args[ARG_sticky_on_error].u_bool ? SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_ERROR : 0) |
                      (args[ARG_sticky_on_reload].u_bool ? SUPERVISOR_NEXT_CODE_OPT_STICKY_ON_RELOAD : 0);
    // An empty name alone clears the choice. With at least one option set it is still stored, so
    // set_next_code_file(None, reload_on_error=True) records a policy without naming a file.
    if (options == 0 && filename[0] == '\0') {
        return ol_const_none;  // the choice is cleared
    }
    size_t name_len = std::strlen(filename);
    size_t dir_len = working_directory != nullptr ? std::strlen(working_directory) : 0;
    // One block holds the structure, the name and the optional directory, each text with its
    // terminating zero. For "code.py" and "/lib" that is the structure plus 7 + 1 + 4 + 1 = 13
    // bytes. A single port_free then releases everything.
    size_t size = sizeof(supervisor_next_code_info_t) + name_len + 1 + (working_directory != nullptr ? dir_len + 1 : 0);
    // Comes from the port heap and not from the Python heap, so the collector does not manage it;
    // the block stays until port_free is called on it.
    auto *info = static_cast<supervisor_next_code_info_t *>(port_malloc(size, false));
    if (info == nullptr) {
        m_malloc_fail(size);
    }
    // The texts begin directly behind the structure; characters need no alignment, so no padding
    // is required.
    char *name = reinterpret_cast<char *>(info + 1);
    std::memcpy(name, filename, name_len + 1);
    info->filename = name;
    // Null records that no directory was given, as opposed to an empty one.
    info->working_directory = nullptr;
    if (working_directory != nullptr) {
        // Skips the name and its terminating zero: after "code.py" the directory starts at byte 8
        // of the text area.
        char *dir = name + name_len + 1;
        std::memcpy(dir, working_directory, dir_len + 1);
        info->working_directory = dir;
    }
    // The extra flag is added only now, because the test for an empty choice above must see just
    // the options that the caller asked for.
    info->options = options | SUPERVISOR_NEXT_CODE_OPT_NEWLY_SET;
    // Published last, when all fields are filled in, so the global never points to a half-built
    // block.
    next_code_configuration = info;
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_next_code_file_obj, 1, supervisor_set_next_code_file);

// A 29-bit counter that first wraps 65536 ms after start.
ol_obj_t supervisor_ticks_ms() {
    // The added constant is 65536 less than 2 to the power of 29. At 0 ms the result is 536805376,
    // at 65535 ms it is 536870911, and at 65536 ms it is 0. Code that compares ticks therefore
    // meets the wrap about a minute after start.
    uint64_t ticks = (supervisor_ticks_ms64() + 0x1FFF0000u) % (1u << 29);
    return ol_obj_new_int(static_cast<ol_int_t>(ticks));
}
OL_DEFINE_CONST_FUN_OBJ_0(supervisor_ticks_ms_obj, supervisor_ticks_ms);

// A str over the kept text itself: it lives on the port heap until the next
// run that ends with an exception, which is after this run.
ol_obj_t supervisor_get_previous_traceback() {
    // A missing text and an empty one both mean that there is nothing to report.
    if (prev_traceback_string == nullptr || prev_traceback_string[0] == '\0') {
        return ol_const_none;
    }
    // Just the small str header is allocated on the Python heap; its data pointer refers to the
    // kept text, so a long traceback costs no second copy.
    auto *o = static_cast<ol_obj_str_t *>(ol_obj_malloc_helper(sizeof(ol_obj_str_t), &ol_type_str));
    o->hash = 0;
    o->len = std::strlen(prev_traceback_string);
    o->data = reinterpret_cast<const byte *>(prev_traceback_string);
    return ol_obj_from_ptr(o);
}
OL_DEFINE_CONST_FUN_OBJ_0(supervisor_get_previous_traceback_obj, supervisor_get_previous_traceback);

// Looks up a key and returns its value. If the settings cannot be opened or lack the key, the
// result is the caller's default, or None without one. Any other status raises ValueError, so a
// bad entry is not hidden behind the default.
ol_obj_t supervisor_get_setting(size_t n_args, const ol_obj_t *args) {
    const char *key = ol_obj_str_get_str(args[0]);
    ol_obj_t value;
    settings_err_t r = settings_get_obj(key, &value);
    if (r == SETTINGS_OK) {
        return value;
    }
    if (r == SETTINGS_ERR_OPEN || r == SETTINGS_ERR_NOT_FOUND) {
        // args[1] exists only when two arguments were passed, so the count is tested before it is
        // read.
        return n_args > 1 ? args[1] : ol_const_none;
    }
    ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), OL_QSTR_value);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(supervisor_get_setting_obj, 1, 2, supervisor_get_setting);

// The display terminal, stopped and started again at a new size. This board
// has no display, so there is no terminal to restart.
ol_obj_t supervisor_reset_terminal(ol_obj_t x_pixels, ol_obj_t y_pixels) {
    (void)static_cast<uint16_t>(ol_obj_get_int(x_pixels));
    (void)static_cast<uint16_t>(ol_obj_get_int(y_pixels));
    // The sizes are unused, but converting them keeps the argument check: something that is not a
    // number still raises.
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(supervisor_reset_terminal_obj, supervisor_reset_terminal);

// Parses nothing, so any mix of arguments leads to NotImplementedError and not to a complaint
// about the arguments.
ol_obj_t supervisor_set_usb_identification(size_t, const ol_obj_t *, ol_map_t *) {
    ol_raise_msg(&ol_type_NotImplementedError, nullptr);
}
OL_DEFINE_CONST_FUN_OBJ_KW(supervisor_set_usb_identification_obj, 0, supervisor_set_usb_identification);

// runtime and status_bar are ready-made objects, whereas RunReason is the type itself.
// SafeModeReason exists as a name but is None, so looking it up works and using a member of it
// does not.
constexpr ol_rom_map_elem_t supervisor_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_supervisor)},
    {OL_ROM_QSTR(OL_QSTR_runtime), OL_ROM_PTR(&supervisor_runtime_obj)},
    {OL_ROM_QSTR(OL_QSTR_reload), OL_ROM_PTR(&supervisor_reload_obj)},
    {OL_ROM_QSTR(OL_QSTR_RunReason), OL_ROM_PTR(&supervisor_run_reason_type)},
    {OL_ROM_QSTR(OL_QSTR_SafeModeReason), OL_ROM_WORD(ol_const_none)},
    {OL_ROM_QSTR(OL_QSTR_set_next_code_file), OL_ROM_PTR(&supervisor_set_next_code_file_obj)},
    {OL_ROM_QSTR(OL_QSTR_ticks_ms), OL_ROM_PTR(&supervisor_ticks_ms_obj)},
    {OL_ROM_QSTR(OL_QSTR_get_previous_traceback), OL_ROM_PTR(&supervisor_get_previous_traceback_obj)},
    {OL_ROM_QSTR(OL_QSTR_get_setting), OL_ROM_PTR(&supervisor_get_setting_obj)},
    {OL_ROM_QSTR(OL_QSTR_reset_terminal), OL_ROM_PTR(&supervisor_reset_terminal_obj)},
    {OL_ROM_QSTR(OL_QSTR_set_usb_identification), OL_ROM_PTR(&supervisor_set_usb_identification_obj)},
    {OL_ROM_QSTR(OL_QSTR_status_bar), OL_ROM_PTR(&shared_module_supervisor_status_bar_obj)},
};

}  // namespace

OL_DEFINE_CONST_DICT(supervisor_module_globals, supervisor_module_globals_table);
// The extern declaration gives the const module object a name that other source files can link to.
extern const ol_obj_module_t ol_module_supervisor;
OL_DEFINE_CONST_MODULE(ol_module_supervisor, supervisor_module_globals);

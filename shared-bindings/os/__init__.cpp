// The os module's Python face: str paths in, the implementation's answers out.
#include "shared-bindings/os/__init__.h"

#include "py/argcheck.h"
#include "py/objattrtuple.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/version.h"

// Adapts script arguments for the os implementation: text arguments are type-checked and turned
// into C strings, the matching common_hal_os call does the work, and its object or None goes back
// to the script. Failures of the file calls are not examined here, since those calls return no
// status. The uname answer is the exception to this path: it is a constant tuple of constant
// strings built at compile time. The module table at the end decides which names scripts see.
#define OL_DEFINE_CONST_STR(obj_name, text)                  \
    constexpr byte obj_name##_data[] = text;                 \
    constexpr ol_obj_str_t obj_name = {{&ol_type_str}, 0, sizeof(obj_name##_data) - 1, obj_name##_data}

// The length is taken from the array without its terminating NUL: this text occupies 8 bytes and
// gets length 7. The macro relies on sizeof, so it needs a string literal and not a pointer.
OL_DEFINE_CONST_STR(os_uname_sysname_obj, "rp2350a");
OL_DEFINE_CONST_STR(os_uname_release_obj, VELMORA_VERSION_STRING);
// Adjacent literals are joined by the compiler, so both macros must expand to string literals.
OL_DEFINE_CONST_STR(os_uname_version_obj, VELMORA_VERSION_STRING " on " VELMORA_BUILD_DATE);
OL_DEFINE_CONST_STR(os_uname_machine_obj, "Raspberry Pi Pico 2 with rp2350a");

// Names and values are matched by position, so this order must stay the same as the order of the
// items in the tuple below. The nodename item reuses the sysname string object.
constexpr uint16_t os_uname_fields[] = {OL_QSTR_sysname, OL_QSTR_nodename, OL_QSTR_release, OL_QSTR_version,
                                        OL_QSTR_machine};
constexpr ol_rom_obj_attrtuple_t<5> os_uname_info_obj = {
    {&ol_type_attrtuple},
    5,
    {OL_ROM_PTR(&os_uname_sysname_obj), OL_ROM_PTR(&os_uname_sysname_obj), OL_ROM_PTR(&os_uname_release_obj),
     OL_ROM_PTR(&os_uname_version_obj), OL_ROM_PTR(&os_uname_machine_obj)},
    os_uname_fields};

static ol_obj_t os_uname() { return ol_obj_from_ptr(&os_uname_info_obj); }
OL_DEFINE_CONST_FUN_OBJ_0(os_uname_obj, os_uname);

// Gives the path and key arguments one shared check, so a wrong type raises TypeError before the
// implementation is called. The name goes into the message: an int passed as path reads "path must
// be of type str, not int".
static const char *str_arg(ol_obj_t o, qstr name) {
    if (!ol_obj_is_str(o)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), name, OL_QSTR_str,
                                ol_obj_get_type_qstr(o));
    }
    return ol_obj_str_get_str(o);
}

static ol_obj_t os_chdir(ol_obj_t path) {
    common_hal_os_chdir(str_arg(path, OL_QSTR_path));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(os_chdir_obj, os_chdir);

static ol_obj_t os_getcwd() { return common_hal_os_getcwd(); }
OL_DEFINE_CONST_FUN_OBJ_0(os_getcwd_obj, os_getcwd);

static ol_obj_t os_getenv(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_key, ARG_default };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_key, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_default, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    // Only the key has to be a str. The default is handed on unchecked, so it may be any object,
    // and it is None when the caller omits it.
    return common_hal_os_getenv(str_arg(vals[ARG_key].u_obj, OL_QSTR_key), vals[ARG_default].u_obj);
}
OL_DEFINE_CONST_FUN_OBJ_KW(os_getenv_obj, 1, os_getenv);

static ol_obj_t os_listdir(size_t n_args, const ol_obj_t *args) {
    // Without an argument the current directory is listed, by asking the implementation for its
    // path. A caller who passes None has still passed one argument, so that raises TypeError.
    const char *path = n_args == 1 ? str_arg(args[0], OL_QSTR_path) : ol_obj_str_get_str(common_hal_os_getcwd());
    return common_hal_os_listdir(path);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(os_listdir_obj, 0, 1, os_listdir);

static ol_obj_t os_mkdir(ol_obj_t path) {
    common_hal_os_mkdir(str_arg(path, OL_QSTR_path));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(os_mkdir_obj, os_mkdir);

static ol_obj_t os_remove(ol_obj_t path) {
    common_hal_os_remove(str_arg(path, OL_QSTR_path));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(os_remove_obj, os_remove);

static ol_obj_t os_rename(ol_obj_t old_path, ol_obj_t new_path) {
    // Both paths are checked before the rename begins. C++ leaves the order of evaluating the two
    // arguments open, so when both are wrong either one may be named in the error.
    common_hal_os_rename(str_arg(old_path, OL_QSTR_old_path), str_arg(new_path, OL_QSTR_new_path));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(os_rename_obj, os_rename);

static ol_obj_t os_rmdir(ol_obj_t path) {
    common_hal_os_rmdir(str_arg(path, OL_QSTR_path));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(os_rmdir_obj, os_rmdir);

static ol_obj_t os_stat(ol_obj_t path) { return common_hal_os_stat(str_arg(path, OL_QSTR_path)); }
OL_DEFINE_CONST_FUN_OBJ_1(os_stat_obj, os_stat);

static ol_obj_t os_statvfs(ol_obj_t path) { return common_hal_os_statvfs(str_arg(path, OL_QSTR_path)); }
OL_DEFINE_CONST_FUN_OBJ_1(os_statvfs_obj, os_statvfs);

static ol_obj_t os_sync() {
    common_hal_os_sync();
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(os_sync_obj, os_sync);

static ol_obj_t os_urandom(ol_obj_t size_in) {
    // A negative size is refused before the conversion to size_t, which would turn it into an
    // enormous allocation. Zero is allowed and yields an empty bytes object.
    ol_int_t size = ol_arg_validate_int_min(ol_obj_get_int(size_in), 0, OL_QSTR_size);
    ol_obj_t result = ol_obj_new_bytes_of_zeros(static_cast<size_t>(size));
    size_t len;
    const byte *data = ol_obj_str_get_data(result, &len);
    // Bytes objects are immutable to scripts, so the const is cast away to fill this one in place.
    // That is acceptable only because the object is new and has not yet been returned. If the
    // source fails, the exception keeps the unfilled buffer from reaching the caller.
    if (!common_hal_os_urandom(const_cast<byte *>(data), static_cast<uint32_t>(len))) {
        ol_raise_NotImplementedError(OL_ERROR_TEXT("No hardware random available"));
    }
    return result;
}
OL_DEFINE_CONST_FUN_OBJ_1(os_urandom_obj, os_urandom);

static ol_obj_t os_utime(ol_obj_t path, ol_obj_t times) {
    common_hal_os_utime(str_arg(path, OL_QSTR_path), times);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(os_utime_obj, os_utime);

// Both remove and unlink map to the same function object, so a change to one changes the other.
constexpr ol_rom_map_elem_t os_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_os)},
    {OL_ROM_QSTR(OL_QSTR_uname), OL_ROM_PTR(&os_uname_obj)},
    {OL_ROM_QSTR(OL_QSTR_chdir), OL_ROM_PTR(&os_chdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_getcwd), OL_ROM_PTR(&os_getcwd_obj)},
    {OL_ROM_QSTR(OL_QSTR_getenv), OL_ROM_PTR(&os_getenv_obj)},
    {OL_ROM_QSTR(OL_QSTR_listdir), OL_ROM_PTR(&os_listdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_mkdir), OL_ROM_PTR(&os_mkdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_remove), OL_ROM_PTR(&os_remove_obj)},
    {OL_ROM_QSTR(OL_QSTR_rename), OL_ROM_PTR(&os_rename_obj)},
    {OL_ROM_QSTR(OL_QSTR_rmdir), OL_ROM_PTR(&os_rmdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_stat), OL_ROM_PTR(&os_stat_obj)},
    {OL_ROM_QSTR(OL_QSTR_statvfs), OL_ROM_PTR(&os_statvfs_obj)},
    {OL_ROM_QSTR(OL_QSTR_unlink), OL_ROM_PTR(&os_remove_obj)},
    {OL_ROM_QSTR(OL_QSTR_utime), OL_ROM_PTR(&os_utime_obj)},
    {OL_ROM_QSTR(OL_QSTR_sync), OL_ROM_PTR(&os_sync_obj)},
    {OL_ROM_QSTR(OL_QSTR_urandom), OL_ROM_PTR(&os_urandom_obj)},
    {OL_ROM_QSTR(OL_QSTR_sep), OL_ROM_QSTR(OL_QSTR__slash_)},
};
OL_DEFINE_CONST_DICT(os_module_globals, os_module_globals_table);
// Gives the constant module external linkage, which a namespace-scope const would otherwise lack.
extern const ol_obj_module_t ol_module_os;
OL_DEFINE_CONST_MODULE(ol_module_os, os_module_globals);

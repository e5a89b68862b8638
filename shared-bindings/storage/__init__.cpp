// The storage module's Python face: mounting FAT filesystems into the mount
// table, changing the drive's write rules, erasing the drive.
#include "shared-bindings/storage/__init__.h"

#include "extmod/vfs_fat.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstr.h"
#include "py/runtime.h"

// Turns the calls of the Python storage module into calls of the common_hal_storage functions,
// doing the argument parsing and type checks before anything is changed. Path arguments of mount,
// remount and getmount pass through path_arg, which raises a TypeError naming the argument if it
// is not a string. Umount does its own string test, because it also takes a filesystem object.
// Erasing ends in a call that does not return, and the names for changing the USB drive share one
// function that just raises.
static const char *path_arg(ol_obj_t o, qstr name) {
    if (!ol_obj_is_str(o)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), name, OL_QSTR_str,
                                ol_obj_get_type_qstr(o));
    }
    return ol_obj_str_get_str(o);
}

// The function object is declared with a minimum of 0 arguments, so it is the OL_ARG_REQUIRED
// flags that reject a call without a filesystem or a mount path. The readonly flag is accepted by
// keyword alone.
static ol_obj_t storage_mount(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_filesystem, ARG_mount_path, ARG_readonly };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_filesystem, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_mount_path, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_readonly, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    // The filesystem has to be a VfsFat object; this is checked before the path is, so a call with
    // both wrong reports the filesystem.
    ol_obj_t fs = ol_arg_validate_type(vals[ARG_filesystem].u_obj, &ol_type_vfs_fat, OL_QSTR_filesystem);
    common_hal_storage_mount(fs, path_arg(vals[ARG_mount_path].u_obj, OL_QSTR_mount_path), vals[ARG_readonly].u_bool);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(storage_mount_obj, 0, storage_mount);

// A string is taken as a mount path and anything else as the mounted object itself, which is
// handed on without a type check here.
static ol_obj_t storage_umount(ol_obj_t mnt) {
    if (ol_obj_is_str(mnt)) {
        common_hal_storage_umount_path(ol_obj_str_get_str(mnt));
    } else {
        common_hal_storage_umount_object(mnt);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(storage_umount_obj, storage_umount);

// Unlike in mount, readonly may also be given by position here; the switch for write protection
// must be named. Both default to False, so remount("/") asks for a writable drive with the
// protection left on.
static ol_obj_t storage_remount(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_mount_path, ARG_readonly, ARG_disable_concurrent_write_protection };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_mount_path, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_readonly, OL_ARG_BOOL, ol_arg_val_t::of_bool(false)},
        {OL_QSTR_disable_concurrent_write_protection, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[3];
    ol_arg_parse_all(n_args, args, kw_args, 3, allowed, vals);
    common_hal_storage_remount(path_arg(vals[ARG_mount_path].u_obj, OL_QSTR_mount_path), vals[ARG_readonly].u_bool,
                               vals[ARG_disable_concurrent_write_protection].u_bool);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(storage_remount_obj, 1, storage_remount);

static ol_obj_t storage_getmount(ol_obj_t mount_path) {
    return common_hal_storage_getmount(path_arg(mount_path, OL_QSTR_mount_path));
}
OL_DEFINE_CONST_FUN_OBJ_1(storage_getmount_obj, storage_getmount);

// There is no return statement because the erase call at the end is declared noreturn.
static ol_obj_t storage_erase_filesystem(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_extended, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
    };
    ol_arg_val_t vals[1];
    ol_arg_parse_all(n_args, args, kw_args, 1, allowed, vals);
    // The test is for truth, not for the value True: None, False and 0 go on to the erase, while 1
    // raises NotImplementedError with the text "extended=True".
    if (vals[0].u_obj != ol_const_none && ol_obj_is_true(vals[0].u_obj)) {
        ol_raise_NotImplementedError_varg(OL_ERROR_TEXT("%q=%q"), OL_QSTR_extended, OL_QSTR_True);
    }
    common_hal_storage_erase_filesystem(false);
}
OL_DEFINE_CONST_FUN_OBJ_KW(storage_erase_filesystem_obj, 0, storage_erase_filesystem);

// Raises on every call, so no return value is needed.
static ol_obj_t storage_usb_drive_change() {
    ol_raise_RuntimeError(OL_ERROR_TEXT("Cannot change USB devices now"));
}
OL_DEFINE_CONST_FUN_OBJ_0(storage_usb_drive_change_obj, storage_usb_drive_change);

// The three names for changing the USB drive point to the same function object, so a change to
// storage_usb_drive_change affects them all.
constexpr ol_rom_map_elem_t storage_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_storage)},
    {OL_ROM_QSTR(OL_QSTR_mount), OL_ROM_PTR(&storage_mount_obj)},
    {OL_ROM_QSTR(OL_QSTR_umount), OL_ROM_PTR(&storage_umount_obj)},
    {OL_ROM_QSTR(OL_QSTR_remount), OL_ROM_PTR(&storage_remount_obj)},
    {OL_ROM_QSTR(OL_QSTR_getmount), OL_ROM_PTR(&storage_getmount_obj)},
    {OL_ROM_QSTR(OL_QSTR_erase_filesystem), OL_ROM_PTR(&storage_erase_filesystem_obj)},
    {OL_ROM_QSTR(OL_QSTR_disable_usb_drive), OL_ROM_PTR(&storage_usb_drive_change_obj)},
    {OL_ROM_QSTR(OL_QSTR_enable_usb_drive), OL_ROM_PTR(&storage_usb_drive_change_obj)},
    {OL_ROM_QSTR(OL_QSTR_unsafe_disable_usb_drive), OL_ROM_PTR(&storage_usb_drive_change_obj)},
    {OL_ROM_QSTR(OL_QSTR_VfsFat), OL_ROM_PTR(&ol_type_vfs_fat)},
};
OL_DEFINE_CONST_DICT(storage_module_globals, storage_module_globals_table);
// Declared extern first because a const definition would otherwise be visible in this source file
// alone.
extern const ol_obj_module_t ol_module_storage;
OL_DEFINE_CONST_MODULE(ol_module_storage, storage_module_globals);

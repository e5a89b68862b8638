// storage.mount, umount, remount and getmount over the mount table: new
// mounts go at the head, may not cover "/" or sit inside another mounted
// filesystem other than the drive, and need an existing directory.
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "shared-bindings/os/__init__.h"
#include "shared-bindings/storage/__init__.h"
#include "supervisor/filesystem.h"

static bool is_root(const char *path) { return path[0] == '/' && path[1] == '\0'; }

// A directory exists at path (exceptions mean it does not).
static bool directory_exists(const char *path) {
    nlr_buf_t nlr;
    // nlr_push returns 0 on the direct path and nonzero when an exception jumps back here. The
    // handler must be popped before a normal return, or a later exception would jump into a dead
    // stack frame; a raise has already removed it.
    if (nlr_push(&nlr) == 0) {
        ol_obj_t st = common_hal_os_stat(path);
        ol_obj_t *items;
        size_t n;
        ol_obj_get_array(st, &n, &items);
        bool dir = n > 0 && (ol_obj_get_int(items[0]) & 0x4000) != 0;
        nlr_pop();
        return dir;
    }
    return false;
}

// Matches a mount point as a whole: "/sd" is found by "/sd" but not by "/sd/a". Callers pass an
// absolute path, the form in which mount stores it.
static ol_vfs_mount_t *find_exact(const char *path) {
    size_t len = std::strlen(path);
    for (ol_vfs_mount_t *vfs = ol_vfs_mount_table(); vfs != nullptr; vfs = vfs->next) {
        if (vfs->len == len && std::memcmp(vfs->str, path, len) == 0) {
            return vfs;
        }
    }
    return nullptr;
}

// Every check, and the filesystem's own mount method, runs before the table is touched, so an
// exception leaves the table as it was.
void common_hal_storage_mount(ol_obj_t vfs_obj, const char *mount_path, bool readonly) {
    const char *path = common_hal_os_path_abspath(mount_path);
    ol_vfs_mount_t *entry = m_new<ol_vfs_mount_t>(1);
    entry->str = path;
    entry->len = std::strlen(path);
    entry->obj = vfs_obj;
    entry->next = nullptr;
    if (!is_root(path) && !directory_exists(path)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Mount point directory missing"));
    }
    const char *rest;
    ol_vfs_mount_t *existing = ol_vfs_lookup_path(path, &rest);
    bool covers_root = is_root(path) && find_exact("/") != nullptr;
    // A mount at "/" has length 1 and may hold further mount points. With a mount at "/sd", length
    // 3, both "/sd/x" and a second "/sd" are refused.
    bool inside_mount = existing != OL_VFS_NONE && existing != OL_VFS_ROOT && existing->len != 1;
    if (covers_root || inside_mount || (is_root(path) && existing != OL_VFS_ROOT && existing != OL_VFS_NONE)) {
        ol_raise_OSError(1);  // EPERM
    }
    // ol_load_method fills the first two slots with the method and its self; the two arguments
    // follow.
    ol_obj_t meth[4];
    ol_load_method(vfs_obj, OL_QSTR_mount, meth);
    meth[2] = ol_obj_new_bool(readonly);
    meth[3] = ol_const_false;
    ol_call_method_n_kw(2, 0, meth);
    fs_user_mount_t *fs = ol_obj_to_ptr<fs_user_mount_t>(vfs_obj);
    // Writing belongs to one side at a time: read-only for the program means writable over USB.
    filesystem_set_writable_by_usb(fs, readonly);
    filesystem_set_concurrent_write_protection(fs, true);
    ol_vfs_mount_insert(entry);
}

void common_hal_storage_umount_path(const char *mount_path) {
    ol_vfs_mount_t *vfs = find_exact(common_hal_os_path_abspath(mount_path));
    if (vfs == nullptr) {
        ol_raise_OSError(22);  // EINVAL
    }
    common_hal_storage_umount_object(vfs->obj);
}

void common_hal_storage_umount_object(ol_obj_t vfs_obj) { ol_vfs_umount(vfs_obj); }

ol_obj_t common_hal_storage_getmount(const char *mount_path) {
    ol_vfs_mount_t *vfs = find_exact(common_hal_os_path_abspath(mount_path));
    if (vfs == nullptr) {
        ol_raise_OSError(22);  // EINVAL
    }
    return vfs->obj;
}

void common_hal_storage_remount(const char *mount_path, bool readonly, bool disable_concurrent_write_protection) {
    const char *path = common_hal_os_path_abspath(mount_path);
    const char *rest;
    fs_user_mount_t *fs = filesystem_for_path(path, &rest);
    // What remains of the path after the mount point must be empty or "/"; a remainder such as
    // "/a" names something inside the filesystem and is refused.
    if (fs == nullptr || !(is_root(path) || rest[0] == '\0' || is_root(rest))) {
        ol_raise_OSError(22);  // EINVAL: not a mount point
    }
    filesystem_set_writable_by_usb(fs, readonly);
    filesystem_set_concurrent_write_protection(fs, !disable_concurrent_write_protection);
}

// The os operations over the mount table: absolute paths against the current
// directory, lookups that hand each filesystem the path inside it, and the
// answers for the virtual root, which no filesystem holds.
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"
#include "py/vstr.h"
#include "shared-bindings/os/__init__.h"
#include "shared/fatfs/diskio.h"

// Serves file and directory calls by finding the mount that holds a path and calling the method of
// the same purpose on its filesystem object. Most calls first make the path absolute, then lookup
// splits it into a mount and the path inside that mount. The current directory is kept twice, as
// text for building paths and as the current mount, and chdir sets both. When a path names the
// virtual root, chdir, listdir and statvfs turn to the filesystem mounted at "/" if there is one,
// while stat answers by itself.
static const char *cwd_text() {
    if (OL_STATE_VM(cwd) == OL_OBJ_NULL || OL_STATE_VM(cwd) == ol_const_none) {
        OL_STATE_VM(cwd) = ol_obj_new_qstr(OL_QSTR__slash_);
    }
    return ol_obj_str_get_str(OL_STATE_VM(cwd));
}

// True when the text has a ".." component.
static bool has_dotdot(const char *p) {
    for (const char *s = std::strstr(p, "/.."); s != nullptr; s = std::strstr(s + 1, "/..")) {
        // The character after the dots decides: "/../a" and "/.." match, but "/..a" and "/..." are
        // ordinary names.
        if (s[3] == '/' || s[3] == '\0') {
            return true;
        }
    }
    return false;
}

const char *common_hal_os_path_abspath(const char *path) {
    const char *base = path[0] == '/' ? "" : cwd_text();
    size_t base_len = std::strlen(base), path_len = std::strlen(path);
    // sep also counts as 0 or 1 in the sizes below. From "/lib", "a.py" gives "/lib/a.py"; from
    // "/", whose slash is already there, it gives "/a.py".
    bool sep = base_len > 0 && base[base_len - 1] != '/';
    char *out = m_new<char>(base_len + sep + path_len + 1);
    std::memcpy(out, base, base_len);
    if (sep) {
        out[base_len] = '/';
    }
    std::memcpy(out + base_len + sep, path, path_len + 1);
    // Without a ".." the joined text is returned as it is, so "." components and doubled slashes
    // stay in it.
    if (!has_dotdot(out)) {
        return out;
    }
    // Rebuild in place, one component at a time; ".." drops itself and the
    // component before it, never the root.
    char *w = out;  // end of what is kept; out[0] is the root's "/"
    const char *r = out;
    // For "/lib/sub/../a", "/lib" and "/sub" are kept, ".." takes w back to the slash before
    // "sub", and "/a" is written over it, which gives "/lib/a". The kept text never grows past
    // what has been read, so working in place is possible.
    while (*r != '\0') {
        while (*r == '/') {
            r++;
        }
        const char *start = r;
        while (*r != '\0' && *r != '/') {
            r++;
        }
        size_t n = static_cast<size_t>(r - start);
        if (n == 0 || (n == 1 && start[0] == '.')) {
            continue;
        }
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            // Stops on the slash of the dropped component, which the next component overwrites. At
            // the root w equals out and nothing moves.
            while (w > out && *--w != '/') {
            }
            continue;
        }
        *w++ = '/';
        // Source and target may overlap once something has been dropped, hence memmove.
        std::memmove(w, start, n);
        w += n;
    }
    // Every component was cancelled, as in "/lib/..", so the root remains.
    if (w == out) {
        *w++ = '/';
    }
    *w = '\0';
    return out;
}

static ol_vfs_mount_t *lookup(const char *path, ol_obj_t *rest_out, bool dir) {
    const char *rest;
    ol_vfs_mount_t *vfs = ol_vfs_lookup_path(path, &rest);
    // For these two results rest_out is left unset, so a caller must supply its own path before
    // using it.
    if (vfs == OL_VFS_NONE || vfs == OL_VFS_ROOT) {
        return vfs;
    }
    size_t len = std::strlen(rest);
    if (dir) {
        // Directory calls drop trailing slashes, so "/sub/" becomes "/sub", but a lone "/" stays.
        while (len > 1 && rest[len - 1] == '/') {
            len--;
        }
    }
    *rest_out = ol_obj_new_str(rest, len);
    return vfs;
}

// The mount at "/", if any.
static ol_vfs_mount_t *root_mount() {
    for (ol_vfs_mount_t *vfs = ol_vfs_mount_table(); vfs != nullptr; vfs = vfs->next) {
        // A mount path of length 1 can only be "/".
        if (vfs->len == 1) {
            return vfs;
        }
    }
    return nullptr;
}

static ol_obj_t call1(ol_vfs_mount_t *vfs, qstr meth, ol_obj_t arg) { return ol_vfs_proxy_call(vfs, meth, 1, &arg); }

// A directory the filesystem refuses leaves the current directory as it was.
void common_hal_os_chdir(const char *path) {
    const char *abs = common_hal_os_path_abspath(path);
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(abs, &rest, true);
    if (vfs == OL_VFS_ROOT) {
        vfs = root_mount();
        if (vfs != nullptr) {
            // The filesystem keeps a current directory of its own, so it is moved to its root as
            // well.
            call1(vfs, OL_QSTR_chdir, ol_obj_new_qstr(OL_QSTR__slash_));
        }
    } else if (vfs == OL_VFS_NONE) {
        ol_raise_OSError(19);  // ENODEV
    } else {
        call1(vfs, OL_QSTR_chdir, rest);
    }
    // Both records change only after the filesystem has accepted the directory, since the calls
    // above may raise. The mount is null when the virtual root has no filesystem behind it.
    ol_vfs_cur() = vfs;
    OL_STATE_VM(cwd) = ol_obj_new_str_from_cstr(abs);
}

ol_obj_t common_hal_os_getcwd() {
    // Called for its effect: it sets the directory to "/" if none has been set yet.
    cwd_text();
    return OL_STATE_VM(cwd);
}

ol_obj_t common_hal_os_listdir(const char *path) {
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &rest, true);
    if (vfs == OL_VFS_ROOT) {
        vfs = root_mount();
        if (vfs == nullptr) {
            return ol_obj_new_list(0, nullptr);
        }
        rest = ol_obj_new_qstr(OL_QSTR__slash_);
    }
    ol_obj_t iter = call1(vfs, OL_QSTR_ilistdir, rest);
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    ol_obj_t entry;
    while ((entry = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        ol_obj_t *items;
        size_t n;
        ol_obj_get_array(entry, &n, &items);
        // The first item of each ilistdir entry is the name; the rest is dropped.
        ol_obj_list_append(list, items[0]);
        // Background work runs between entries so that a long directory does not hold it up.
        background_callback_run_all();
    }
    return list;
}

void common_hal_os_mkdir(const char *path) {
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &rest, true);
    // An inside path of exactly "/" means that the path names the mount point itself, which
    // already exists.
    if (vfs == OL_VFS_ROOT ||
        (vfs != OL_VFS_NONE && ol_obj_str_get_str(rest)[0] == '/' && ol_obj_str_get_str(rest)[1] == '\0')) {
        ol_raise_OSError(17);  // EEXIST: a mount point
    }
    call1(vfs, OL_QSTR_mkdir, rest);
}

void common_hal_os_remove(const char *path) {
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &rest, false);
    call1(vfs, OL_QSTR_remove, rest);
}

void common_hal_os_rmdir(const char *path) {
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &rest, true);
    call1(vfs, OL_QSTR_rmdir, rest);
}

void common_hal_os_rename(const char *old_path, const char *new_path) {
    ol_obj_t args[2] = {OL_OBJ_NULL, OL_OBJ_NULL};
    ol_vfs_mount_t *old_vfs = lookup(old_path, &args[0], false);
    ol_vfs_mount_t *new_vfs = lookup(new_path, &args[1], false);
    // A rename is carried out by a single filesystem, so both paths must lie on the same mount.
    if (old_vfs != new_vfs) {
        ol_raise_OSError(1);  // EPERM: across filesystems
    }
    ol_vfs_proxy_call(old_vfs, OL_QSTR_rename, 2, args);
}

ol_obj_t common_hal_os_stat(const char *path) {
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &rest, false);
    if (vfs == OL_VFS_ROOT) {
        ol_obj_t items[10];
        // 0x4000 is the directory bit of the mode field; the other nine fields are zero.
        items[0] = ol_obj_new_small_int(0x4000);
        for (int i = 1; i < 10; i++) {
            items[i] = ol_obj_new_small_int(0);
        }
        return ol_obj_new_tuple(10, items);
    }
    return call1(vfs, OL_QSTR_stat, rest);
}

ol_obj_t common_hal_os_statvfs(const char *path) {
    ol_obj_t rest = OL_OBJ_NULL;
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &rest, false);
    if (vfs == OL_VFS_ROOT) {
        vfs = root_mount();
        if (vfs == nullptr) {
            ol_obj_t items[10];
            for (int i = 0; i < 9; i++) {
                items[i] = ol_obj_new_small_int(0);
            }
            // With nothing mounted at "/", all sizes are zero and only the last field, the longest
            // file name, has a value.
            items[9] = ol_obj_new_small_int(96);
            return ol_obj_new_tuple(10, items);
        }
        rest = ol_obj_new_qstr(OL_QSTR__slash_);
    }
    return call1(vfs, OL_QSTR_statvfs, rest);
}

void common_hal_os_utime(const char *path, ol_obj_t times) {
    ol_obj_t args[2] = {OL_OBJ_NULL, times};
    ol_vfs_mount_t *vfs = lookup(common_hal_os_path_abspath(path), &args[0], false);
    ol_vfs_proxy_call(vfs, OL_QSTR_utime, 2, args);
}

void common_hal_os_sync() {
    for (ol_vfs_mount_t *vfs = ol_vfs_mount_table(); vfs != nullptr; vfs = vfs->next) {
        // The type check must come first, because the cast below is valid only for FAT mounts.
        // Other filesystems are passed over.
        if (ol_obj_is_type(vfs->obj, &ol_type_vfs_fat)) {
            disk_ioctl(&ol_obj_to_ptr<fs_user_mount_t>(vfs->obj)->disk, CTRL_SYNC, nullptr);
        }
    }
}

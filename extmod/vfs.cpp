// Path resolution through the mount table, filesystem calls by name, the
// built-in open and the import system's stat over the mounted filesystems.
#include "extmod/vfs.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/builtin.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"

// Routes a path to one of the filesystems mounted in a linked table, then calls that filesystem's
// methods by name. Opening a file and the import check both start with the lookup, which yields an
// entry or one of two sentinels, plus the path as that filesystem should see it. The proxy call
// turns the sentinels into OSError, while the import check answers them as missing without
// raising. The table head and the current entry are shared interpreter state, so unmounting has to
// keep both consistent.
ol_vfs_mount_t *&ol_vfs_mount_table() {
    return *reinterpret_cast<ol_vfs_mount_t **>(&OL_STATE_VM(vfs_mount_table));
}
// Returned by reference so that callers can assign through it. Null has the same value as
// OL_VFS_ROOT and means that relative paths start at the virtual root.
ol_vfs_mount_t *&ol_vfs_cur() { return *reinterpret_cast<ol_vfs_mount_t **>(&OL_STATE_VM(vfs_cur)); }

ol_vfs_mount_t *ol_vfs_lookup_path(const char *path, const char **path_out) {
    // Callers build their path argument before they look at the answer, so
    // even no match leaves a path to read.
    *path_out = path;
    if (path[0] != '/' && ol_vfs_cur() != nullptr) {
        *path_out = path;
        return ol_vfs_cur();
    }
    bool absolute = path[0] == '/';
    if (absolute) {
        path++;
    }
    // Reached by "/", and by "" when there is no current filesystem; even a filesystem mounted at
    // "/" is not consulted for these.
    if (path[0] == '\0') {
        *path_out = path;
        return OL_VFS_ROOT;
    }
    size_t path_len = std::strlen(path);
    // The first match wins, so entries that stand behind a root mount in the list are not reached.
    for (ol_vfs_mount_t *vfs = ol_vfs_mount_table(); vfs != nullptr; vfs = vfs->next) {
        if (vfs->len == 1) {
            // The root mount answers for every path, with its "/" restored.
            *path_out = absolute ? path - 1 : path;
            return vfs;
        }
        // The mount point is compared without its leading slash, and the match must end at a path
        // separator. With "/sd" mounted, name_len is 2: "/sd/a.txt" leaves "/a.txt", "/sd" leaves
        // "/", and "/sdx" does not match.
        size_t name_len = vfs->len - 1;
        if (path_len >= name_len && std::strncmp(path, vfs->str + 1, name_len) == 0 &&
            (path[name_len] == '/' || path[name_len] == '\0')) {
            *path_out = path[name_len] == '\0' ? "/" : path + name_len;
            return vfs;
        }
    }
    return OL_VFS_NONE;
}

ol_obj_t ol_vfs_proxy_call(ol_vfs_mount_t *vfs, qstr meth_name, size_t n_args, const ol_obj_t *args) {
    // Both sentinels must be ruled out before vfs->obj is read, as neither points to an entry.
    if (vfs == OL_VFS_NONE) {
        ol_raise_OSError(19);  // ENODEV
    }
    if (vfs == OL_VFS_ROOT) {
        ol_raise_OSError(1);  // EPERM
    }
    // Holds the function, self and two arguments, so n_args must not exceed 2.
    ol_obj_t meth[2 + 2];
    ol_load_method(vfs->obj, meth_name, meth);
    for (size_t i = 0; i < n_args; i++) {
        meth[2 + i] = args[i];
    }
    return ol_call_method_n_kw(n_args, 0, meth);
}

void ol_vfs_mount_insert(ol_vfs_mount_t *entry) {
    entry->next = ol_vfs_mount_table();
    ol_vfs_mount_table() = entry;
}

ol_obj_t ol_vfs_umount(ol_obj_t mnt) {
    const char *str = nullptr;
    size_t len = 0;
    if (ol_obj_is_str(mnt)) {
        str = reinterpret_cast<const char *>(ol_obj_str_get_data(mnt, &len));
    }
    // Walking the links rather than the entries lets the head and a middle entry be removed by the
    // same assignment. A string must equal the whole mount point, slash included; anything else is
    // matched by object identity.
    for (ol_vfs_mount_t **link = &ol_vfs_mount_table(); *link != nullptr; link = &(*link)->next) {
        ol_vfs_mount_t *vfs = *link;
        bool match = str != nullptr ? (vfs->len == len && std::memcmp(vfs->str, str, len) == 0) : vfs->obj == mnt;
        if (!match) {
            continue;
        }
        *link = vfs->next;
        // The entry is detached before the filesystem's own umount runs, so an exception from that
        // method leaves it unmounted all the same.
        if (ol_vfs_cur() == vfs) {
            ol_vfs_cur() = nullptr;
        }
        ol_obj_t meth[2];
        ol_load_method(vfs->obj, OL_QSTR_umount, meth);
        ol_call_method_n_kw(0, 0, meth);
        return ol_const_none;
    }
    ol_raise_OSError(22);  // EINVAL
}

ol_obj_t ol_vfs_open(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_file, ARG_mode };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_file, OL_ARG_OBJ | OL_ARG_REQUIRED, {}},
        {OL_QSTR_mode, OL_ARG_OBJ, ol_arg_val_t(OL_ROM_QSTR(OL_QSTR_r))},
    };
    ol_arg_val_t vals[2];
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    const char *rest;
    ol_vfs_mount_t *vfs = ol_vfs_lookup_path(ol_obj_str_get_str(vals[ARG_file].u_obj), &rest);
    ol_obj_t call_args[2] = {ol_obj_new_str_from_cstr(rest), vals[ARG_mode].u_obj};
    return ol_vfs_proxy_call(vfs, OL_QSTR_open, 2, call_args);
}
constexpr ol_obj_fun_builtin_var_t ol_builtin_open_obj = {
    {&ol_type_fun_builtin_var}, ol_obj_fun_make_sig(1, OL_OBJ_FUN_ARGS_MAX, true), {.kw = ol_vfs_open}};

// The stat of a filesystem without a native check: any exception means the
// path is missing.
static ol_import_stat_t stat_by_method(ol_vfs_mount_t *vfs, const char *rest) {
    // nlr_push returns 0 on the direct path and nonzero when an exception jumps back here, which
    // leads to the last return. The direct path must pop the buffer before it leaves this frame.
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_obj_t path = ol_obj_new_str_from_cstr(rest);
        ol_obj_t st = ol_vfs_proxy_call(vfs, OL_QSTR_stat, 1, &path);
        size_t n;
        ol_obj_t *items;
        ol_obj_get_array(st, &n, &items);
        // The first item is the mode, whose 0x4000 bit marks a directory; an empty result counts
        // as mode 0 and so as a file.
        ol_int_t mode = n > 0 ? ol_obj_get_int(items[0]) : 0;
        nlr_pop();
        return (mode & 0x4000) ? OL_IMPORT_STAT_DIR : OL_IMPORT_STAT_FILE;
    }
    return OL_IMPORT_STAT_NO_EXIST;
}

// With nothing mounted the host runner's own files answer.
ol_import_stat_t ol_host_import_stat(const char *path);

ol_import_stat_t ol_vfs_import_stat(const char *path) {
    if (ol_vfs_mount_table() == nullptr) {
        return ol_host_import_stat(path);
    }
    const char *rest;
    ol_vfs_mount_t *vfs = ol_vfs_lookup_path(path, &rest);
    if (vfs == OL_VFS_ROOT || vfs == OL_VFS_NONE) {
        return OL_IMPORT_STAT_NO_EXIST;
    }
    const ol_vfs_proto_t *proto = static_cast<const ol_vfs_proto_t *>(ol_proto_get(OL_QSTR_VfsFat, vfs->obj));
    if (proto != nullptr) {
        return proto->import_stat(ol_obj_to_ptr<void>(vfs->obj), rest);
    }
    return stat_by_method(vfs, rest);
}

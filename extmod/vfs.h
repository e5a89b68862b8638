// The mount table: which filesystem object answers for a path, calls on
// filesystems by method name, unmounting, the built-in open, and the import
// system's stat. Entries live in the interpreter state as a singly linked
// list, newest first; the internal drive's entry is static, others are on the
// collected heap for one run.
#pragma once

#include "py/import.h"
#include "py/obj.h"

struct ol_map_t;

struct ol_vfs_mount_t {
    const char *str;  // mount point, "/" or "/name"
    size_t len;
    ol_obj_t obj;     // the filesystem object
    ol_vfs_mount_t *next;
};

// Lookup results besides a real entry.
#define OL_VFS_ROOT (reinterpret_cast<ol_vfs_mount_t *>(0))  // "" or "/": no filesystem
#define OL_VFS_NONE (reinterpret_cast<ol_vfs_mount_t *>(1))  // no mount point matches

// Block-device ioctl commands.
constexpr int OL_BLOCKDEV_IOCTL_INIT = 1;
constexpr int OL_BLOCKDEV_IOCTL_DEINIT = 2;
constexpr int OL_BLOCKDEV_IOCTL_SYNC = 3;
constexpr int OL_BLOCKDEV_IOCTL_BLOCK_COUNT = 4;
constexpr int OL_BLOCKDEV_IOCTL_BLOCK_SIZE = 5;

// The filesystem protocol record of a type: a native import check.
struct ol_vfs_proto_t {
    uint16_t name;  // OL_QSTR_VfsFat
    ol_import_stat_t (*import_stat)(void *self, const char *path);
};

ol_vfs_mount_t *ol_vfs_lookup_path(const char *path, const char **path_out);
// Raises OSError ENODEV for no match and EPERM for the virtual root.
ol_obj_t ol_vfs_proxy_call(ol_vfs_mount_t *vfs, qstr meth_name, size_t n_args, const ol_obj_t *args);
// mnt: a mount-point string or a filesystem object; OSError EINVAL if absent.
ol_obj_t ol_vfs_umount(ol_obj_t mnt);
// Adds an entry at the head of the table.
void ol_vfs_mount_insert(ol_vfs_mount_t *entry);
ol_obj_t ol_vfs_open(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args);

// The mount table's head and current entry.
ol_vfs_mount_t *&ol_vfs_mount_table();
ol_vfs_mount_t *&ol_vfs_cur();

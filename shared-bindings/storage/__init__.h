// The implementation calls behind the storage module.
#pragma once

#include "py/obj.h"

// Declares the calls that mount, unmount, remount, look up and erase filesystems, with paths as C
// strings and filesystems as Python objects.
void common_hal_storage_mount(ol_obj_t vfs_obj, const char *mount_path, bool readonly);
void common_hal_storage_umount_path(const char *mount_path);
void common_hal_storage_umount_object(ol_obj_t vfs_obj);
void common_hal_storage_remount(const char *mount_path, bool readonly, bool disable_concurrent_write_protection);
ol_obj_t common_hal_storage_getmount(const char *mount_path);
// A caller needs no return after this, and code placed behind it is not reached.
[[noreturn]] void common_hal_storage_erase_filesystem(bool extended);

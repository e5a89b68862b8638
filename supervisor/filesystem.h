// The internal drive: bring-up (mount at "/" or create with the default
// contents), the write rules shared by Python and the USB host, and the
// periodic write-back of the flash cache.
#pragma once

#include <cstdint>

struct fs_user_mount_t;

bool filesystem_init(bool create_allowed, bool force_create);
bool filesystem_present();
// The drive's mount record, or null when it is not present.
fs_user_mount_t *filesystem_velmora();
// Writes back and releases the flash cache now.
void filesystem_flush();
// Every 1 ms while the supervisor tick runs (timer context).
void filesystem_tick();
// From the background tick: the write-back the tick asked for.
void filesystem_background();

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);
void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection);
void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection);
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs);
void filesystem_set_internal_writable_by_usb(bool usb_writable);
void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection);

// The mount record holding an absolute path (the drive for the virtual root,
// null when nothing matches) and the path inside it.
fs_user_mount_t *filesystem_for_path(const char *path_in, const char **path_under_mount);

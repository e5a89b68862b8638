// Drive bring-up: the internal flash's VfsFat mounted at "/" or, when no
// volume is found (or a reformat is forced), formatted with the label
// "VELMORA" and the default files. Also the flush countdown of the 1 ms tick
// and the path-to-drive lookup of the write rules.
#include <cstring>

#include "extmod/vfs.h"
#include "extmod/vfs_fat.h"
#include "supervisor/filesystem.h"
#include "supervisor/flash.h"

static fs_user_mount_t _velmora_usermount;
// The len field doubles as the presence flag: 0 until filesystem_init succeeds, then 1, the length
// of "/".
static ol_vfs_mount_t _velmora_vfs;

// Milliseconds left until the next flush request, not a fixed interval; 0 would stop the
// countdown. It is volatile because the timer context changes it as well as the main code.
static volatile int filesystem_flush_interval_ms = 1000;
static volatile bool filesystem_flush_requested;

// Best effort: a file that cannot be opened is skipped without a report, and an existing one is
// truncated first.
static void make_empty_file(FATFS *fs, const char *path, const char *content) {
    FIL fp;
    if (f_open(fs, &fp, path, FA_WRITE | FA_CREATE_ALWAYS) != FR_OK) {
        return;
    }
    UINT n;
    f_write(&fp, content, static_cast<UINT>(std::strlen(content)), &n);
    f_close(&fp);
}

static bool format_drive(fs_user_mount_t *vfs) {
    // Static, so that a whole sector does not sit on the caller's stack.
    static uint8_t work[FF_SS];
    FATFS *fs = &vfs->fatfs;
    if (f_mkfs(fs, FM_ANY, 0, work, sizeof(work)) != FR_OK) {
        return false;
    }
    supervisor_flash_flush();
    // The new volume has to be mounted before it can take a label or directories; a failure in any
    // of the three fails the format.
    if (f_mount(fs) != FR_OK || f_setlabel(fs, "VELMORA") != FR_OK || f_mkdir(fs, "/.fseventsd") != FR_OK) {
        return false;
    }
    // Files that keep host systems from indexing the drive or keeping a trash
    // folder on it; their failures do not matter.
    make_empty_file(fs, "/.fseventsd/no_log", "");
    make_empty_file(fs, "/.metadata_never_index", "");
    make_empty_file(fs, "/.Trashes", "");
    make_empty_file(fs, "/.Trash-1000", "");
    f_mkdir(fs, "/sd");
    make_empty_file(fs, "/sd/placeholder.txt", "SD cards mounted at /sd will hide this file from Python.\n");
    make_empty_file(fs, "/settings.toml", "");
    make_empty_file(fs, "/code.py", "print(\"Hello World!\")\n");
    // Unlike /sd, a missing /lib makes the whole format fail.
    if (f_mkdir(fs, "/lib") != FR_OK) {
        return false;
    }
    // Writes the default files out before success is reported, and ends the dirty period their
    // writes began, which releases the tick.
    supervisor_flash_flush();
    return true;
}

bool filesystem_init(bool create_allowed, bool force_create) {
    fs_user_mount_t *vfs = &_velmora_usermount;
    // The write rules live in these flags, so each bring-up starts with none set; settings made
    // before this call are lost.
    vfs->blockdev.flags = 0;
    supervisor_flash_init_vfs(vfs);
    // Cleared first, so that every failure return below leaves the drive reported as absent.
    _velmora_vfs.len = 0;
    FRESULT res = f_mount(&vfs->fatfs);
    bool format;
    // Permission to create covers only a missing volume. Another mount error, such as a failed
    // read, returns false rather than erasing the drive, unless force_create is set.
    if (res == FR_NO_FILESYSTEM) {
        if (!create_allowed && !force_create) {
            return false;
        }
        format = true;
    } else {
        format = force_create;
        if (!format && res != FR_OK) {
            return false;
        }
    }
    if (format && !format_drive(vfs)) {
        return false;
    }
    // Published only once the volume is usable. With next null, this entry becomes the whole mount
    // table, and the current directory moves to it.
    _velmora_vfs.str = "/";
    _velmora_vfs.len = 1;
    _velmora_vfs.obj = ol_obj_from_ptr(vfs);
    _velmora_vfs.next = nullptr;
    ol_vfs_mount_table() = &_velmora_vfs;
    ol_vfs_cur() = &_velmora_vfs;
    return true;
}

bool filesystem_present() { return _velmora_vfs.len > 0; }

fs_user_mount_t *filesystem_velmora() { return filesystem_present() ? &_velmora_usermount : nullptr; }

void filesystem_tick() {
    int interval = filesystem_flush_interval_ms;
    if (interval == 0) {
        return;
    }
    // Counting from 1000, the value reaches 1 after 999 ticks and the 1000th raises the request.
    // Only a flag is set here, since the flash write belongs outside timer context.
    if (interval == 1) {
        filesystem_flush_requested = true;
        filesystem_flush_interval_ms = 1000;
    } else {
        filesystem_flush_interval_ms = interval - 1;
    }
}

void filesystem_background() {
    if (filesystem_flush_requested) {
        // Reloaded before the flush, so the next countdown does not wait for the write to finish.
        filesystem_flush_interval_ms = 1000;
        supervisor_flash_flush();
        filesystem_flush_requested = false;
    }
}

void filesystem_flush() {
    filesystem_flush_interval_ms = 1000;
    // Needed besides the release below, because this call also clears the dirty flag and lets go
    // of the tick.
    supervisor_flash_flush();
    supervisor_flash_release_cache();
}

void filesystem_set_internal_writable_by_usb(bool usb_writable) {
    filesystem_set_writable_by_usb(&_velmora_usermount, usb_writable);
}

void filesystem_set_internal_concurrent_write_protection(bool concurrent_write_protection) {
    filesystem_set_concurrent_write_protection(&_velmora_usermount, concurrent_write_protection);
}

fs_user_mount_t *filesystem_for_path(const char *path_in, const char **path_under_mount) {
    ol_vfs_mount_t *vfs = ol_vfs_lookup_path(path_in, path_under_mount);
    if (vfs == OL_VFS_NONE) {
        return nullptr;
    }
    if (vfs == OL_VFS_ROOT) {
        *path_under_mount = "/";
        // Still null when the drive is absent, although the path has been set.
        return filesystem_velmora();
    }
    // Other kinds of filesystem object can be mounted too, and the cast below is valid only for a
    // VfsFat.
    if (!ol_obj_is_type(vfs->obj, &ol_type_vfs_fat)) {
        return nullptr;
    }
    return ol_obj_to_ptr<fs_user_mount_t>(vfs->obj);
}

// The FAT filesystem object VfsFat, its files (FileIO, TextIOWrapper) and
// directory listings, over the FAT module and a bound block device.
#pragma once

#include "extmod/vfs_blockdev.h"
#include "extmod/vfs_fat_blockdev.h"
#include "py/obj.h"
#include "shared/fatfs/ff.h"

struct fs_user_mount_t {
    ol_obj_base_t base;
    ol_vfs_blockdev_t blockdev;
    FATFS fatfs;
    int8_t lock_count;  // carried with the object; nothing reads it
    // The disk callbacks' view of blockdev: fatfs.drv designates it.
    fat_blockdev_t disk;
};

struct pyb_file_obj_t {
    ol_obj_base_t base;
    FIL fp;
    ol_obj_t vfs;  // keeps the volume alive while the file is open
};

extern const ol_obj_type_t ol_type_vfs_fat;
extern const ol_obj_type_t ol_type_vfs_fat_fileio;
extern const ol_obj_type_t ol_type_vfs_fat_textio;

// The errno of a FAT result code.
extern const uint8_t fresult_to_errno_table[20];
[[noreturn]] void ol_raise_fresult(FRESULT res);

// The write rules, which the drive's bring-up keeps in the block-device flags
// (supervisor/filesystem.h declares them with the rest of the drive's calls).
bool filesystem_is_writable_by_python(fs_user_mount_t *vfs);
void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable);

// Prepares a mount record (zeroed, block size 512, disk callbacks bound to
// its block device) whose device the caller binds next.
void fs_user_mount_prepare(fs_user_mount_t *vfs);
ol_obj_t fat_vfs_open(ol_obj_t self_in, ol_obj_t path_in, ol_obj_t mode_in);

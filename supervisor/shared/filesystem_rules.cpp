// The write rules of a mounted drive, kept in its block-device flags: with the
// concurrent-write guard on, exactly one of Python and the USB host may write
// (USB-writable says which); with it off both may; the ignore flag lets the
// supervisor write regardless. The flags are one 16-bit word, read by the USB
// mass-storage thread while the main thread changes them.
#include "extmod/vfs_fat.h"
#include "supervisor/filesystem.h"

static void set_flag(fs_user_mount_t *vfs, uint16_t flag, bool on) {
    if (on) {
        vfs->blockdev.flags |= flag;
    } else {
        vfs->blockdev.flags &= static_cast<uint16_t>(~flag);
    }
}

void filesystem_set_writable_by_usb(fs_user_mount_t *vfs, bool usb_writable) {
    set_flag(vfs, BDEV_USB_WRITABLE, usb_writable);
}

void filesystem_set_concurrent_write_protection(fs_user_mount_t *vfs, bool concurrent_write_protection) {
    set_flag(vfs, BDEV_WRITE_GUARD, concurrent_write_protection);
}

void filesystem_set_ignore_write_protection(fs_user_mount_t *vfs, bool ignore_write_protection) {
    set_flag(vfs, BDEV_IGNORE_GUARD, ignore_write_protection);
}

bool filesystem_is_writable_by_python(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & BDEV_IGNORE_GUARD) || !((f & BDEV_WRITE_GUARD) && (f & BDEV_USB_WRITABLE));
}

bool filesystem_is_writable_by_usb(fs_user_mount_t *vfs) {
    uint16_t f = vfs->blockdev.flags;
    return (f & BDEV_IGNORE_GUARD) || !(f & BDEV_WRITE_GUARD) || (f & BDEV_USB_WRITABLE);
}

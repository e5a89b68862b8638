// VfsFat: creation and formatting, the write guard, paths (stat, listing,
// mkdir, remove, rename, chdir), volume facts (statvfs, label, readonly) and
// the import system's native check.
#include "extmod/vfs_fat.h"

#include <cstring>

#include "extmod/vfs.h"
#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/objpolyiter.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"

// Turns a FAT volume on a block device into a Python object with file and directory operations.
// Creation binds the device and tries to mount it, and a device without a filesystem is flagged
// rather than refused, so that mount can format it later. Methods pass the embedded FATFS to the
// f_ functions, which come back through the disk callbacks, with the same object as context, to
// reach the device. Failed FAT results become OSError through the table below. Removing, renaming,
// making directories and setting the label pass check_writable first.
constexpr uint8_t fresult_to_errno_table[20] = {0, 5, 5, 16, 2, 2, 22, 13, 17, 22, 30, 19, 19, 19, 5, 5, 5, 12, 24, 22};

// The result code is the index: FR_EXIST is 8 and gives 17 (EEXIST). A code beyond the table is
// treated as FR_INT_ERR, which gives 5 (EIO).
void ol_raise_fresult(FRESULT res) { ol_raise_OSError(fresult_to_errno_table[res < 20 ? res : FR_INT_ERR]); }

static fs_user_mount_t *as_vfs(ol_obj_t o) { return ol_obj_to_ptr<fs_user_mount_t>(o); }

// ---------------------------------------------------------------------------
// The disk callbacks' side of the block device.

static int disk_read_blocks(void *ctx, uint8_t *buf, uint32_t block, uint32_t count) {
    return ol_vfs_blockdev_read(&static_cast<fs_user_mount_t *>(ctx)->blockdev, block, count, buf);
}

static int disk_write_blocks(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count) {
    return ol_vfs_blockdev_write(&static_cast<fs_user_mount_t *>(ctx)->blockdev, block, count, buf);
}

static bool disk_ioctl_blocks(void *ctx, uint32_t cmd, uint32_t arg, uint32_t *out) {
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(ctx);
    ol_obj_t r = ol_vfs_blockdev_ioctl(&vfs->blockdev, cmd, arg);
    if (r == ol_const_none) {
        // None means the device did not answer. disk_ioctl then falls back to 512 for the sector
        // size, but reports an error for the block count.
        return false;
    }
    *out = static_cast<uint32_t>(ol_obj_get_int_truncated(r));
    // The device's own block size replaces the 512 that fs_user_mount_prepare put in the record.
    if (cmd == OL_BLOCKDEV_IOCTL_BLOCK_SIZE) {
        vfs->blockdev.block_size = static_cast<uint16_t>(*out);
    }
    return true;
}

// The FAT code learns of the Python write rule here: disk_ioctl turns a true result into
// STA_PROTECT on its init and status commands.
static bool disk_write_protected(void *ctx) {
    return !filesystem_is_writable_by_python(static_cast<fs_user_mount_t *>(ctx));
}

void fs_user_mount_prepare(fs_user_mount_t *vfs) {
    // The type is read before the memset wipes it, so on entry it must be either null or valid.
    // Null selects VfsFat.
    const ol_obj_type_t *type = vfs->base.type;
    std::memset(vfs, 0, sizeof(*vfs));
    vfs->base.type = type != nullptr ? type : &ol_type_vfs_fat;
    vfs->blockdev.block_size = 512;
    // The record now points into itself: the disk context is the record and fatfs.drv is its disk
    // member. It must stay at this address, as a copy would still refer to the old one.
    vfs->disk = fat_blockdev_t{vfs, disk_read_blocks, disk_write_blocks, disk_ioctl_blocks, disk_write_protected};
    vfs->fatfs.drv = &vfs->disk;
}

// ---------------------------------------------------------------------------
// Creation and formatting.

static ol_obj_t vfs_fat_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 1, 1, false);
    fs_user_mount_t *vfs = static_cast<fs_user_mount_t *>(ol_obj_malloc_helper(sizeof(fs_user_mount_t), type));
    fs_user_mount_prepare(vfs);
    vfs->base.type = type;
    // The device is bound after the preparation, which would have zeroed the binding, and before
    // f_mount, which reads from it.
    ol_vfs_blockdev_init(&vfs->blockdev, args[0]);
    FRESULT res = f_mount(&vfs->fatfs);
    // A blank device still yields an object, with the flag telling mount that it has to format
    // first. Other failures raise.
    if (res == FR_NO_FILESYSTEM) {
        vfs->blockdev.flags |= BDEV_NO_FILESYSTEM;
    } else if (res != FR_OK) {
        ol_raise_fresult(res);
    }
    return ol_obj_from_ptr(vfs);
}

// Formats with a one-sector work buffer, and a cluster size of 0 leaves that choice to f_mkfs. The
// buffer is freed here, before a caller can raise on the result.
static FRESULT format(fs_user_mount_t *vfs, BYTE opt) {
    byte *work = m_new<byte>(FF_SS);
    FRESULT res = f_mkfs(&vfs->fatfs, opt, 0, work, FF_SS);
    m_free(work);
    return res;
}

static ol_obj_t vfs_fat_mkfs(ol_obj_t bdev) {
    // Creation accepts an unformatted device but raises on other mount failures, so a device that
    // cannot be read stops here.
    ol_obj_t fs = vfs_fat_make_new(&ol_type_vfs_fat, 1, 0, &bdev);
    fs_user_mount_t *vfs = as_vfs(fs);
    FRESULT res = format(vfs, FM_FAT | FM_SFD);
    // FM_FAT covers FAT12 and FAT16 only. A volume that does not suit them aborts, and FAT32 is
    // tried instead.
    if (res == FR_MKFS_ABORTED) {
        res = format(vfs, FM_FAT32);
    }
    // The FAT code holds only pointers into the object, which the collector
    // does not follow: the object itself stays live until here.
    asm volatile("" : : "g"(fs) : "memory");
    if (res != FR_OK) {
        ol_raise_fresult(res);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(vfs_fat_mkfs_fun_obj, vfs_fat_mkfs);
// The static wrapper lets VfsFat.mkfs(device) be called without an instance.
constexpr ol_rom_obj_static_class_method_t vfs_fat_mkfs_obj = {{&ol_type_staticmethod}, OL_ROM_PTR(&vfs_fat_mkfs_fun_obj)};

// Sets the write rule, then formats if creation found no filesystem. The rule comes first because
// the FAT code asks disk_write_protected before it writes.
static ol_obj_t vfs_fat_mount(ol_obj_t self_in, ol_obj_t readonly, ol_obj_t mkfs) {
    fs_user_mount_t *self = as_vfs(self_in);
    // Read-only for Python is the same as writable by the USB host.
    filesystem_set_writable_by_usb(self, ol_obj_is_true(readonly));
    if (self->blockdev.flags & BDEV_NO_FILESYSTEM) {
        // The flag stays set when this raises, so a later call with mkfs true can still format the
        // device.
        if (!ol_obj_is_true(mkfs)) {
            ol_raise_fresult(FR_NO_FILESYSTEM);
        }
        FRESULT res = format(self, FM_FAT | FM_SFD);
        if (res != FR_OK) {
            ol_raise_fresult(res);
        }
    }
    // Reached only with a filesystem in place: a failed format raises above and leaves the flag
    // for the next attempt.
    self->blockdev.flags &= static_cast<uint16_t>(~BDEV_NO_FILESYSTEM);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(vfs_fat_mount_obj, vfs_fat_mount);

static ol_obj_t vfs_fat_umount(ol_obj_t) { return ol_const_none; }
OL_DEFINE_CONST_FUN_OBJ_1(vfs_fat_umount_obj, vfs_fat_umount);

// Called before the FAT function that would change the volume, so a refusal leaves the disk
// untouched.
static void check_writable(fs_user_mount_t *self) {
    if (!filesystem_is_writable_by_python(self)) {
        ol_raise_OSError(30);  // EROFS
    }
}

static void check_result(FRESULT res) {
    if (res != FR_OK) {
        ol_raise_fresult(res);
    }
}

// ---------------------------------------------------------------------------
// Directory listings.

struct ol_vfs_fat_ilistdir_it_t {
    // The polymorphic iterator type finds iternext and finaliser by their position, so these three
    // members stay first and in this order.
    ol_obj_base_t base;
    ol_iternext_fun_t iternext;
    ol_fun_1_t finaliser;
    bool is_str;
    // True only between a successful f_opendir and the close. It lets the close run more than once
    // and lets the finaliser meet a listing that never opened.
    bool open;
    // The open directory points into the mount object, which the collector does not see, so this
    // reference keeps the volume alive.
    ol_obj_t vfs;
    DIR dir;
};

// Serves as the finaliser and as the end of an iteration. Clearing the flag first makes a second
// call do nothing.
static ol_obj_t ilistdir_close(ol_obj_t self_in) {
    ol_vfs_fat_ilistdir_it_t *self = ol_obj_to_ptr<ol_vfs_fat_ilistdir_it_t>(self_in);
    if (self->open) {
        self->open = false;
        f_closedir(&self->dir);
    }
    return ol_const_none;
}

static ol_obj_t ilistdir_next(ol_obj_t self_in) {
    ol_vfs_fat_ilistdir_it_t *self = ol_obj_to_ptr<ol_vfs_fat_ilistdir_it_t>(self_in);
    if (!self->open) {
        return OL_OBJ_STOP_ITERATION;
    }
    FILINFO *fno = m_new<FILINFO>(1);
    FRESULT res = f_readdir(&self->dir, fno);
    // An empty name is how f_readdir marks the end of a directory. An error ends the listing in
    // the same way, without raising, and later calls stop at the open check.
    if (res != FR_OK || fno->fname[0] == '\0') {
        m_free(fno);
        ilistdir_close(self_in);
        return OL_OBJ_STOP_ITERATION;
    }
    size_t len = std::strlen(fno->fname);
    // Name, type, inode and size: a 5-byte file a.txt gives ("a.txt", 0x8000, 0, 5). FAT has no
    // inode numbers, hence the 0.
    ol_obj_t items[4];
    items[0] = self->is_str ? ol_obj_new_str(fno->fname, len)
                            : ol_obj_new_bytes(reinterpret_cast<const byte *>(fno->fname), len);
    items[1] = ol_obj_new_small_int((fno->fattrib & AM_DIR) ? 0x4000 : 0x8000);
    items[2] = ol_obj_new_small_int(0);
    items[3] = ol_obj_new_int_from_uint(fno->fsize);
    m_free(fno);
    return ol_obj_new_tuple(4, items);
}

static ol_obj_t vfs_fat_ilistdir(size_t n_args, const ol_obj_t *args) {
    fs_user_mount_t *self = as_vfs(args[0]);
    bool is_str = true;
    // With no argument the listing covers the volume's current directory, which an empty path
    // selects. Names come back as bytes only when the path was given as bytes.
    const char *path = "";
    if (n_args == 2) {
        is_str = !ol_obj_is_type(args[1], &ol_type_bytes);
        path = ol_obj_str_get_str(args[1]);
    }
    auto *it = static_cast<ol_vfs_fat_ilistdir_it_t *>(
        ol_obj_malloc_with_finaliser_helper(sizeof(ol_vfs_fat_ilistdir_it_t), &ol_type_polymorph_iter_with_finaliser));
    it->iternext = ilistdir_next;
    it->finaliser = ilistdir_close;
    it->is_str = is_str;
    // f_opendir may fail and raise below, and the finaliser can still run on this object later. It
    // must then find the listing closed.
    it->open = false;
    it->vfs = args[0];
    check_result(f_opendir(&self->fatfs, &it->dir, path));
    it->open = true;
    return ol_obj_from_ptr(it);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(vfs_fat_ilistdir_obj, 1, 2, vfs_fat_ilistdir);

// ---------------------------------------------------------------------------
// Paths.

static ol_obj_t vfs_fat_remove_internal(ol_obj_t self_in, ol_obj_t path_in, bool want_dir) {
    fs_user_mount_t *self = as_vfs(self_in);
    check_writable(self);
    const char *path = ol_obj_str_get_str(path_in);
    FILINFO *fno = m_new<FILINFO>(1);
    FRESULT res = f_stat(&self->fatfs, path, fno);
    // The kind is noted and the record freed before check_result, which may raise and would leave
    // the record allocated.
    bool is_dir = (fno->fattrib & AM_DIR) != 0;
    m_free(fno);
    check_result(res);
    // f_unlink takes files and directories alike, so the difference between remove and rmdir is
    // enforced here.
    if (is_dir != want_dir) {
        ol_raise_OSError(is_dir ? 21 : 20);  // EISDIR, ENOTDIR
    }
    // A directory that still has entries is refused with FR_DENIED, which raises errno 13
    // (EACCES).
    check_result(f_unlink(&self->fatfs, path));
    return ol_const_none;
}

static ol_obj_t vfs_fat_remove(ol_obj_t self_in, ol_obj_t path) { return vfs_fat_remove_internal(self_in, path, false); }
OL_DEFINE_CONST_FUN_OBJ_2(vfs_fat_remove_obj, vfs_fat_remove);

static ol_obj_t vfs_fat_rmdir(ol_obj_t self_in, ol_obj_t path) { return vfs_fat_remove_internal(self_in, path, true); }
OL_DEFINE_CONST_FUN_OBJ_2(vfs_fat_rmdir_obj, vfs_fat_rmdir);

static ol_obj_t vfs_fat_rename(ol_obj_t self_in, ol_obj_t old_in, ol_obj_t new_in) {
    fs_user_mount_t *self = as_vfs(self_in);
    check_writable(self);
    const char *old_path = ol_obj_str_get_str(old_in);
    const char *new_path = ol_obj_str_get_str(new_in);
    FRESULT res = f_rename(&self->fatfs, old_path, new_path);
    // f_rename does not replace an existing target, so that case takes a removal and a second try,
    // whose result is the one reported.
    if (res == FR_EXIST) {
        // The target goes as a file would (a directory raises EISDIR), once.
        vfs_fat_remove_internal(self_in, new_in, false);
        res = f_rename(&self->fatfs, old_path, new_path);
    }
    check_result(res);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(vfs_fat_rename_obj, vfs_fat_rename);

static ol_obj_t vfs_fat_mkdir(ol_obj_t self_in, ol_obj_t path) {
    fs_user_mount_t *self = as_vfs(self_in);
    check_writable(self);
    check_result(f_mkdir(&self->fatfs, ol_obj_str_get_str(path)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(vfs_fat_mkdir_obj, vfs_fat_mkdir);

static ol_obj_t vfs_fat_chdir(ol_obj_t self_in, ol_obj_t path) {
    check_result(f_chdir(&as_vfs(self_in)->fatfs, ol_obj_str_get_str(path)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(vfs_fat_chdir_obj, vfs_fat_chdir);

static ol_obj_t vfs_fat_getcwd(ol_obj_t self_in) {
    // A path that does not fit here with its terminator makes f_getcwd fail with
    // FR_NOT_ENOUGH_CORE, raised as errno 12 (ENOMEM).
    char buf[97];
    check_result(f_getcwd(&as_vfs(self_in)->fatfs, buf, sizeof(buf)));
    return ol_obj_new_str_from_cstr(buf);
}
OL_DEFINE_CONST_FUN_OBJ_1(vfs_fat_getcwd_obj, vfs_fat_getcwd);

// Days from 1970-01-01 to a proleptic Gregorian date, and back (years are
// shifted to start in March so that the leap day ends a year).
static int32_t days_from_civil(int32_t y, uint32_t m, uint32_t d) {
    // January and February count as months 10 and 11 of the year before. For 1980-01-01, y becomes
    // 1979, era 4, yoe 379, doy 306 and doe 138732, and the result is 3652.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 first to round the era
    // down.
    int32_t era = (y >= 0 ? y : y - 399) / 400;
    uint32_t yoe = static_cast<uint32_t>(y - era * 400);
    // (153 * n + 2) / 5 gives the days before month n counted from March: 0 for March, 31 for
    // April, 61 for May, 306 for January.
    uint32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + static_cast<int32_t>(doe) - 719468;
}

static void civil_from_days(int32_t z, int32_t *y, uint32_t *m, uint32_t *d) {
    z += 719468;
    int32_t era = (z >= 0 ? z : z - 146096) / 146097;
    uint32_t doe = static_cast<uint32_t>(z - era * 146097);
    // Leap days are taken out so that dividing by 365 gives the year of the era. Day 3652 has doe
    // 138732: less 95, plus 3, that is 138640, and the division gives 379.
    uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula: doy 306 gives mp 10, which becomes January, day 1, and moves the
    // year on by one.
    uint32_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int32_t>(yoe) + era * 400 + (*m <= 2);
}

// Seconds since 1970 of a FAT date and time.
static ol_obj_t fat_time_seconds(WORD fdate, WORD ftime) {
    // The date packs 7 bits of years since 1980, 4 of month and 5 of day.
    int32_t days_1970 = days_from_civil(1980 + (fdate >> 9), (fdate >> 5) & 0x0f, fdate & 0x1f);
    // The sum is 64 bits wide because FAT dates run to 2107, past what 32 bits of seconds can
    // hold. The time packs hours, minutes and two-second units, so a stored 5 counts as 10
    // seconds.
    uint64_t secs = static_cast<uint64_t>(days_1970) * 86400 + (ftime >> 11) * 3600u + ((ftime >> 5) & 0x3f) * 60u +
                    2u * (ftime & 0x1f);
    return ol_obj_new_int_from_ull(secs);
}

static ol_obj_t stat_tuple(ol_int_t mode, ol_uint_t size, ol_obj_t t) {
    ol_obj_t items[10];
    items[0] = ol_obj_new_small_int(mode);
    for (int i = 1; i < 6; i++) {
        items[i] = ol_obj_new_small_int(0);
    }
    items[6] = ol_obj_new_int_from_uint(size);
    // One timestamp fills the access, modification and change places.
    items[7] = items[8] = items[9] = t;
    return ol_obj_new_tuple(10, items);
}

static ol_obj_t vfs_fat_stat(ol_obj_t self_in, ol_obj_t path_in) {
    const char *path = ol_obj_str_get_str(path_in);
    // f_stat cannot describe the root, so it is answered here as a directory dated 2000-01-01,
    // which is 946684800.
    if (path[0] == '\0' || (path[0] == '/' && path[1] == '\0')) {
        // The root has no entry of its own.
        return stat_tuple(0x4000, 0, fat_time_seconds((20 << 9) | (1 << 5) | 1, 0));
    }
    FILINFO fno;
    FRESULT res = f_stat(&as_vfs(self_in)->fatfs, path, &fno);
    if (res != FR_OK) {
        if (OL_STATE_MEM(gc_last_free_area) == nullptr) {
            return ol_const_none;  // outside a run nothing may be raised
        }
        ol_raise_fresult(res);
    }
    return stat_tuple((fno.fattrib & AM_DIR) ? 0x4000 : 0x8000, fno.fsize, fat_time_seconds(fno.fdate, fno.ftime));
}
OL_DEFINE_CONST_FUN_OBJ_2(vfs_fat_stat_obj, vfs_fat_stat);

static ol_obj_t vfs_fat_statvfs(ol_obj_t self_in, ol_obj_t) {
    fs_user_mount_t *self = as_vfs(self_in);
    DWORD nclst;
    check_result(f_getfree(&self->fatfs, &nclst));
    ol_obj_t items[10];
    // Block sizes are whole clusters, with sectors taken as 512 bytes: a csize of 4 reports 2048.
    items[0] = ol_obj_new_int_from_uint(self->fatfs.csize * 512u);
    items[1] = items[0];
    // The first two FAT entries are reserved and stand for no cluster, so 2002 entries mean 2000
    // blocks.
    items[2] = ol_obj_new_int_from_uint(self->fatfs.n_fatent - 2);
    items[3] = ol_obj_new_int_from_uint(nclst);
    items[4] = items[3];
    items[5] = items[6] = items[7] = items[8] = ol_obj_new_small_int(0);
    items[9] = ol_obj_new_small_int(255);
    return ol_obj_new_tuple(10, items);
}
OL_DEFINE_CONST_FUN_OBJ_2(vfs_fat_statvfs_obj, vfs_fat_statvfs);

static ol_obj_t vfs_fat_utime(ol_obj_t self_in, ol_obj_t path_in, ol_obj_t times_in) {
    fs_user_mount_t *self = as_vfs(self_in);
    if (!ol_obj_is_type(times_in, &ol_type_tuple)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), OL_QSTR_times, OL_QSTR_tuple,
                                ol_obj_get_type_qstr(times_in));
    }
    ol_obj_t *items;
    ol_obj_get_array_fixed_n(times_in, 2, &items);
    ol_int_t secs = ol_obj_get_int(items[0]);
    // Converted only so that a value that is not an integer raises. FAT takes a single timestamp
    // here, from the first item.
    ol_obj_get_int(items[1]);
    uint32_t t = static_cast<uint32_t>(secs);
    int32_t year;
    uint32_t month, day;
    civil_from_days(static_cast<int32_t>(t / 86400), &year, &month, &day);
    uint32_t sod = t % 86400;
    // FAT dates hold the years 1980 to 2107.
    if (year < 1980) {
        // Earlier times are raised to the first date FAT can store, since year - 1980 must not go
        // negative: 0 becomes 1980-01-01 00:00:00.
        year = 1980, month = 1, day = 1, sod = 0;
    } else if (year > 2107) {
        year = 2107, month = 12, day = 31, sod = 86399;
    }
    FILINFO fno;
    fno.fdate = static_cast<WORD>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored halved, so odd ones round down: 59 is kept as 29 and reads back as 58.
    fno.ftime = static_cast<WORD>(((sod / 3600) << 11) | (((sod / 60) % 60) << 5) | ((sod % 60) / 2));
    check_result(f_utime(&self->fatfs, ol_obj_str_get_str(path_in), &fno));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(vfs_fat_utime_obj, vfs_fat_utime);

static ol_obj_t vfs_fat_open_method(ol_obj_t self_in, ol_obj_t path, ol_obj_t mode) {
    return fat_vfs_open(self_in, path, mode);
}
OL_DEFINE_CONST_FUN_OBJ_3(vfs_fat_open_obj, vfs_fat_open_method);

// ---------------------------------------------------------------------------
// The readonly and label properties.

static void vfs_fat_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    fs_user_mount_t *self = as_vfs(self_in);
    // A null dest[0] asks for a load. For a store, dest[0] holds the sentinel and dest[1] the
    // value, or null for a delete.
    if (dest[0] == OL_OBJ_NULL) {
        if (attr == OL_QSTR_readonly) {
            dest[0] = ol_obj_new_bool(!filesystem_is_writable_by_python(self));
            return;
        }
        if (attr == OL_QSTR_label) {
            // A FAT label has at most 11 characters, plus the terminator.
            char label[12];
            check_result(f_getlabel(&self->fatfs, label, nullptr));
            dest[0] = ol_obj_new_str_from_cstr(label);
            return;
        }
        dest[1] = OL_OBJ_SENTINEL;  // a method: look in the locals
        return;
    }
    if (dest[0] == OL_OBJ_SENTINEL && dest[1] != OL_OBJ_NULL && attr == OL_QSTR_label) {
        check_writable(self);
        FRESULT res = f_setlabel(&self->fatfs, ol_obj_str_get_str(dest[1]));
        if (res == FR_WRITE_PROTECTED) {
            ol_raise_msg(&ol_type_OSError, OL_ERROR_TEXT("Read-only filesystem"));
        }
        check_result(res);
        // Clearing dest[0] reports the store as done. Stores to other names, readonly among them,
        // and deletes leave dest as it was, which the runtime takes as a refusal.
        dest[0] = OL_OBJ_NULL;
    }
}

// Any failure counts as not found, so the import search moves on instead of raising.
static ol_import_stat_t vfs_fat_import_stat(void *self_in, const char *path) {
    fs_user_mount_t *self = static_cast<fs_user_mount_t *>(self_in);
    FILINFO fno;
    if (f_stat(&self->fatfs, path, &fno) != FR_OK) {
        return OL_IMPORT_STAT_NO_EXIST;
    }
    return (fno.fattrib & AM_DIR) ? OL_IMPORT_STAT_DIR : OL_IMPORT_STAT_FILE;
}

constexpr ol_vfs_proto_t vfs_fat_proto = {OL_QSTR_VfsFat, vfs_fat_import_stat};

constexpr ol_rom_map_elem_t vfs_fat_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_mkfs), OL_ROM_PTR(&vfs_fat_mkfs_obj)},
    {OL_ROM_QSTR(OL_QSTR_open), OL_ROM_PTR(&vfs_fat_open_obj)},
    {OL_ROM_QSTR(OL_QSTR_ilistdir), OL_ROM_PTR(&vfs_fat_ilistdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_mkdir), OL_ROM_PTR(&vfs_fat_mkdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_rmdir), OL_ROM_PTR(&vfs_fat_rmdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_chdir), OL_ROM_PTR(&vfs_fat_chdir_obj)},
    {OL_ROM_QSTR(OL_QSTR_getcwd), OL_ROM_PTR(&vfs_fat_getcwd_obj)},
    {OL_ROM_QSTR(OL_QSTR_remove), OL_ROM_PTR(&vfs_fat_remove_obj)},
    {OL_ROM_QSTR(OL_QSTR_rename), OL_ROM_PTR(&vfs_fat_rename_obj)},
    {OL_ROM_QSTR(OL_QSTR_stat), OL_ROM_PTR(&vfs_fat_stat_obj)},
    {OL_ROM_QSTR(OL_QSTR_statvfs), OL_ROM_PTR(&vfs_fat_statvfs_obj)},
    {OL_ROM_QSTR(OL_QSTR_mount), OL_ROM_PTR(&vfs_fat_mount_obj)},
    {OL_ROM_QSTR(OL_QSTR_umount), OL_ROM_PTR(&vfs_fat_umount_obj)},
    {OL_ROM_QSTR(OL_QSTR_utime), OL_ROM_PTR(&vfs_fat_utime_obj)},
};
OL_DEFINE_CONST_DICT(vfs_fat_locals_dict, vfs_fat_locals_table);

// With an attr slot present, the methods in the locals dictionary are reached only through the
// sentinel that vfs_fat_attr leaves in dest[1].
OL_DEFINE_CONST_OBJ_TYPE(ol_type_vfs_fat, OL_QSTR_VfsFat, OL_TYPE_FLAG_NONE,
                         make_new, vfs_fat_make_new,
                         attr, vfs_fat_attr,
                         protocol, &vfs_fat_proto,
                         locals_dict, &vfs_fat_locals_dict);

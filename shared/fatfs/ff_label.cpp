// Volume labels. The label lives in two places, the root directory's label
// entry and the boot sector's label field; both are written so that checkers
// that compare them accept the volume. Labels are ASCII (stored upper case).
#include "ff_internal.h"

FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn) {
    FRESULT res = ff_check_volume(fs, false);
    if (res != FR_OK) return res;
    if (label) {
        DIR dj;
        dj.obj.fs = fs;
        dj.obj.sclust = 0;
        res = ff_dir_sdi(&dj, 0);
        if (res == FR_OK) res = ff_dir_read(&dj, true);
        label[0] = 0;
        if (res == FR_OK) {
            UINT n = 0;
            for (UINT i = 0; i < 11; i++) {
                BYTE c = dj.dir[i];
                if (i == 0 && c == RDDEM) c = DDEM;
                label[n++] = c < 0x80 ? (char)c : '?';
            }
            while (n && label[n - 1] == ' ') n--;
            label[n] = 0;
        } else if (res == FR_NO_FILE) {
            res = FR_OK;
        }
        if (res != FR_OK) return res;
    }
    if (vsn) {
        res = ff_move_window(fs, fs->volbase);
        if (res != FR_OK) return res;
        *vsn = ld_dword(fs->win + (fs->fs_type == FS_FAT32 ? BS_VOLID32 : BS_VOLID));
    }
    return FR_OK;
}

// Copies the label into the boot sector (and its FAT32 backup) when the boot
// sector has the extended signature that carries a label field.
static FRESULT write_boot_label(FATFS *fs, const BYTE *name) {
    bool fat32 = fs->fs_type == FS_FAT32;
    FRESULT res = ff_move_window(fs, fs->volbase);
    if (res != FR_OK) return res;
    if (fs->win[fat32 ? BS_BOOTSIG32 : BS_BOOTSIG] != 0x29) return FR_OK;
    memcpy(fs->win + (fat32 ? BS_VOLLAB32 : BS_VOLLAB), name, 11);
    fs->wflag = 1;
    if (fat32) {
        DWORD bk = ld_word(fs->win + BPB_BKBOOTSEC32);
        res = ff_sync_window(fs);
        if (res == FR_OK && bk != 0 && bk < fs->fatbase - fs->volbase && fs->volbase + bk != fs->fsinfo) {
            res = ff_result_of(disk_write(fs->drv, fs->win, fs->volbase + bk, 1));
        }
    }
    return res;
}

FRESULT f_setlabel(FATFS *fs, const TCHAR *label) {
    if (label == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, true);
    if (res != FR_OK) return res;
    BYTE name[11];
    memset(name, ' ', 11);
    UINT n = 0;
    for (const char *p = label; *p; p++) {
        BYTE c = (BYTE)*p;
        if (c < ' ' || c >= 0x7F || strchr("\"*+,./:;<=>?[\\]|", c)) return FR_INVALID_NAME;
        if (n >= 11) return FR_INVALID_NAME;
        if (c >= 'a' && c <= 'z') c -= 0x20;
        name[n++] = c;
    }
    while (n && name[n - 1] == ' ') n--;
    if (n && name[0] == ' ') return FR_INVALID_NAME;

    DIR dj;
    dj.obj.fs = fs;
    dj.obj.sclust = 0;
    res = ff_dir_sdi(&dj, 0);
    if (res == FR_OK) res = ff_dir_read(&dj, true);
    if (res == FR_OK) {
        if (n) {
            memcpy(dj.dir, name, 11);
            ff_stamp_entry(dj.dir, get_fattime(), false);
        } else {
            dj.dir[DIR_NAME] = DDEM;
        }
        fs->wflag = 1;
    } else if (res == FR_NO_FILE) {
        res = FR_OK;
        if (n) {
            // A label entry is written like a file entry without a long name.
            memcpy(dj.fn, name, 11);
            dj.fn[NSFLAG] = 0;
            fs->lfnbuf[0] = 0;
            res = ff_dir_register(&dj);
            if (res == FR_OK) {
                dj.dir[DIR_ATTR] = AM_VOL;
                ff_stamp_entry(dj.dir, get_fattime(), false);
                fs->wflag = 1;
            }
        }
    }
    if (res == FR_OK) res = write_boot_label(fs, n ? name : (const BYTE *)"NO NAME    ");
    if (res == FR_OK) res = ff_sync_fs(fs);
    return res;
}

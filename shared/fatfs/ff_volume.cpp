// Volume handling: finding and checking the FAT boot sector (directly or via an
// MBR partition), the sector window, FSInfo upkeep and the checks every call
// makes on its volume or object.
#include "ff_internal.h"

// Turns the block driver's answers into module results and caches one sector in fs->win.
// ff_move_window writes a changed sector back before loading another, so code that alters win must
// set wflag before the next move, and what it points to in win changes with that move. fs_type 0
// means not mounted, and ff_check_volume then mounts on demand. A successful mount or an unmount
// raises fs->id, by which ff_validate spots objects opened earlier. The free count is kept in
// free_clst and reaches FSInfo through ff_sync_fs.
FRESULT ff_result_of(DRESULT dr) {
    if (dr == RES_OK) return FR_OK;
    if (dr == RES_WRPRT) return FR_WRITE_PROTECTED;
    if (dr == RES_NOTRDY) return FR_NOT_READY;
    return FR_DISK_ERR;
}

FRESULT ff_sync_window(FATFS *fs) {
    if (!fs->wflag) return FR_OK;
    LBA_t s = fs->winsect;
    FRESULT res = ff_result_of(disk_write(fs->drv, fs->win, s, 1));
    if (res != FR_OK) return res;
    fs->wflag = 0;
    // The FAT copies are kept identical so checkers and other systems agree.
    if (s - fs->fatbase < fs->fsize) {
        // The unsigned subtraction above wraps for sectors before the FAT, so one comparison tests
        // both bounds. With fsize 100, sector fatbase + 5 is repeated at fatbase + 105.
        for (UINT i = 1; i < fs->n_fats; i++) {
            res = ff_result_of(disk_write(fs->drv, fs->win, s + i * fs->fsize, 1));
            if (res != FR_OK) return res;
        }
    }
    return FR_OK;
}

// The flush comes first because the read reuses the same buffer; if it fails, the old sector stays
// in the window.
FRESULT ff_move_window(FATFS *fs, LBA_t sect) {
    if (sect == fs->winsect) return FR_OK;
    FRESULT res = ff_sync_window(fs);
    if (res != FR_OK) return res;
    if (disk_read(fs->drv, fs->win, sect, 1) != RES_OK) {
        // A failed read can leave the buffer partly overwritten, so it must no longer match the
        // old sector number.
        fs->winsect = 0xFFFFFFFF;
        return FR_DISK_ERR;
    }
    fs->winsect = sect;
    return FR_OK;
}

FRESULT ff_sync_fs(FATFS *fs) {
    FRESULT res = ff_sync_window(fs);
    if (res != FR_OK) return res;
    // Bit 0x01 marks counts that still have to be written and 0x80 an absent FSInfo sector, so
    // only 0x01 without 0x80 leads to a write.
    if (fs->fs_type == FS_FAT32 && (fs->fsi_flag & 0x81) == 0x01) {
        res = ff_move_window(fs, fs->fsinfo);
        if (res != FR_OK) return res;
        // Rewrite the whole sector: a damaged FSInfo gets valid signatures back.
        memset(fs->win, 0, FF_SS);
        st_dword(fs->win + FSI_LEADSIG, 0x41615252);
        st_dword(fs->win + FSI_STRUCSIG, 0x61417272);
        st_dword(fs->win + FSI_FREE_COUNT, fs->free_clst);
        st_dword(fs->win + FSI_NXT_FREE, fs->last_clst);
        st_dword(fs->win + FSI_TRAILSIG, 0xAA550000);
        fs->wflag = 1;
        res = ff_sync_window(fs);
        if (res != FR_OK) return res;
        // Cleared only after the write succeeded, so the next sync tries again after a failure.
        fs->fsi_flag &= (BYTE)~0x01;
    }
    if (disk_ioctl(fs->drv, CTRL_SYNC, nullptr) != RES_OK) return FR_DISK_ERR;
    return FR_OK;
}

static bool is_power_of_two(DWORD v) { return v != 0 && (v & (v - 1)) == 0; }

// Checks the sector in the window as a FAT boot sector and, when it is one,
// fills in the geometry. Every field that later bounds an access is checked
// here, so that a corrupt BPB can only give FR_NO_FILESYSTEM.
static bool load_bpb(FATFS *fs, LBA_t bsect) {
    const BYTE *b = fs->win;
    if (ld_word(b + BS_55AA) != 0xAA55) return false;
    if (b[BS_JMPBOOT] != 0xEB && b[BS_JMPBOOT] != 0xE9 && b[BS_JMPBOOT] != 0xE8) return false;
    if (ld_word(b + BPB_BYTSPERSEC) != FF_SS) return false;
    DWORD csize = b[BPB_SECPERCLUS];
    if (!is_power_of_two(csize)) return false;
    DWORD rsv = ld_word(b + BPB_RSVDSECCNT);
    DWORD nfats = b[BPB_NUMFATS];
    if (rsv == 0 || nfats == 0 || nfats > 2) return false;
    DWORD nroot = ld_word(b + BPB_ROOTENTCNT);
    // The root directory must fill whole sectors, or the division that places the data area would
    // drop the remainder.
    if (nroot % (FF_SS / SZDIRE) != 0) return false;
    DWORD fatsz = ld_word(b + BPB_FATSZ16);
    bool fat32 = fatsz == 0;
    if (fat32) fatsz = ld_dword(b + BPB_FATSZ32);
    if (fatsz == 0) return false;
    DWORD tot = ld_word(b + BPB_TOTSEC16);
    if (tot == 0) tot = ld_dword(b + BPB_TOTSEC32);
    // Computed in 64 bits so that a huge FAT size cannot wrap around and pass the next check.
    QWORD sysect = (QWORD)rsv + (QWORD)nfats * fatsz + nroot / (FF_SS / SZDIRE);
    if (sysect >= tot) return false;
    DWORD nclst = (DWORD)((tot - sysect) / csize);
    if (nclst == 0) return false;
    BYTE type;
    QWORD need; // bytes of FAT the cluster count needs
    if (fat32) {
        if (nroot != 0 || ld_word(b + BPB_FSVER32) != 0 || nclst > 0x0FFFFFF5) return false;
        type = FS_FAT32;
        need = (QWORD)(nclst + 2) * 4;
    } else {
        if (nroot == 0 || nclst > 65524) return false;
        // The cluster count alone decides: 4084 clusters are FAT12, 4085 are FAT16. The type text
        // in the sector is not consulted.
        type = nclst <= 4084 ? FS_FAT12 : FS_FAT16;
        // FAT12 packs two entries into three bytes: 4084 clusters and the two reserved entries
        // need 4086 * 3 / 2 = 6129 bytes.
        need = type == FS_FAT12 ? ((QWORD)(nclst + 2) * 3 + 1) / 2 : (QWORD)(nclst + 2) * 2;
    }
    if (need > (QWORD)fatsz * FF_SS) return false;
    // Stays 0 until the end, so a bad root cluster leaves the volume unmounted even though the
    // geometry is already filled in.
    fs->fs_type = 0;
    fs->csize = (WORD)csize;
    fs->n_fats = (BYTE)nfats;
    fs->n_rootdir = (WORD)nroot;
    fs->fsize = fatsz;
    // Clusters are numbered from 2, so the valid ones run from 2 to n_fatent - 1.
    fs->n_fatent = nclst + 2;
    fs->volbase = bsect;
    fs->fatbase = bsect + rsv;
    fs->database = bsect + (LBA_t)sysect;
    fs->fsi_flag = 0x80;
    fs->fsinfo = 0;
    if (fat32) {
        DWORD root = ld_dword(b + BPB_ROOTCLUS32);
        if (root < 2 || root >= fs->n_fatent) return false;
        fs->dirbase = root;
        DWORD fsi = ld_word(b + BPB_FSINFO32);
        // FSInfo has to lie in the reserved area, because ff_sync_fs overwrites that whole sector
        // and would otherwise hit the FAT or file data.
        if (fsi >= 1 && fsi < rsv) {
            fs->fsinfo = bsect + fsi;
            fs->fsi_flag = 0;
        }
    } else {
        // A sector number here, whereas on FAT32 dirbase is a cluster number.
        fs->dirbase = fs->fatbase + nfats * fatsz;
    }
    fs->fs_type = type;
    return true;
}

// Reads sector `sect` and reports whether it holds a FAT boot sector.
static FRESULT try_boot_sector(FATFS *fs, LBA_t sect, bool *found) {
    *found = false;
    FRESULT res = ff_move_window(fs, sect);
    if (res != FR_OK) return res;
    *found = load_bpb(fs, sect);
    return FR_OK;
}

static FRESULT mount_volume(FATFS *fs) {
    fs->fs_type = 0;
    // Nothing cached from an earlier mount may be written or reused, so a pending change is
    // dropped and the next move has to read.
    fs->wflag = 0;
    fs->winsect = 0xFFFFFFFF;
    if (fs->drv == nullptr) return FR_NOT_ENABLED;
    DSTATUS stat = 0;
    if (disk_ioctl(fs->drv, IOCTL_INIT, &stat) != RES_OK || (stat & STA_NOINIT)) return FR_NOT_READY;
    WORD ss = 0;
    if (disk_ioctl(fs->drv, GET_SECTOR_SIZE, &ss) != RES_OK || ss != FF_SS) return FR_DISK_ERR;
    if (fs->part > 4) return FR_INVALID_DRIVE;

    bool found = false;
    FRESULT res = FR_OK;
    if (fs->part == 0) {
        res = try_boot_sector(fs, 0, &found);
        if (res != FR_OK) return res;
    }
    if (!found) {
        // Sector 0 may be a partition table: use the chosen or the first FAT partition.
        res = ff_move_window(fs, 0);
        if (res != FR_OK) return res;
        if (ld_word(fs->win + BS_55AA) != 0xAA55) return FR_NO_FILESYSTEM;
        // The starts are copied out first, since trying a boot sector replaces the table in the
        // window.
        LBA_t starts[4];
        for (UINT i = 0; i < 4; i++) {
            const BYTE *pte = fs->win + MBR_TABLE + i * PTE_SIZE;
            starts[i] = pte[PTE_SYSTEM] != 0 ? ld_dword(pte + PTE_STLBA) : 0;
        }
        // Part 2 gives first 1 and last 2, so just that entry; part 0 tries all four in order.
        UINT first = fs->part ? fs->part - 1u : 0u, last = fs->part ? fs->part : 4u;
        for (UINT i = first; i < last && !found; i++) {
            if (starts[i] == 0) continue;
            res = try_boot_sector(fs, starts[i], &found);
            if (res != FR_OK) return res;
        }
        if (!found) return FR_NO_FILESYSTEM;
    }

    // Both stay unknown unless FSInfo has valid signatures and a value within the volume's range.
    fs->free_clst = 0xFFFFFFFF;
    fs->last_clst = 0xFFFFFFFF;
    if (fs->fs_type == FS_FAT32 && !(fs->fsi_flag & 0x80)) {
        res = ff_move_window(fs, fs->fsinfo);
        if (res != FR_OK) return res;
        const BYTE *w = fs->win;
        if (ld_dword(w + FSI_LEADSIG) == 0x41615252 && ld_dword(w + FSI_STRUCSIG) == 0x61417272 &&
            ld_dword(w + FSI_TRAILSIG) == 0xAA550000) {
            DWORD nfree = ld_dword(w + FSI_FREE_COUNT), next = ld_dword(w + FSI_NXT_FREE);
            if (nfree <= fs->n_fatent - 2) fs->free_clst = nfree;
            if (next >= 2 && next < fs->n_fatent) fs->last_clst = next;
        }
    }
    fs->cdir = 0;
    fs->id++;
    return FR_OK;
}

FRESULT f_mount(FATFS *fs) {
    if (fs == nullptr) return FR_INVALID_OBJECT;
    return mount_volume(fs);
}

FRESULT f_umount(FATFS *fs) {
    if (fs == nullptr) return FR_INVALID_OBJECT;
    // The volume is dropped even when the sync fails; only the returned result tells of it.
    FRESULT res = fs->fs_type ? ff_sync_fs(fs) : FR_OK;
    fs->fs_type = 0;
    fs->id++;
    return res;
}

FRESULT ff_check_volume(FATFS *fs, bool write) {
    if (fs == nullptr) return FR_INVALID_OBJECT;
    if (fs->fs_type == 0) {
        FRESULT res = mount_volume(fs);
        if (res != FR_OK) return res;
    }
    DSTATUS stat = 0;
    // A driver that cannot report its status is taken as ready and writable.
    if (disk_ioctl(fs->drv, IOCTL_STATUS, &stat) != RES_OK) stat = 0;
    if (stat & STA_NOINIT) {
        // The next ff_check_volume mounts afresh, and the new fs->id then ends objects opened
        // before.
        fs->fs_type = 0;
        return FR_NOT_READY;
    }
    if (write && (stat & STA_PROTECT)) return FR_WRITE_PROTECTED;
    return FR_OK;
}

FRESULT ff_validate(const FFOBJID *obj) {
    if (obj == nullptr || obj->fs == nullptr || obj->fs->fs_type == 0 || obj->id != obj->fs->id) {
        return FR_INVALID_OBJECT;
    }
    return FR_OK;
}

FRESULT f_getfree(FATFS *fs, DWORD *nclst) {
    FRESULT res = ff_check_volume(fs, false);
    if (res != FR_OK) return res;
    // A count above the number of clusters, such as the 0xFFFFFFFF set at mount, means unknown and
    // costs a walk over the whole FAT. With 1000 clusters, 1000 is still a valid count.
    if (fs->free_clst > fs->n_fatent - 2) {
        DWORD nfree = 0;
        for (DWORD c = 2; c < fs->n_fatent; c++) {
            DWORD v = ff_get_fat(fs, c);
            if (v == FAT_DISKERR) return FR_DISK_ERR;
            if (v == FAT_FREE) nfree++;
        }
        fs->free_clst = nfree;
        // Leaves the new count for the next ff_sync_fs to store.
        fs->fsi_flag |= 1;
    }
    if (nclst) *nclst = fs->free_clst;
    return FR_OK;
}

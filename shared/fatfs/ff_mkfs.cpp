// Formatting: chooses FAT12/16 or FAT32 and the cluster size from the volume
// size, lays out the reserved area, two FATs and the root directory, and writes
// them through the caller's work buffer. The volume covers the whole device,
// or the chosen MBR partition when the volume record names one; no partition
// table is ever written.
#include "ff_internal.h"

namespace {

struct Layout {
    BYTE type;     // FS_FAT12, FS_FAT16 or FS_FAT32
    DWORD csize;   // sectors per cluster
    DWORD rsv;     // reserved sectors
    DWORD fatsz;   // sectors per FAT
    DWORD nroot;   // root entries (FAT12/16)
    DWORD nclst;
};

constexpr DWORD N_FATS = 2;

struct SizeRule {
    DWORD max_sectors;
    DWORD csize;
};

// Cluster sizes by volume size, in the customary steps.
constexpr SizeRule fat16_rules[] = {
    {4096, 1}, {8192, 2}, {32768, 2}, {262144, 4}, {524288, 8},
    {1048576, 16}, {2097152, 32}, {4194304, 64}, {0xFFFFFFFF, 128},
};
constexpr SizeRule fat32_rules[] = {
    {532480, 1}, {16777216, 8}, {33554432, 16}, {67108864, 32}, {0xFFFFFFFF, 64},
};

DWORD auto_csize(const SizeRule *rules, DWORD sz) {
    for (UINT i = 0;; i++) {
        if (sz <= rules[i].max_sectors) return rules[i].csize;
    }
}

// Lays out a volume of `sz` sectors; false when the type cannot hold it.
bool plan(DWORD sz, bool fat32, DWORD csize, Layout *L) {
    L->csize = csize;
    L->rsv = fat32 ? 32 : 1;
    L->nroot = fat32 ? 0 : 512;
    DWORD rootsec = L->nroot * SZDIRE / FF_SS;
    if (sz <= L->rsv + rootsec + N_FATS) return false;
    // Size the FAT for the most clusters the volume could have; the real count,
    // after the FATs are subtracted, can only be smaller.
    QWORD maxcl = (sz - L->rsv - rootsec) / csize + 2;
    QWORD bytes;
    if (fat32) bytes = maxcl * 4;
    else if (maxcl - 2 <= 4084) bytes = (maxcl * 3 + 1) / 2;
    else bytes = maxcl * 2;
    L->fatsz = (DWORD)((bytes + FF_SS - 1) / FF_SS);
    QWORD sys = (QWORD)L->rsv + (QWORD)N_FATS * L->fatsz + rootsec;
    if (sys >= sz) return false;
    L->nclst = (DWORD)((sz - sys) / csize);
    if (fat32) {
        if (L->nclst < 65525 || L->nclst > 0x0FFFFFF5) return false;
        L->type = FS_FAT32;
    } else {
        if (L->nclst < 2 || L->nclst > 65524) return false;
        L->type = L->nclst <= 4084 ? FS_FAT12 : FS_FAT16;
    }
    return true;
}

bool plan_auto(DWORD sz, bool fat32, DWORD au, Layout *L) {
    if (au) return plan(sz, fat32, au, L);
    DWORD cs = auto_csize(fat32 ? fat32_rules : fat16_rules, sz);
    if (fat32) {
        for (; cs >= 1; cs /= 2) {
            if (plan(sz, true, cs, L)) return true; // smaller clusters for more of them
        }
        return false;
    }
    for (; cs <= 128; cs *= 2) {
        if (plan(sz, false, cs, L)) return true; // larger clusters for fewer of them
    }
    return false;
}

FRESULT write_sectors(void *drv, const BYTE *buf, LBA_t sect, UINT n) {
    return ff_result_of(disk_write(drv, buf, sect, n));
}

// Writes `n` zero sectors from `sect`, using the whole work buffer per write.
FRESULT zero_sectors(void *drv, BYTE *buf, UINT buf_sectors, LBA_t sect, DWORD n) {
    memset(buf, 0, (size_t)buf_sectors * FF_SS);
    while (n) {
        UINT k = n < buf_sectors ? n : buf_sectors;
        FRESULT res = write_sectors(drv, buf, sect, k);
        if (res != FR_OK) return res;
        sect += k;
        n -= k;
    }
    return FR_OK;
}

void build_boot_sector(BYTE *b, const Layout &L, LBA_t b_vol, DWORD sz) {
    bool fat32 = L.type == FS_FAT32;
    memset(b, 0, FF_SS);
    b[0] = 0xEB;
    b[1] = fat32 ? 0x58 : 0x3C;
    b[2] = 0x90;
    memcpy(b + BS_OEMNAME, "VELMORA ", 8);
    st_word(b + BPB_BYTSPERSEC, FF_SS);
    b[BPB_SECPERCLUS] = (BYTE)L.csize;
    st_word(b + BPB_RSVDSECCNT, (WORD)L.rsv);
    b[BPB_NUMFATS] = N_FATS;
    st_word(b + BPB_ROOTENTCNT, (WORD)L.nroot);
    if (sz < 0x10000 && !fat32) st_word(b + BPB_TOTSEC16, (WORD)sz);
    else st_dword(b + BPB_TOTSEC32, sz);
    b[BPB_MEDIA] = 0xF8;
    st_word(b + BPB_SECPERTRK, 63);
    st_word(b + BPB_NUMHEADS, 255);
    st_dword(b + BPB_HIDDSEC, b_vol);
    UINT code;
    if (fat32) {
        st_dword(b + BPB_FATSZ32, L.fatsz);
        st_dword(b + BPB_ROOTCLUS32, 2);
        st_word(b + BPB_FSINFO32, 1);
        st_word(b + BPB_BKBOOTSEC32, 6);
        b[BS_DRVNUM32] = 0x80;
        b[BS_BOOTSIG32] = 0x29;
        st_dword(b + BS_VOLID32, make_volid());
        memcpy(b + BS_VOLLAB32, "NO NAME    ", 11);
        memcpy(b + BS_FILSYSTYPE32, "FAT32   ", 8);
        code = 90;
    } else {
        st_word(b + BPB_FATSZ16, (WORD)L.fatsz);
        b[BS_DRVNUM] = 0x80;
        b[BS_BOOTSIG] = 0x29;
        st_dword(b + BS_VOLID, make_volid());
        memcpy(b + BS_VOLLAB, "NO NAME    ", 11);
        memcpy(b + BS_FILSYSTYPE, L.type == FS_FAT12 ? "FAT12   " : "FAT16   ", 8);
        code = 62;
    }
    // Not bootable: the jump lands on a halt loop.
    b[code] = 0xF4;
    b[code + 1] = 0xEB;
    b[code + 2] = 0xFD;
    st_word(b + BS_55AA, 0xAA55);
}

void build_fsinfo(BYTE *b, DWORD nfree) {
    memset(b, 0, FF_SS);
    st_dword(b + FSI_LEADSIG, 0x41615252);
    st_dword(b + FSI_STRUCSIG, 0x61417272);
    st_dword(b + FSI_FREE_COUNT, nfree);
    st_dword(b + FSI_NXT_FREE, 2);
    st_dword(b + FSI_TRAILSIG, 0xAA550000);
}

} // namespace

FRESULT f_mkfs(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len) {
    if (fs == nullptr) return FR_INVALID_OBJECT;
    fs->fs_type = 0; // whatever was mounted is gone
    fs->wflag = 0;
    fs->winsect = 0xFFFFFFFF;
    fs->id++;
    void *drv = fs->drv;
    if (drv == nullptr) return FR_NOT_ENABLED;
    if (!(opt & (FM_FAT | FM_FAT32 | FM_EXFAT))) return FR_INVALID_PARAMETER;
    if (!(opt & (FM_FAT | FM_FAT32))) return FR_MKFS_ABORTED; // exFAT is not made here
    if (au != 0) {
        if (au < FF_SS || au > 128u * FF_SS || (au & (au - 1))) return FR_INVALID_PARAMETER;
        au /= FF_SS;
    }
    if (work == nullptr || len < FF_SS) return FR_NOT_ENOUGH_CORE;
    BYTE *buf = (BYTE *)work;
    UINT buf_sectors = len / FF_SS;

    DSTATUS stat = 0;
    if (disk_ioctl(drv, IOCTL_INIT, &stat) != RES_OK || (stat & STA_NOINIT)) return FR_NOT_READY;
    if (stat & STA_PROTECT) return FR_WRITE_PROTECTED;
    WORD ss = 0;
    if (disk_ioctl(drv, GET_SECTOR_SIZE, &ss) != RES_OK || ss != FF_SS) return FR_DISK_ERR;

    LBA_t b_vol = 0;
    DWORD sz = 0;
    if (fs->part) {
        if (fs->part > 4) return FR_INVALID_DRIVE;
        if (disk_read(drv, buf, 0, 1) != RES_OK) return FR_DISK_ERR;
        if (ld_word(buf + BS_55AA) != 0xAA55) return FR_MKFS_ABORTED;
        const BYTE *pte = buf + MBR_TABLE + (fs->part - 1) * PTE_SIZE;
        if (pte[PTE_SYSTEM] == 0) return FR_MKFS_ABORTED;
        b_vol = ld_dword(pte + PTE_STLBA);
        sz = ld_dword(pte + PTE_SIZLBA);
    } else {
        LBA_t n = 0;
        if (disk_ioctl(drv, GET_SECTOR_COUNT, &n) != RES_OK) return FR_DISK_ERR;
        sz = n;
    }
    if (sz < 64) return FR_MKFS_ABORTED;

    bool allow16 = opt & FM_FAT, allow32 = opt & FM_FAT32;
    bool first32 = allow32 && (!allow16 || sz >= 0x100000); // FAT32 from 512 MiB
    Layout L;
    bool ok = plan_auto(sz, first32, au, &L);
    if (!ok && (first32 ? allow16 : allow32)) ok = plan_auto(sz, !first32, au, &L);
    if (!ok) return FR_MKFS_ABORTED;
    bool fat32 = L.type == FS_FAT32;

    // Reserved area: clear it, then boot sector, FSInfo and their FAT32 backups.
    FRESULT res = zero_sectors(drv, buf, buf_sectors, b_vol + 1, L.rsv - 1);
    if (res != FR_OK) return res;
    build_boot_sector(buf, L, b_vol, sz);
    res = write_sectors(drv, buf, b_vol, 1);
    if (res == FR_OK && fat32) res = write_sectors(drv, buf, b_vol + 6, 1);
    if (res == FR_OK && fat32) {
        build_fsinfo(buf, L.nclst - 1); // cluster 2 holds the root directory
        res = write_sectors(drv, buf, b_vol + 1, 1);
        if (res == FR_OK) res = write_sectors(drv, buf, b_vol + 7, 1);
    }
    if (res != FR_OK) return res;

    // FATs: media byte and end marks in the reserved entries, the rest free.
    LBA_t sect = b_vol + L.rsv;
    for (DWORD i = 0; i < N_FATS && res == FR_OK; i++) {
        memset(buf, 0, FF_SS);
        if (L.type == FS_FAT12) {
            st_dword(buf, 0x00FFFFF8);
        } else if (L.type == FS_FAT16) {
            st_dword(buf, 0xFFFFFFF8);
        } else {
            st_dword(buf, 0x0FFFFFF8);
            st_dword(buf + 4, 0x0FFFFFFF);
            st_dword(buf + 8, 0x0FFFFFFF); // root directory cluster
        }
        res = write_sectors(drv, buf, sect, 1);
        if (res == FR_OK) res = zero_sectors(drv, buf, buf_sectors, sect + 1, L.fatsz - 1);
        sect += L.fatsz;
    }
    // Root directory: the fixed area, or cluster 2 on FAT32.
    if (res == FR_OK) res = zero_sectors(drv, buf, buf_sectors, sect, fat32 ? L.csize : L.nroot * SZDIRE / FF_SS);
    if (res != FR_OK) return res;
    if (disk_ioctl(drv, CTRL_SYNC, nullptr) != RES_OK) return FR_DISK_ERR;
    return FR_OK;
}

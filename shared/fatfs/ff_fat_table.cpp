// FAT table access and cluster chains: reading and writing 12/16/32-bit
// entries, allocating, extending and freeing chains. Every value read from the
// table is range-checked and every walk is bounded by the cluster count, so a
// corrupt table yields FR_INT_ERR rather than a wild access or an endless loop.
#include "ff_internal.h"

LBA_t ff_clust2sect(const FATFS *fs, DWORD clst) {
    if (clst < 2 || clst >= fs->n_fatent) return 0;
    return fs->database + (LBA_t)fs->csize * (clst - 2);
}

// Reads one byte of the FAT through the window.
static FRESULT fat_byte(FATFS *fs, DWORD ofs, BYTE *out) {
    FRESULT res = ff_move_window(fs, fs->fatbase + ofs / FF_SS);
    if (res == FR_OK) *out = fs->win[ofs % FF_SS];
    return res;
}

DWORD ff_get_fat(FATFS *fs, DWORD clst) {
    if (clst < 2 || clst >= fs->n_fatent) return FAT_BAD;
    DWORD val, eoc_min, bad;
    switch (fs->fs_type) {
    case FS_FAT12: {
        DWORD bo = clst + clst / 2;
        BYTE lo, hi;
        if (fat_byte(fs, bo, &lo) != FR_OK || fat_byte(fs, bo + 1, &hi) != FR_OK) return FAT_DISKERR;
        DWORD w = lo | ((DWORD)hi << 8);
        val = (clst & 1) ? w >> 4 : w & 0xFFF;
        eoc_min = 0xFF8;
        bad = 0xFF7;
        break;
    }
    case FS_FAT16:
        if (ff_move_window(fs, fs->fatbase + clst / (FF_SS / 2)) != FR_OK) return FAT_DISKERR;
        val = ld_word(fs->win + clst * 2 % FF_SS);
        eoc_min = 0xFFF8;
        bad = 0xFFF7;
        break;
    case FS_FAT32:
        if (ff_move_window(fs, fs->fatbase + clst / (FF_SS / 4)) != FR_OK) return FAT_DISKERR;
        val = ld_dword(fs->win + clst * 4 % FF_SS) & 0x0FFFFFFF;
        eoc_min = 0x0FFFFFF8;
        bad = 0x0FFFFFF7;
        break;
    default:
        return FAT_BAD;
    }
    if (val == 0) return FAT_FREE;
    if (val >= eoc_min) return FAT_EOC;
    if (val == bad || val < 2 || val >= fs->n_fatent) return FAT_BAD;
    return val;
}

// Stores `val` (a cluster, 0, or FAT_EOC meaning end of chain) in entry `clst`.
FRESULT ff_put_fat(FATFS *fs, DWORD clst, DWORD val) {
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    FRESULT res;
    switch (fs->fs_type) {
    case FS_FAT12: {
        if (val == FAT_EOC) val = 0xFFF;
        DWORD bo = clst + clst / 2;
        res = ff_move_window(fs, fs->fatbase + bo / FF_SS);
        if (res != FR_OK) return res;
        BYTE *p = fs->win + bo % FF_SS;
        *p = (clst & 1) ? (BYTE)((*p & 0x0F) | ((val & 0x0F) << 4)) : (BYTE)val;
        fs->wflag = 1;
        bo++;
        res = ff_move_window(fs, fs->fatbase + bo / FF_SS);
        if (res != FR_OK) return res;
        p = fs->win + bo % FF_SS;
        *p = (clst & 1) ? (BYTE)(val >> 4) : (BYTE)((*p & 0xF0) | ((val >> 8) & 0x0F));
        fs->wflag = 1;
        return FR_OK;
    }
    case FS_FAT16:
        res = ff_move_window(fs, fs->fatbase + clst / (FF_SS / 2));
        if (res != FR_OK) return res;
        st_word(fs->win + clst * 2 % FF_SS, (WORD)(val == FAT_EOC ? 0xFFFF : val));
        fs->wflag = 1;
        return FR_OK;
    case FS_FAT32: {
        res = ff_move_window(fs, fs->fatbase + clst / (FF_SS / 4));
        if (res != FR_OK) return res;
        BYTE *p = fs->win + clst * 4 % FF_SS;
        // The top four bits are reserved and must be preserved.
        st_dword(p, (ld_dword(p) & 0xF0000000) | (val & 0x0FFFFFFF));
        fs->wflag = 1;
        return FR_OK;
    }
    default:
        return FR_INT_ERR;
    }
}

FRESULT ff_next_cluster(FATFS *fs, DWORD clst, DWORD *next) {
    DWORD v = ff_get_fat(fs, clst);
    if (v == FAT_DISKERR) return FR_DISK_ERR;
    if (v == FAT_EOC) return FR_NO_FILE;
    if (v < 2) return FR_INT_ERR; // a free or bad link inside a chain
    *next = v;
    return FR_OK;
}

static void count_free(FATFS *fs, int delta) {
    if (fs->free_clst <= fs->n_fatent - 2) {
        fs->free_clst = (DWORD)((int)fs->free_clst + delta);
        if (fs->free_clst > fs->n_fatent - 2) fs->free_clst = 0xFFFFFFFF;
        fs->fsi_flag |= 1;
    }
}

DWORD ff_create_chain(FATFS *fs, DWORD clst) {
    DWORD scl;
    if (clst == 0) {
        scl = fs->last_clst;
        if (scl < 2 || scl >= fs->n_fatent) scl = 1;
    } else {
        DWORD cs = ff_get_fat(fs, clst);
        if (cs == FAT_DISKERR) return FAT_DISKERR;
        if (cs == FAT_FREE || cs == FAT_BAD) return FAT_BAD;
        if (cs != FAT_EOC) return cs; // already followed by a cluster
        scl = clst;
    }
    if (fs->free_clst == 0) return 0;
    DWORD ncl = scl;
    for (DWORD n = 2; n < fs->n_fatent; n++) {
        ncl++;
        if (ncl >= fs->n_fatent) ncl = 2;
        DWORD v = ff_get_fat(fs, ncl);
        if (v == FAT_DISKERR) return FAT_DISKERR;
        if (v == FAT_FREE) {
            FRESULT res = ff_put_fat(fs, ncl, FAT_EOC);
            if (res == FR_OK && clst != 0) res = ff_put_fat(fs, clst, ncl);
            if (res != FR_OK) return res == FR_DISK_ERR ? FAT_DISKERR : FAT_BAD;
            fs->last_clst = ncl;
            count_free(fs, -1);
            return ncl;
        }
    }
    return 0; // no free cluster
}

FRESULT ff_remove_chain(FATFS *fs, DWORD clst, DWORD pclst) {
    if (clst < 2 || clst >= fs->n_fatent) return FR_INT_ERR;
    FRESULT res;
    if (pclst != 0) {
        res = ff_put_fat(fs, pclst, FAT_EOC);
        if (res != FR_OK) return res;
    }
    for (DWORD n = 2; n < fs->n_fatent; n++) {
        DWORD nxt = ff_get_fat(fs, clst);
        if (nxt == FAT_DISKERR) return FR_DISK_ERR;
        if (nxt == FAT_FREE) return FR_INT_ERR;
        res = ff_put_fat(fs, clst, 0);
        if (res != FR_OK) return res;
        count_free(fs, 1);
        if (nxt == FAT_EOC) return FR_OK;
        if (nxt == FAT_BAD) return FR_INT_ERR;
        clst = nxt;
    }
    return FR_INT_ERR; // longer than the volume: the chain loops
}

FRESULT ff_clear_cluster(FATFS *fs, DWORD clst) {
    FRESULT res = ff_sync_window(fs);
    if (res != FR_OK) return res;
    LBA_t sect = ff_clust2sect(fs, clst);
    if (sect == 0) return FR_INT_ERR;
    memset(fs->win, 0, FF_SS);
    for (UINT i = 0; i < fs->csize; i++) {
        res = ff_result_of(disk_write(fs->drv, fs->win, sect + i, 1));
        if (res != FR_OK) {
            fs->winsect = 0xFFFFFFFF;
            return res;
        }
    }
    fs->winsect = sect; // the window now holds the cluster's (zeroed) first sector
    return FR_OK;
}

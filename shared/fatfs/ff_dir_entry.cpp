// Directory entries: walking a directory (static FAT12/16 root or a cluster
// chain), reading entries with their long names, finding a name, allocating and
// writing new entries (with a numbered short name when needed) and removing
// them. Walks stop at MAX_DIR bytes, which also ends a looping directory chain.
#include "ff_internal.h"

// First cluster stored in an entry, 0 when it has none. The high half is read on FAT32 only: a
// high word of 1 and a low word of 2 give 0x10002, where FAT12/16 would give 2.
DWORD ff_ld_clust(const FATFS *fs, const BYTE *dir) {
    DWORD cl = ld_word(dir + DIR_FSTCLUSLO);
    if (fs->fs_type == FS_FAT32) cl |= (DWORD)ld_word(dir + DIR_FSTCLUSHI) << 16;
    return cl;
}

// Changes the entry in memory only. When `dir` points into the window the caller must also set
// wflag, or the change is not written back. FAT12/16 leaves the high word as it was.
void ff_st_clust(const FATFS *fs, BYTE *dir, DWORD cl) {
    st_word(dir + DIR_FSTCLUSLO, (WORD)cl);
    if (fs->fs_type == FS_FAT32) st_word(dir + DIR_FSTCLUSHI, (WORD)(cl >> 16));
}

// The root has two spellings, cluster 0 and, on FAT32, its real first cluster; callers use this to
// store both as 0.
bool ff_dir_is_root(const DIR *dp) {
    const FATFS *fs = dp->obj.fs;
    return dp->obj.sclust == 0 || (fs->fs_type == FS_FAT32 && dp->obj.sclust == fs->dirbase);
}

// Positions dp at a byte offset from the directory's start. Only the position is computed: dp->dir
// points into the window, but the caller must bring dp->sect in with ff_move_window before reading
// it. With one sector per cluster, offset 1056 follows two links and ends at byte 32 of the third
// cluster.
FRESULT ff_dir_sdi(DIR *dp, DWORD ofs) {
    FATFS *fs = dp->obj.fs;
    if (ofs >= MAX_DIR || ofs % SZDIRE) return FR_INT_ERR;
    dp->dptr = ofs;
    DWORD clst = dp->obj.sclust;
    if (clst == 0 && fs->fs_type == FS_FAT32) clst = fs->dirbase;
    LBA_t sect;
    // Only the FAT12/16 root still has cluster 0 here. It is a fixed run of sectors bounded by
    // n_rootdir, and the 0 kept in dp->clust tells ff_dir_next not to follow a chain.
    if (clst == 0) {
        if (ofs / SZDIRE >= fs->n_rootdir) return FR_INT_ERR;
        sect = fs->dirbase;
    } else {
        DWORD csz = (DWORD)fs->csize * FF_SS;
        while (ofs >= csz) {
            FRESULT res = ff_next_cluster(fs, clst, &clst);
            // The chain ended before the offset was reached, so the position does not exist.
            if (res == FR_NO_FILE) return FR_INT_ERR;
            if (res != FR_OK) return res;
            ofs -= csz;
        }
        sect = ff_clust2sect(fs, clst);
        if (sect == 0) return FR_INT_ERR;
    }
    dp->clust = clst;
    dp->sect = sect + ofs / FF_SS;
    dp->dir = fs->win + ofs % FF_SS;
    return FR_OK;
}

// Steps to the next entry without loading its sector. At the end it sets dp->sect to 0, which
// makes later calls report FR_NO_FILE too; with `stretch` a cluster chain is extended instead,
// while the fixed root and the MAX_DIR limit still end the walk.
FRESULT ff_dir_next(DIR *dp, bool stretch) {
    FATFS *fs = dp->obj.fs;
    if (dp->sect == 0) return FR_NO_FILE;
    DWORD ofs = dp->dptr + SZDIRE;
    if (ofs >= MAX_DIR) {
        dp->sect = 0;
        return FR_NO_FILE;
    }
    if (ofs % FF_SS == 0) {
        dp->sect++;
        if (dp->clust == 0) {
            if (ofs / SZDIRE >= fs->n_rootdir) {
                dp->sect = 0;
                return FR_NO_FILE;
            }
        } else if ((ofs / FF_SS) % fs->csize == 0) {
            // Reached only when the new offset starts a cluster: with 4 sectors per cluster,
            // offset 2048 is sector 4 and 4 % 4 is 0, while offset 1024 just moves on one sector.
            DWORD clst = 0;
            FRESULT res = ff_next_cluster(fs, dp->clust, &clst);
            if (res == FR_NO_FILE) {
                if (!stretch) {
                    dp->sect = 0;
                    return FR_NO_FILE;
                }
                clst = ff_create_chain(fs, dp->clust);
                if (clst == 0) return FR_DENIED;
                if (clst == FAT_BAD) return FR_INT_ERR;
                if (clst == FAT_DISKERR) return FR_DISK_ERR;
                // The added cluster must be zeroed, since a first name byte of 0 marks the end of
                // the directory and old data would be read as entries.
                res = ff_clear_cluster(fs, clst);
            }
            if (res != FR_OK) return res;
            dp->clust = clst;
            dp->sect = ff_clust2sect(fs, clst);
        }
    }
    dp->dptr = ofs;
    dp->dir = fs->win + ofs % FF_SS;
    return FR_OK;
}

// Finds n consecutive free entries, extending the directory when needed;
// leaves dp at the last of them.
static FRESULT dir_alloc(DIR *dp, UINT n) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = ff_dir_sdi(dp, 0);
    UINT found = 0;
    while (res == FR_OK) {
        res = ff_move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[DIR_NAME];
        // A used entry restarts the count, because a long name and its short entry must lie side
        // by side.
        found = (c == DDEM || c == 0) ? found + 1 : 0;
        if (found == n) return FR_OK;
        res = ff_dir_next(dp, true);
    }
    // The walk stretches the directory, so running out here means a full fixed root or the MAX_DIR
    // limit.
    return res == FR_NO_FILE ? FR_DENIED : res;
}

// Long-name entries also carry the volume bit, so they have to be ruled out before that bit is
// tested.
static bool is_label(BYTE attr) { return attr != AM_LFN && (attr & AM_VOL) && !(attr & AM_DIR); }

// Moves from the current position to the next label (`vol` true) or ordinary entry (`vol` false)
// and stays on it. Long-name pieces come before their short entry, highest number first, and are
// gathered in fs->lfnbuf on the way; blk_ofs keeps where they start.
FRESULT ff_dir_read(DIR *dp, bool vol) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = FR_NO_FILE;
    BYTE ord = 0xFF, sum = 0xFF;
    dp->blk_ofs = NO_LFN;
    while (dp->sect) {
        res = ff_move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[DIR_NAME];
        if (c == 0) {
            res = FR_NO_FILE;
            break;
        }
        BYTE a = dp->dir[DIR_ATTR] & AM_MASK;
        if (c == DDEM || (a != AM_LFN && is_label(a) != vol)) {
            ord = 0xFF;
        } else if (a == AM_LFN) {
            if (c & LLEF) {
                sum = dp->dir[LDIR_CHKSUM];
                c &= (BYTE)~LLEF;
                ord = c;
                dp->blk_ofs = dp->dptr;
            }
            // `ord` is the piece number expected next. A 20-character name has pieces 2 and 1, so
            // it runs 2, 1, 0; a gap or a differing checksum sets 0xFF, which drops the set.
            bool ok = c == ord && sum == dp->dir[LDIR_CHKSUM] && ff_lfn_pick(fs->lfnbuf, dp->dir, ord);
            ord = ok ? (BYTE)(ord - 1) : 0xFF;
        } else {
            // The long name counts only if all pieces were seen (0 left) and their checksum fits
            // this short name; otherwise the pieces are orphans and the short name stands alone.
            if (ord != 0 || sum != ff_sfn_sum(dp->dir)) dp->blk_ofs = NO_LFN;
            res = FR_OK;
            break;
        }
        res = ff_dir_next(dp, false);
        if (res != FR_OK) break;
    }
    if (res != FR_OK) dp->sect = 0;
    return res;
}

// Searches from the start for the name held in fs->lfnbuf and dp->fn. On FR_OK dp is at the short
// entry, its sector is in the window, and blk_ofs tells ff_dir_remove and ff_dir_load_lfn where
// the long name begins.
FRESULT ff_dir_find(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = ff_dir_sdi(dp, 0);
    if (res != FR_OK) return res;
    BYTE ord = 0xFF, sum = 0xFF;
    bool match = false;
    dp->blk_ofs = NO_LFN;
    do {
        res = ff_move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[DIR_NAME];
        if (c == 0) {
            res = FR_NO_FILE;
            break;
        }
        BYTE a = dp->dir[DIR_ATTR] & AM_MASK;
        if (c == DDEM || is_label(a)) {
            ord = 0xFF;
            dp->blk_ofs = NO_LFN;
        } else if (a == AM_LFN) {
            if (c & LLEF) {
                sum = dp->dir[LDIR_CHKSUM];
                c &= (BYTE)~LLEF;
                ord = c;
                match = true;
                dp->blk_ofs = dp->dptr;
            }
            // Twenty pieces of 13 characters make 260, enough for the 255 allowed.
            if (c == ord && sum == dp->dir[LDIR_CHKSUM] && ord >= 1 && ord <= 20) {
                // A mismatch clears `match` but the countdown goes on, so that a hit on the short
                // name below still knows whether the pieces belong to it.
                match = match && ff_lfn_compare(fs->lfnbuf, dp->dir, ord);
                ord--;
            } else {
                ord = 0xFF;
            }
        } else {
            bool has_lfn = ord == 0 && sum == ff_sfn_sum(dp->dir);
            if (!has_lfn) dp->blk_ofs = NO_LFN;
            // Leaving the loop here keeps the FR_OK from ff_move_window, which is how a hit is
            // returned.
            if (has_lfn && match && !(dp->fn[NSFLAG] & NS_DOT)) break;
            if (!(dp->fn[NSFLAG] & NS_LOSS) && memcmp(dp->dir, dp->fn, 11) == 0) break;
            ord = 0xFF;
            dp->blk_ofs = NO_LFN;
        }
        res = ff_dir_next(dp, false);
    } while (res == FR_OK);
    return res;
}

// Looks for a short name only, to test a numbered candidate for collisions.
static FRESULT dir_find_sfn(DIR *dp, const BYTE *sfn) {
    FATFS *fs = dp->obj.fs;
    FRESULT res = ff_dir_sdi(dp, 0);
    while (res == FR_OK) {
        res = ff_move_window(fs, dp->sect);
        if (res != FR_OK) break;
        BYTE c = dp->dir[DIR_NAME];
        if (c == 0) return FR_NO_FILE;
        BYTE a = dp->dir[DIR_ATTR] & AM_MASK;
        // FR_OK means the candidate is taken. Volume labels are compared as well, so a label with
        // the same 11 bytes counts as a collision.
        if (c != DDEM && a != AM_LFN && memcmp(dp->dir, sfn, 11) == 0) return FR_OK;
        res = ff_dir_next(dp, false);
    }
    return res;
}

// Creates the entry for the name the preceding lookup left in dp->fn and fs->lfnbuf. On success
// the window holds the new short entry, zeroed apart from name and case flags, and the caller
// fills in attributes, times and cluster before anything moves the window.
FRESULT ff_dir_register(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    if (dp->fn[NSFLAG] & (NS_DOT | NS_NONAME)) return FR_INVALID_NAME;
    BYTE sn[12];
    memcpy(sn, dp->fn, 12);
    FRESULT res;
    if (sn[NSFLAG] & NS_LOSS) {
        UINT n;
        // Each try rebuilds dp->fn from the untouched copy `sn`; FR_NO_FILE from the search means
        // the numbered name is free.
        for (n = 1; n <= 100; n++) {
            ff_gen_numname(dp->fn, sn, fs->lfnbuf, n);
            res = dir_find_sfn(dp, dp->fn);
            if (res != FR_OK) break;
        }
        if (n > 100) return FR_DENIED;
        if (res != FR_NO_FILE) return res;
        dp->fn[NSFLAG] = sn[NSFLAG];
    }
    UINT len = 0;
    while (fs->lfnbuf[len]) len++;
    // One entry per 13 characters, rounded up, plus the short entry: 27 characters give 39 / 13 +
    // 1 = 4.
    UINT n_ent = (sn[NSFLAG] & NS_LFN) ? (len + 12) / 13 + 1 : 1;
    res = dir_alloc(dp, n_ent);
    dp->blk_ofs = NO_LFN;
    if (res == FR_OK && --n_ent) {
        // dir_alloc stopped at the last entry of the run, so go back by the number of pieces: for
        // 4 entries ending at offset 160, 160 - 3 * 32 = 64.
        res = ff_dir_sdi(dp, dp->dptr - n_ent * SZDIRE);
        if (res == FR_OK) {
            dp->blk_ofs = dp->dptr;
            // Taken from the final dp->fn, after any numbering, since readers accept the pieces
            // only if it matches the short entry.
            BYTE sum = ff_sfn_sum(dp->fn);
            bool last = true;
            do {
                res = ff_move_window(fs, dp->sect);
                if (res != FR_OK) break;
                ff_lfn_put(fs->lfnbuf, dp->dir, n_ent, sum, last);
                last = false;
                fs->wflag = 1;
                res = ff_dir_next(dp, false);
            } while (res == FR_OK && --n_ent);
            if (res == FR_NO_FILE) res = FR_INT_ERR;
        }
    }
    if (res == FR_OK) {
        res = ff_move_window(fs, dp->sect);
        if (res == FR_OK) {
            memset(dp->dir, 0, SZDIRE);
            memcpy(dp->dir + DIR_NAME, dp->fn, 11);
            dp->dir[DIR_NTRES] = dp->fn[NSFLAG] & (NS_BODY | NS_EXT);
            fs->wflag = 1;
        }
    }
    return res;
}

// Marks the entry and its long-name pieces as deleted, from blk_ofs up to the short entry. The
// cluster chain and the final sync are left to the caller.
FRESULT ff_dir_remove(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    DWORD last = dp->dptr;
    FRESULT res = dp->blk_ofs == NO_LFN ? FR_OK : ff_dir_sdi(dp, dp->blk_ofs);
    while (res == FR_OK) {
        res = ff_move_window(fs, dp->sect);
        if (res != FR_OK) break;
        dp->dir[DIR_NAME] = DDEM;
        fs->wflag = 1;
        if (dp->dptr >= last) break;
        res = ff_dir_next(dp, false);
        if (res == FR_NO_FILE) res = FR_INT_ERR;
    }
    return res;
}

// Reads the stored spelling of the long name back into fs->lfnbuf, which after a lookup holds the
// name as the caller typed it. A copy does the walking so that dp stays on its entry. FR_NO_FILE
// just means there is no long name.
FRESULT ff_dir_load_lfn(DIR *dp) {
    FATFS *fs = dp->obj.fs;
    if (dp->blk_ofs == NO_LFN) return FR_NO_FILE;
    DIR tmp = *dp;
    FRESULT res = ff_dir_sdi(&tmp, dp->blk_ofs);
    while (res == FR_OK && tmp.dptr < dp->dptr) {
        res = ff_move_window(fs, tmp.sect);
        if (res != FR_OK) break;
        if (!ff_lfn_pick(fs->lfnbuf, tmp.dir, tmp.dir[LDIR_ORD] & 0x3F)) res = FR_INT_ERR;
        else res = ff_dir_next(&tmp, false);
    }
    FRESULT res2 = ff_move_window(fs, dp->sect); // callers keep using dp->dir
    if (res != FR_OK) dp->blk_ofs = NO_LFN;
    return res != FR_OK ? res : res2;
}

// Needs the entry's sector in the window and, when blk_ofs is set, its long name in fs->lfnbuf. A
// long name that does not fit falls back to the short one.
void ff_get_fileinfo(DIR *dp, FILINFO *fno) {
    FATFS *fs = dp->obj.fs;
    const BYTE *ent = dp->dir;
    if (dp->blk_ofs == NO_LFN || ff_lfn_to_utf8(fs->lfnbuf, fno->fname, sizeof fno->fname) == 0) {
        ff_sfn_to_text(ent, fno->fname, sizeof fno->fname, true);
    }
    ff_sfn_to_text(ent, fno->altname, sizeof fno->altname, false);
    fno->fattrib = ent[DIR_ATTR] & AM_MASK;
    // Directories report size 0 whatever the field holds.
    fno->fsize = (fno->fattrib & AM_DIR) ? 0 : ld_dword(ent + DIR_FILESIZE);
    fno->ftime = ld_word(ent + DIR_MODTIME);
    fno->fdate = ld_word(ent + DIR_MODTIME + 2);
}

// Directory-level calls: listing a directory, looking up an entry, and the
// operations that change a directory: mkdir, unlink (files and empty
// directories), rename (also across directories) and setting a timestamp.
#include "ff_internal.h"

// Opens a directory for f_readdir. obj.fs stays set only on success, so a failed open leaves a
// record that later calls refuse.
FRESULT f_opendir(FATFS *fs, DIR *dp, const TCHAR *path) {
    if (dp == nullptr || path == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, false);
    dp->obj.fs = nullptr;
    if (res != FR_OK) return res;
    dp->obj.fs = fs;
    res = ff_follow_path(dp, path);
    // With NS_NONAME the path ended without naming an entry, so there is no entry to check or take
    // a cluster from.
    if (res == FR_OK && !(dp->fn[NSFLAG] & NS_NONAME)) {
        if (dp->dir[DIR_ATTR] & AM_DIR) {
            DWORD cl = ff_ld_clust(fs, dp->dir);
            // Cluster 1 does not exist and n_fatent is one past the last cluster. 0 is let through
            // because it stands for the root, as in the ".." of a first-level directory.
            if (cl == 1 || cl >= fs->n_fatent) res = FR_INT_ERR;
            dp->obj.sclust = cl;
        } else {
            res = FR_NO_PATH;
        }
    }
    if (res == FR_OK) {
        dp->obj.id = fs->id;
        res = ff_dir_sdi(dp, 0);
    }
    if (res == FR_NO_FILE) res = FR_NO_PATH;
    if (res != FR_OK) dp->obj.fs = nullptr;
    return res;
}

FRESULT f_closedir(DIR *dp) {
    FRESULT res = dp ? ff_validate(&dp->obj) : FR_INVALID_OBJECT;
    if (res == FR_OK) dp->obj.fs = nullptr;
    return res;
}

// Lists entries in directory order; "." and ".." are not reported. An empty
// fname marks the end.
FRESULT f_readdir(DIR *dp, FILINFO *fno) {
    FRESULT res = dp ? ff_validate(&dp->obj) : FR_INVALID_OBJECT;
    if (res != FR_OK) return res;
    // A null record rewinds the listing.
    if (fno == nullptr) return ff_dir_sdi(dp, 0);
    for (;;) {
        res = ff_dir_read(dp, false);
        if (res == FR_NO_FILE) {
            fno->fname[0] = 0;
            return FR_OK;
        }
        if (res != FR_OK) return res;
        // Only the dot entries have a short name starting with '.'; a file such as ".config" gets
        // a short name without it and is listed.
        bool dot = dp->dir[DIR_NAME] == '.';
        if (!dot) ff_get_fileinfo(dp, fno);
        // Step on now so the next call starts after this entry. Reaching the end is no error for
        // the entry just read: dp->sect is then 0 and the next call returns the empty name.
        res = ff_dir_next(dp, false);
        if (res == FR_NO_FILE) res = FR_OK;
        if (!dot || res != FR_OK) return res;
    }
}

FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno) {
    if (path == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, false);
    if (res != FR_OK) return res;
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res != FR_OK) return res;
    // The root has no directory entry to report.
    if (dj.fn[NSFLAG] & NS_NONAME) return FR_INVALID_NAME;
    if (fno) {
        FRESULT lres = ff_dir_load_lfn(&dj);
        // Other failures have already reset blk_ofs, so the short name is reported instead.
        if (lres == FR_DISK_ERR) return lres;
        ff_get_fileinfo(&dj, fno);
    }
    return FR_OK;
}

// Reports FR_OK when the directory starting at `cl` holds nothing but dot entries.
static FRESULT check_empty(FATFS *fs, DWORD cl) {
    DIR sdj;
    sdj.obj.fs = fs;
    sdj.obj.sclust = cl;
    FRESULT res = ff_dir_sdi(&sdj, 0);
    while (res == FR_OK) {
        res = ff_dir_read(&sdj, false);
        if (res != FR_OK) break;
        if (sdj.dir[DIR_NAME] != '.') return FR_DENIED;
        res = ff_dir_next(&sdj, false);
    }
    return res == FR_NO_FILE ? FR_OK : res;
}

// Deletes the entry first and frees its clusters afterwards, so a failure in between leaves lost
// clusters rather than a name pointing at freed ones.
FRESULT f_unlink(FATFS *fs, const TCHAR *path) {
    if (path == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, true);
    if (res != FR_OK) return res;
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res != FR_OK) return res;
    if (dj.fn[NSFLAG] & (NS_DOT | NS_NONAME)) return FR_INVALID_NAME;
    // Attributes and cluster are taken now because dj.dir points into the window, which
    // check_empty moves.
    BYTE attr = dj.dir[DIR_ATTR];
    if (attr & AM_RDO) return FR_DENIED;
    DWORD dclst = ff_ld_clust(fs, dj.dir);
    if (attr & AM_DIR) {
        // Cluster 0 would make check_empty look at the root, and the current directory must not
        // vanish while cdir refers to it.
        if (dclst == 0 || dclst == fs->cdir) return FR_DENIED;
        res = check_empty(fs, dclst);
        if (res != FR_OK) return res;
    }
    res = ff_dir_remove(&dj);
    // An empty file has no chain to free.
    if (res == FR_OK && dclst != 0) res = ff_remove_chain(fs, dclst, 0);
    if (res == FR_OK) res = ff_sync_fs(fs);
    return res;
}

// Builds the new directory's cluster before registering its name, so the entry never points at
// uninitialised contents; if that fails the cluster is given back.
FRESULT f_mkdir(FATFS *fs, const TCHAR *path) {
    if (path == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, true);
    if (res != FR_OK) return res;
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res == FR_OK) return (dj.fn[NSFLAG] & NS_NONAME) ? FR_INVALID_NAME : FR_EXIST;
    // FR_NO_FILE means only the last part of the path is missing, the one case in which the
    // directory can be created.
    if (res != FR_NO_FILE) return res;
    if (dj.fn[NSFLAG] & NS_DOT) return FR_INVALID_NAME;

    DWORD dcl = ff_create_chain(fs, 0);
    if (dcl == 0) return FR_DENIED;
    if (dcl == FAT_BAD) return FR_INT_ERR;
    if (dcl == FAT_DISKERR) return FR_DISK_ERR;
    // A parent that is the root is written as 0 in "..", on FAT32 too.
    DWORD pcl = ff_dir_is_root(&dj) ? 0 : dj.obj.sclust;
    DWORD tm = get_fattime();
    res = ff_clear_cluster(fs, dcl); // leaves the window on its first sector
    if (res == FR_OK) {
        BYTE *d = fs->win;
        memset(d, ' ', 11);
        d[DIR_NAME] = '.';
        d[DIR_ATTR] = AM_DIR;
        ff_stamp_entry(d, tm, true);
        ff_st_clust(fs, d, dcl);
        // ".." starts as a copy of "."; it then gets its second dot and the parent's cluster.
        memcpy(d + SZDIRE, d, SZDIRE);
        d[SZDIRE + 1] = '.';
        ff_st_clust(fs, d + SZDIRE, pcl);
        // Must be set before ff_dir_register moves the window, or both dot entries would be lost.
        fs->wflag = 1;
        res = ff_dir_register(&dj);
    }
    if (res == FR_OK) {
        // dj.dir is the fresh, zeroed entry that ff_dir_register left in the window.
        ff_stamp_entry(dj.dir, tm, true);
        dj.dir[DIR_ATTR] = AM_DIR;
        ff_st_clust(fs, dj.dir, dcl);
        fs->wflag = 1;
        res = ff_sync_fs(fs);
    } else {
        ff_remove_chain(fs, dcl, 0);
    }
    return res;
}

// Parent of directory `cl` through its ".." entry (0 = root).
static FRESULT parent_of(FATFS *fs, DWORD cl, DWORD *parent) {
    DIR dj;
    dj.obj.fs = fs;
    dj.obj.sclust = cl;
    // ".." is the second entry of a subdirectory; the name is checked below before its cluster is
    // believed.
    FRESULT res = ff_dir_sdi(&dj, SZDIRE);
    if (res == FR_OK) res = ff_move_window(fs, dj.sect);
    if (res != FR_OK) return res;
    if (dj.dir[0] != '.' || dj.dir[1] != '.') return FR_INT_ERR;
    *parent = ff_ld_clust(fs, dj.dir);
    if (fs->fs_type == FS_FAT32 && *parent == fs->dirbase) *parent = 0;
    return FR_OK;
}

// Writes the new entry, then removes the old one, so a failure on the way leaves the file
// reachable by at least one name. File data is not moved.
FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new) {
    if (path_old == nullptr || path_new == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, true);
    if (res != FR_OK) return res;
    DIR djo;
    djo.obj.fs = fs;
    res = ff_follow_path(&djo, path_old);
    if (res != FR_OK) return res;
    if (djo.fn[NSFLAG] & (NS_DOT | NS_NONAME)) return FR_INVALID_NAME;
    BYTE ent[SZDIRE];
    // The old entry is copied because looking up the new path reuses the window.
    memcpy(ent, djo.dir, SZDIRE);
    DWORD old_parent = ff_dir_is_root(&djo) ? 0 : djo.obj.sclust;

    DIR djn;
    djn.obj.fs = fs;
    res = ff_follow_path(&djn, path_new);
    if (res == FR_OK) {
        // Finding the very entry being renamed, as for "readme.txt" to "README.TXT", is no
        // conflict.
        bool same = djn.obj.sclust == djo.obj.sclust && djn.dptr == djo.dptr;
        if (!same || (djn.fn[NSFLAG] & NS_NONAME)) return FR_EXIST;
        res = FR_NO_FILE; // only the case of the name changes
    }
    if (res != FR_NO_FILE) return res;
    if (djn.fn[NSFLAG] & NS_DOT) return FR_INVALID_NAME;
    DWORD new_parent = ff_dir_is_root(&djn) ? 0 : djn.obj.sclust;
    bool is_dir = (ent[DIR_ATTR] & AM_DIR) != 0;
    DWORD dcl = ff_ld_clust(fs, ent);
    if (is_dir && new_parent != old_parent) {
        // A directory may not move below itself.
        DWORD cl = new_parent;
        // Climbs from the new parent to the root. Moving /a to /a/b/c starts at b, then meets a,
        // and is refused. The count ends a walk whose ".." links form a loop.
        for (DWORD n = 0; cl != 0; n++) {
            if (cl == dcl) return FR_INVALID_NAME;
            if (n >= fs->n_fatent) return FR_INT_ERR;
            res = parent_of(fs, cl, &cl);
            if (res != FR_OK) return res;
        }
    }
    res = ff_dir_register(&djn);
    if (res != FR_OK) return res;
    BYTE *dir = djn.dir;
    // Carries over times, cluster and size; the name and case flags before them stay as
    // ff_dir_register wrote them.
    memcpy(dir + DIR_CRTTIME10, ent + DIR_CRTTIME10, SZDIRE - DIR_CRTTIME10);
    dir[DIR_ATTR] = ent[DIR_ATTR];
    if (!is_dir) dir[DIR_ATTR] |= AM_ARC;
    fs->wflag = 1;
    // The moved directory's ".." still names the old parent and has to be pointed at the new one.
    if (is_dir && new_parent != old_parent && dcl >= 2) {
        DIR dd;
        dd.obj.fs = fs;
        dd.obj.sclust = dcl;
        res = ff_dir_sdi(&dd, SZDIRE);
        if (res == FR_OK) res = ff_move_window(fs, dd.sect);
        if (res == FR_OK && dd.dir[0] == '.' && dd.dir[1] == '.') {
            ff_st_clust(fs, dd.dir, new_parent);
            fs->wflag = 1;
        }
    }
    // djo's offsets still hold, since registering only fills free entries and moves none.
    if (res == FR_OK) res = ff_dir_remove(&djo);
    if (res == FR_OK) res = ff_sync_fs(fs);
    return res;
}

// Only ftime and fdate of the record are used, already packed: 5 March 2024 is 44 << 9 | 3 << 5 |
// 5 = 22629.
FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno) {
    if (path == nullptr || fno == nullptr) return FR_INVALID_OBJECT;
    FRESULT res = ff_check_volume(fs, true);
    if (res != FR_OK) return res;
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res != FR_OK) return res;
    if (dj.fn[NSFLAG] & (NS_DOT | NS_NONAME)) return FR_INVALID_NAME;
    st_word(dj.dir + DIR_MODTIME, fno->ftime);
    st_word(dj.dir + DIR_MODTIME + 2, fno->fdate);
    fs->wflag = 1;
    return ff_sync_fs(fs);
}

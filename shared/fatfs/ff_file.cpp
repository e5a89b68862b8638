// Files: opening (with creation and truncation), reading, writing, seeking
// (including the fast-seek link map), truncating, syncing and closing. File
// data passes through the volume's sector window for partial sectors and goes
// straight to the device for whole sectors.
#include "ff_internal.h"

// The upper half of tm is the date and the lower half the time, so one little-endian 32-bit store
// at DIR_CRTTIME (14) or DIR_MODTIME (22) fills the time word and the date word after it. The
// last-access field holds a date only, hence tm >> 16. This writes into the sector window without
// marking it, so the caller must set fs->wflag.
void ff_stamp_entry(BYTE *dir, DWORD tm, bool created) {
    if (created) {
        st_dword(dir + DIR_CRTTIME, tm);
        dir[DIR_CRTTIME10] = 0;
    }
    st_dword(dir + DIR_MODTIME, tm);
    st_word(dir + DIR_LSTACCDATE, (WORD)(tm >> 16));
}

// Makes an error sticky: f_read, f_write, f_lseek and f_truncate return fp->err before doing
// anything else, so a file whose position or chain is in doubt stays stopped until it is opened
// again. f_sync and f_close don't look at it.
static FRESULT fail(FIL *fp, FRESULT res) {
    fp->err = (BYTE)res;
    return res;
}

// Only for the two error values of ff_create_chain; its 0, meaning a full volume, must be handled
// before this call or it would turn into FR_INT_ERR.
static FRESULT chain_result(DWORD clst) {
    return clst == FAT_DISKERR ? FR_DISK_ERR : FR_INT_ERR;
}

// True while the cluster holding file offset `ofs` is one a chain on this
// volume can reach: a file spans at most every cluster once, so a chain that
// goes further loops (or the directory entry's size is corrupt).
static bool cluster_index_fits(const FATFS *fs, FSIZE_t ofs) {
    // n_fatent counts the two reserved entries. With 4 sectors of 512 bytes per cluster and
    // n_fatent 102 there are 100 clusters, so offset 204799 (index 99) fits and 204800 (index 100)
    // doesn't.
    return ofs / ((DWORD)fs->csize * FF_SS) < fs->n_fatent - 2;
}

// Finds or creates the directory entry, then copies its location, first cluster and size into fp.
// The entry has to be in the sector window when those fields are read, so each path that moves the
// window must bring it back.
FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode) {
    if (fp == nullptr || path == nullptr) return FR_INVALID_OBJECT;
    // Stays null until every check has passed, so a failed open leaves no usable file object
    // behind.
    fp->obj.fs = nullptr;
    mode &= FA_READ | FA_WRITE | FA_CREATE_ALWAYS | FA_CREATE_NEW | FA_OPEN_APPEND;
    const BYTE creating = FA_CREATE_ALWAYS | FA_OPEN_ALWAYS | FA_CREATE_NEW;
    FRESULT res = ff_check_volume(fs, (mode & (FA_WRITE | creating)) != 0);
    if (res != FR_OK) return res;
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res == FR_OK && (dj.fn[NSFLAG] & NS_NONAME)) res = FR_INVALID_NAME;
    bool created = false;
    if (mode & creating) {
        // Only a missing last segment leads to creation; other lookup errors fall through and are
        // returned. FA_CREATE_ALWAYS is added so that the new entry goes through the same
        // initialisation as an overwritten one.
        if (res == FR_NO_FILE) {
            res = ff_dir_register(&dj);
            mode |= FA_CREATE_ALWAYS;
            created = true;
        } else if (res == FR_OK) {
            if (dj.dir[DIR_ATTR] & (AM_RDO | AM_DIR)) res = FR_DENIED;
            else if (mode & FA_CREATE_NEW) res = FR_EXIST;
        }
        // The old first cluster is read before the entry is reset, since it is the only handle on
        // the chain to be freed.
        if (res == FR_OK && (mode & FA_CREATE_ALWAYS)) {
            BYTE *dir = dj.dir;
            ff_stamp_entry(dir, get_fattime(), true);
            dir[DIR_ATTR] = AM_ARC;
            DWORD cl = ff_ld_clust(fs, dir);
            ff_st_clust(fs, dir, 0);
            st_dword(dir + DIR_FILESIZE, 0);
            fs->wflag = 1;
            // Freeing the chain moves the window to FAT sectors, while dj.dir still points into
            // the window buffer. The directory sector is therefore remembered and loaded again
            // before the fields are read below.
            if (cl != 0 && !created) {
                LBA_t dsc = fs->winsect;
                res = ff_remove_chain(fs, cl, 0);
                if (res == FR_OK) res = ff_move_window(fs, dsc);
                // ff_create_chain steps forward before it tests a cluster, so cl - 1 makes the
                // next search begin at the cluster just freed.
                fs->last_clst = cl - 1;
            }
        }
    } else if (res == FR_OK) {
        if (dj.dir[DIR_ATTR] & AM_DIR) res = FR_NO_FILE;
        else if ((mode & FA_WRITE) && (dj.dir[DIR_ATTR] & AM_RDO)) res = FR_DENIED;
    }
    if (res != FR_OK) return res;

    // These two values let f_sync find the entry again after the window has moved on.
    fp->dir_sect = fs->winsect;
    fp->dir_ofs = (UINT)(dj.dir - fs->win);
    fp->obj.sclust = ff_ld_clust(fs, dj.dir);
    fp->obj.objsize = ld_dword(dj.dir + DIR_FILESIZE);
    fp->obj.attr = dj.dir[DIR_ATTR];
    // A first cluster of 0 is valid and means an empty file with no chain; 1 is not a data
    // cluster.
    if (fp->obj.sclust == 1 || fp->obj.sclust >= fs->n_fatent) return FR_INT_ERR;
    fp->obj.id = fs->id;
    // A created or overwritten file starts out modified, so f_sync writes its entry even if no
    // data follows.
    fp->flag = (BYTE)((mode & (FA_READ | FA_WRITE)) | ((mode & FA_CREATE_ALWAYS) ? FA_MODIFIED : 0));
    fp->err = 0;
    fp->fptr = 0;
    fp->clust = 0;
    fp->sect = 0;
    fp->cltbl = nullptr;
    fp->obj.fs = fs;
    // The mask is compared as a whole because a partial match must not move the position to the
    // end.
    if ((mode & FA_OPEN_APPEND) == FA_OPEN_APPEND && fp->obj.objsize > 0) {
        res = f_lseek(fp, fp->obj.objsize);
        if (res != FR_OK) fp->obj.fs = nullptr;
    }
    return res;
}

// Cluster holding file offset `ofs` according to the link map, 0 if not mapped.
static DWORD map_cluster(const FIL *fp, FSIZE_t ofs) {
    // tbl[0] is the number of words in use, followed by pairs of run length and first cluster,
    // then a 0. For {6, 3, 100, 2, 200, 0}, cluster index 4 skips the run of 3, leaving 1, and
    // yields 201; index 5 runs out of pairs and yields 0.
    const DWORD *tbl = fp->cltbl;
    DWORD n = tbl[0];
    DWORD cl = ofs / FF_SS / fp->obj.fs->csize;
    for (DWORD i = 1; i + 1 < n; i += 2) {
        DWORD run = tbl[i];
        if (run == 0) return 0;
        if (cl < run) return tbl[i + 1] + cl;
        cl -= run;
    }
    return 0;
}

// Each pass either reads whole sectors straight into the caller's buffer or copies part of one
// sector from the window. The cluster changes only when the position is on a cluster boundary;
// until then fp->clust is still the cluster of the byte before it.
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br) {
    UINT dummy;
    if (br == nullptr) br = &dummy;
    *br = 0;
    FRESULT res = fp ? ff_validate(&fp->obj) : FR_INVALID_OBJECT;
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    if (!(fp->flag & FA_READ)) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    FSIZE_t remain = fp->obj.objsize - fp->fptr;
    // The subtraction above is unsigned and wraps when the position lies past the end, so that
    // case is forced to 0.
    if (fp->fptr > fp->obj.objsize) remain = 0;
    if (btr > remain) btr = (UINT)remain;
    BYTE *rbuff = (BYTE *)buff;
    while (btr) {
        if (fp->fptr % FF_SS == 0) {
            // The mask gives the sector within the cluster and relies on csize being a power of
            // two: with csize 4, file sector 5 gives 1.
            UINT csect = (fp->fptr / FF_SS) & (fs->csize - 1u);
            if (csect == 0) {
                DWORD clst;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                } else if (fp->cltbl) {
                    clst = map_cluster(fp, fp->fptr);
                } else {
                    res = ff_next_cluster(fs, fp->clust, &clst);
                    if (res == FR_NO_FILE) res = FR_INT_ERR; // the size promises more data
                    if (res != FR_OK) return fail(fp, res);
                }
                // Also catches a first cluster of 0 with a nonzero size, and a 0 from map_cluster
                // for an offset outside the link map.
                if (clst < 2 || clst >= fs->n_fatent) return fail(fp, FR_INT_ERR);
                // A chain longer than the volume loops: the size is a lie.
                if (!cluster_index_fits(fs, fp->fptr)) return fail(fp, FR_INT_ERR);
                fp->clust = clst;
            }
            LBA_t sect = ff_clust2sect(fs, fp->clust);
            if (sect == 0) return fail(fp, FR_INT_ERR);
            sect += csect;
            UINT cc = btr / FF_SS;
            if (cc) {
                if (csect + cc > fs->csize) cc = fs->csize - csect;
                if (disk_read(fs->drv, rbuff, sect, cc) != RES_OK) return fail(fp, FR_DISK_ERR);
                // The device copy is stale if the window holds an unwritten sector of this range,
                // so that sector is laid over the buffer. The unsigned difference checks both ends
                // at once: with sect 100 and cc 4, winsect 102 gives 2 and matches, while 99 wraps
                // to a huge value.
                if (fs->wflag && fs->winsect - sect < cc) {
                    memcpy(rbuff + (fs->winsect - sect) * FF_SS, fs->win, FF_SS);
                }
                UINT n = cc * FF_SS;
                rbuff += n, fp->fptr += n, *br += n, btr -= n;
                continue;
            }
            // Kept in the file object because a later call that starts in mid-sector skips this
            // block and relies on it.
            fp->sect = sect;
        }
        res = ff_move_window(fs, fp->sect);
        if (res != FR_OK) return fail(fp, res);
        UINT off = fp->fptr % FF_SS;
        UINT n = FF_SS - off;
        if (n > btr) n = btr;
        memcpy(rbuff, fs->win + off, n);
        rbuff += n, fp->fptr += n, *br += n, btr -= n;
    }
    return FR_OK;
}

FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw) {
    UINT dummy;
    if (bw == nullptr) bw = &dummy;
    *bw = 0;
    FRESULT res = fp ? ff_validate(&fp->obj) : FR_INVALID_OBJECT;
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    FATFS *fs = fp->obj.fs;
    fp->cltbl = nullptr; // the chain may grow: the link map would go stale
    // Trims a write that would wrap the position, so that it ends at 0xFFFFFFFF at most: from
    // 0xFFFFFF00, a request for 0x200 bytes becomes 0xFF.
    if ((FSIZE_t)(fp->fptr + btw) < fp->fptr) btw = (UINT)(0xFFFFFFFF - fp->fptr);
    const BYTE *wbuff = (const BYTE *)buff;
    while (btw) {
        if (fp->fptr % FF_SS == 0) {
            UINT csect = (fp->fptr / FF_SS) & (fs->csize - 1u);
            if (csect == 0) {
                DWORD clst;
                if (fp->fptr == 0) {
                    clst = fp->obj.sclust;
                    if (clst == 0) clst = ff_create_chain(fs, 0);
                } else {
                    // One past the last cluster is allowed: allocation then reports a full
                    // volume, as a chain of every cluster has nothing after it.
                    clst = cluster_index_fits(fs, fp->fptr - 1) ? ff_create_chain(fs, fp->clust) : FAT_BAD;
                }
                // The result is still FR_OK here, so callers must compare *bw with the requested
                // length to notice a full volume.
                if (clst == 0) break; // the volume is full: a short write
                if (clst == FAT_BAD || clst == FAT_DISKERR) return fail(fp, chain_result(clst));
                fp->clust = clst;
                if (fp->obj.sclust == 0) fp->obj.sclust = clst;
            }
            LBA_t sect = ff_clust2sect(fs, fp->clust);
            if (sect == 0) return fail(fp, FR_INT_ERR);
            sect += csect;
            UINT cc = btw / FF_SS;
            if (cc) {
                if (csect + cc > fs->csize) cc = fs->csize - csect;
                res = ff_result_of(disk_write(fs->drv, wbuff, sect, cc));
                if (res != FR_OK) return fail(fp, res);
                // A window copy of a sector just written is now out of date. It is refreshed and
                // its dirty mark dropped, or a later flush would put the old bytes back over the
                // new ones.
                if (fs->winsect - sect < cc) {
                    memcpy(fs->win, wbuff + (fs->winsect - sect) * FF_SS, FF_SS);
                    fs->wflag = 0;
                }
                UINT n = cc * FF_SS;
                wbuff += n, fp->fptr += n, *bw += n, btw -= n;
                if (fp->fptr > fp->obj.objsize) fp->obj.objsize = fp->fptr;
                continue;
            }
            if (fp->fptr >= fp->obj.objsize) {
                // A sector wholly past the end: nothing in it is worth reading.
                res = ff_sync_window(fs);
                if (res != FR_OK) return fail(fp, res);
                // Claims the window for the new sector without a read. The sync above must come
                // first, because the buffer may still hold changes that belong to the previous
                // sector.
                fs->winsect = sect;
            }
            fp->sect = sect;
        }
        res = ff_move_window(fs, fp->sect);
        if (res != FR_OK) return fail(fp, res);
        UINT off = fp->fptr % FF_SS;
        UINT n = FF_SS - off;
        if (n > btw) n = btw;
        memcpy(fs->win + off, wbuff, n);
        fs->wflag = 1;
        wbuff += n, fp->fptr += n, *bw += n, btw -= n;
        if (fp->fptr > fp->obj.objsize) fp->obj.objsize = fp->fptr;
    }
    fp->flag |= FA_MODIFIED;
    return FR_OK;
}

// Writes the first cluster, size and times held in fp to the directory entry, then flushes the
// volume. Until this runs, growth of the file is known only to the file object.
FRESULT f_sync(FIL *fp) {
    FRESULT res = fp ? ff_validate(&fp->obj) : FR_INVALID_OBJECT;
    if (res != FR_OK) return res;
    if (!(fp->flag & FA_MODIFIED)) return FR_OK;
    FATFS *fs = fp->obj.fs;
    res = ff_move_window(fs, fp->dir_sect);
    if (res != FR_OK) return res;
    BYTE *dir = fs->win + fp->dir_ofs;
    dir[DIR_ATTR] |= AM_ARC;
    ff_st_clust(fs, dir, fp->obj.sclust);
    st_dword(dir + DIR_FILESIZE, fp->obj.objsize);
    ff_stamp_entry(dir, get_fattime(), false);
    fs->wflag = 1;
    res = ff_sync_fs(fs);
    // Cleared only on success, so a failed sync can be repeated and will write the entry again.
    if (res == FR_OK) fp->flag &= (BYTE)~FA_MODIFIED;
    return res;
}

FRESULT f_close(FIL *fp) {
    FRESULT res = f_sync(fp);
    // After a failed sync the object stays attached to its volume, so the caller can try to close
    // it again.
    if (res == FR_OK) fp->obj.fs = nullptr;
    return res;
}

static FRESULT build_link_map(FIL *fp) {
    FATFS *fs = fp->obj.fs;
    DWORD *tbl = fp->cltbl;
    // The caller puts the array's capacity in tbl[0]. ulen starts at 2 for that word and the
    // closing 0, and grows by 2 per run, so two runs need 6 words.
    DWORD tlen = tbl[0], ulen = 2;
    DWORD *out = tbl + 1;
    DWORD cl = fp->obj.sclust;
    DWORD steps = 0;
    bool end = cl == 0;
    while (!end) {
        // One run of consecutive clusters per pair of words.
        DWORD start = cl, run = 0, pcl;
        do {
            pcl = cl;
            run++;
            // A chain that loops would never reach its end mark, so the walk stops once it has
            // taken more steps than the FAT has entries.
            if (++steps > fs->n_fatent) return fail(fp, FR_INT_ERR);
            FRESULT res = ff_next_cluster(fs, cl, &cl);
            if (res == FR_NO_FILE) {
                end = true;
                break;
            }
            if (res != FR_OK) return fail(fp, res);
        } while (cl == pcl + 1);
        ulen += 2;
        if (ulen <= tlen) {
            *out++ = run;
            *out++ = start;
        }
    }
    // The full length is reported even when the array was too small, since the walk goes on
    // counting runs it can't store.
    tbl[0] = ulen;
    if (ulen > tlen) return FR_NOT_ENOUGH_CORE;
    *out = 0;
    return FR_OK;
}

FRESULT f_lseek(FIL *fp, FSIZE_t ofs) {
    FRESULT res = fp ? ff_validate(&fp->obj) : FR_INVALID_OBJECT;
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    FATFS *fs = fp->obj.fs;
    if (fp->cltbl) {
        if (ofs == CREATE_LINKMAP) return build_link_map(fp);
        // With a link map, a seek stops at the end of the file even when it is open for writing,
        // as the map covers only existing clusters.
        if (ofs > fp->obj.objsize) ofs = fp->obj.objsize;
        fp->fptr = ofs;
        if (ofs) {
            // Looks up the byte before the target, so at a cluster boundary fp->clust is the
            // cluster just finished. f_read, f_write and f_truncate depend on this.
            fp->clust = map_cluster(fp, ofs - 1);
            LBA_t sect = ff_clust2sect(fs, fp->clust);
            if (sect == 0) return fail(fp, FR_INT_ERR);
            fp->sect = sect + (((ofs - 1) / FF_SS) & (fs->csize - 1u));
        }
        return FR_OK;
    }
    if (ofs == CREATE_LINKMAP) return FR_INVALID_PARAMETER;

    if (ofs > fp->obj.objsize && !(fp->flag & FA_WRITE)) ofs = fp->obj.objsize;
    FSIZE_t ifptr = fp->fptr;
    fp->fptr = 0;
    if (ofs > 0) {
        DWORD bcs = (DWORD)fs->csize * FF_SS;
        DWORD clst;
        // A FAT chain can only be followed forwards. With 2048-byte clusters, going from 3000 to
        // 5000 restarts at 2048 in the current cluster with 2952 bytes to go; one step leaves 904,
        // which is sector 1 of the next cluster. A target in an earlier cluster starts again from
        // the first one.
        if (ifptr > 0 && (ofs - 1) / bcs >= (ifptr - 1) / bcs) {
            // Forward within or past the current cluster: start from it.
            fp->fptr = (ifptr - 1) & ~(FSIZE_t)(bcs - 1);
            ofs -= fp->fptr;
            clst = fp->clust;
        } else {
            clst = fp->obj.sclust;
            if (clst == 0 && (fp->flag & FA_WRITE)) {
                clst = ff_create_chain(fs, 0);
                if (clst == FAT_BAD || clst == FAT_DISKERR) return fail(fp, chain_result(clst));
                fp->obj.sclust = clst;
            }
            fp->clust = clst;
        }
        if (clst != 0) {
            // The strict comparison stops on the last cluster when the target is exactly its end,
            // so no cluster is allocated before there is data for it.
            while (ofs > bcs) {
                ofs -= bcs;
                fp->fptr += bcs;
                if (!cluster_index_fits(fs, fp->fptr)) return fail(fp, FR_INT_ERR);
                if (fp->flag & FA_WRITE) {
                    // Returns the existing next cluster if there is one and allocates only at the
                    // end of the chain, so it serves seeks inside the file as well as beyond it.
                    clst = ff_create_chain(fs, clst);
                    if (clst == 0) { // volume full: stop at the end of the chain
                        // fptr already stands at the end of the last cluster and fp->clust still
                        // names it. The seek returns FR_OK, so callers must check fptr to see that
                        // it fell short.
                        ofs = 0;
                        break;
                    }
                    if (clst == FAT_BAD || clst == FAT_DISKERR) return fail(fp, chain_result(clst));
                } else {
                    res = ff_next_cluster(fs, clst, &clst);
                    if (res == FR_NO_FILE) res = FR_INT_ERR;
                    if (res != FR_OK) return fail(fp, res);
                }
                fp->clust = clst;
            }
            fp->fptr += ofs;
            if (ofs % FF_SS) {
                LBA_t sect = ff_clust2sect(fs, clst);
                if (sect == 0) return fail(fp, FR_INT_ERR);
                fp->sect = sect + ofs / FF_SS;
            }
        }
    }
    // Uses the position actually reached, so on a full volume the size grows only as far as the
    // chain does.
    if (fp->fptr > fp->obj.objsize) {
        fp->obj.objsize = fp->fptr;
        fp->flag |= FA_MODIFIED;
    }
    return FR_OK;
}

FRESULT f_truncate(FIL *fp) {
    FRESULT res = fp ? ff_validate(&fp->obj) : FR_INVALID_OBJECT;
    if (res != FR_OK) return res;
    if (fp->err) return (FRESULT)fp->err;
    if (!(fp->flag & FA_WRITE)) return FR_DENIED;
    if (fp->fptr >= fp->obj.objsize) return FR_OK;
    FATFS *fs = fp->obj.fs;
    fp->cltbl = nullptr;
    if (fp->fptr == 0) {
        if (fp->obj.sclust) res = ff_remove_chain(fs, fp->obj.sclust, 0);
        fp->obj.sclust = 0;
    } else {
        // fp->clust holds the last byte to keep, even on a boundary: at 4096 with 2048-byte
        // clusters it is the second cluster, and freeing starts with the third. ff_remove_chain
        // marks fp->clust as the end of the chain before it frees the rest.
        DWORD ncl = ff_get_fat(fs, fp->clust);
        if (ncl == FAT_DISKERR) res = FR_DISK_ERR;
        else if (ncl == FAT_FREE || ncl == FAT_BAD) res = FR_INT_ERR;
        else if (ncl != FAT_EOC) res = ff_remove_chain(fs, ncl, fp->clust);
    }
    fp->obj.objsize = fp->fptr;
    fp->flag |= FA_MODIFIED;
    if (res != FR_OK) return fail(fp, res);
    return FR_OK;
}

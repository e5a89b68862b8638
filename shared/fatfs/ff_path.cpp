// Paths: splitting a UTF-8 path into names, turning a name into its long form
// and an 8.3 short form (noting case and loss), following a path from the root
// or the current directory, and the current directory itself (f_chdir,
// f_getcwd). "." and ".." are resolved through the entries that hold them.
#include "ff_internal.h"

// Each path component passes through one shared buffer, fs->lfnbuf: ff_create_name decodes it
// there and derives the padded 11-byte name and flags in dp->fn, then ff_dir_find looks it up in
// the directory whose start cluster is dp->obj.sclust. ff_follow_path repeats this, moving sclust
// on at each step, and f_chdir keeps the cluster it ends on in fs->cdir. Cluster 0 in cdir stands
// for the root. f_getcwd goes the other way, climbing from fs->cdir to the root, since only the
// cluster is stored and not the path text.
static bool is_sep(char c) { return c == '/' || c == '\\'; }

// Builds the 8.3 form of fs->lfnbuf[0..len) into dp->fn, returning name flags.
static BYTE make_short_name(DIR *dp, UINT len) {
    const WCHAR *lfn = dp->obj.fs->lfnbuf;
    BYTE *fn = dp->fn;
    BYTE cf = 0;
    memset(fn, ' ', 11);
    UINT si = 0;
    while (lfn[si] == ' ' || lfn[si] == '.') si++;
    // Dropped leading spaces and dots make the short name inexact: .profile becomes PROFILE with
    // the loss flag set.
    if (si) cf |= NS_LOSS | NS_LFN;
    // The last dot after the leading ones starts the extension; dot == len means there is none.
    // For archive.tar.gz the first dot is dropped, T fills the body, and the scan jumps from the a
    // to the last dot, giving ARCHIVET and GZ.
    UINT dot = len;
    for (UINT k = len; k > si; k--) {
        if (lfn[k - 1] == '.') {
            dot = k - 1;
            break;
        }
    }
    UINT i = 0, lim = 8;
    BYTE seen = 0; // 1 upper body, 2 lower body, 4 upper ext, 8 lower ext
    for (UINT k = si; k < len; k++) {
        WCHAR w = lfn[k];
        if (k == dot) {
            i = 8, lim = 11;
            continue;
        }
        if (w == ' ' || w == '.') {
            cf |= NS_LOSS | NS_LFN;
            continue;
        }
        if (i >= lim) {
            cf |= NS_LOSS | NS_LFN;
            if (lim == 11 || dot == len) break;
            // The loop's k++ then lands on the dot itself, which switches to the extension.
            k = dot - 1; // skip the rest of the body
            continue;
        }
        BYTE out;
        if (w >= 0x80 || w == '+' || w == ',' || w == ';' || w == '=' || w == '[' || w == ']') {
            out = '_';
            cf |= NS_LOSS | NS_LFN;
        } else if (w >= 'a' && w <= 'z') {
            out = (BYTE)(w - 0x20);
            seen |= lim == 8 ? 2 : 8;
        } else {
            out = (BYTE)w;
            if (w >= 'A' && w <= 'Z') seen |= lim == 8 ? 1 : 4;
        }
        fn[i++] = out;
    }
    if (fn[0] == ' ') {
        fn[0] = '_';
        cf |= NS_LOSS | NS_LFN;
    }
    if ((seen & 3) == 3 || (seen & 12) == 12) cf |= NS_LFN; // mixed case needs the long name
    // A part in a single case needs no long entry: readme.TXT is kept as README.TXT with NS_BODY,
    // while Readme.txt mixes cases in its body and gets NS_LFN.
    if (!(cf & NS_LFN)) {
        if (seen & 2) cf |= NS_BODY;
        if (seen & 8) cf |= NS_EXT;
    }
    return cf;
}

// Takes one component off *path and skips the separators after it, so "a/" and "a" both end with
// NS_LAST.
FRESULT ff_create_name(DIR *dp, const char **path) {
    WCHAR *lfn = dp->obj.fs->lfnbuf;
    const char *p = *path;
    UINT di = 0;
    for (;;) {
        BYTE c = (BYTE)*p;
        if (c == 0 || is_sep((char)c)) break;
        // Bytes from 0x80 up pass this test and are judged by the decoder.
        if (c < ' ' || c == 0x7F || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '|') {
            return FR_INVALID_NAME;
        }
        int cp = ff_utf8_decode(&p);
        if (cp < 0) return FR_INVALID_NAME;
        // Such a character uses two units of the length limit: U+1F600 leaves 0xF600 and is stored
        // as 0xD83D 0xDE00.
        if (cp >= 0x10000) {
            if (di + 2 > FF_MAX_LFN) return FR_INVALID_NAME;
            cp -= 0x10000;
            lfn[di++] = (WCHAR)(0xD800 + (cp >> 10));
            lfn[di++] = (WCHAR)(0xDC00 + (cp & 0x3FF));
        } else {
            if (di + 1 > FF_MAX_LFN) return FR_INVALID_NAME;
            lfn[di++] = (WCHAR)cp;
        }
    }
    BYTE cf = 0;
    while (is_sep(*p)) p++;
    if (*p == 0) cf = NS_LAST;
    *path = p;
    lfn[di] = 0;
    // Must come before trailing dots are cut, which would empty both names. A name of three dots
    // is emptied that way and refused.
    if ((di == 1 && lfn[0] == '.') || (di == 2 && lfn[0] == '.' && lfn[1] == '.')) {
        memset(dp->fn, ' ', 11);
        dp->fn[0] = '.';
        if (di == 2) dp->fn[1] = '.';
        dp->fn[NSFLAG] = cf | NS_DOT;
        return FR_OK;
    }
    // Trailing spaces and dots are not part of a name.
    while (di && (lfn[di - 1] == ' ' || lfn[di - 1] == '.')) di--;
    lfn[di] = 0;
    if (di == 0) return FR_INVALID_NAME;
    dp->fn[NSFLAG] = cf | make_short_name(dp, di);
    return FR_OK;
}

// On success dp stands on the last component's entry, or NS_NONAME tells that the path ended at a
// directory without one. A failed lookup gives FR_NO_FILE for the last component but FR_NO_PATH
// for an earlier one.
FRESULT ff_follow_path(DIR *dp, const char *path) {
    FATFS *fs = dp->obj.fs;
    if (is_sep(*path)) {
        while (is_sep(*path)) path++;
        dp->obj.sclust = 0;
    } else {
        dp->obj.sclust = fs->cdir;
    }
    dp->obj.attr = AM_DIR;
    dp->blk_ofs = NO_LFN;
    if (*path == 0) {
        dp->fn[NSFLAG] = NS_NONAME;
        return ff_dir_sdi(dp, 0);
    }
    for (;;) {
        FRESULT res = ff_create_name(dp, &path);
        if (res != FR_OK) return res;
        BYTE ns = dp->fn[NSFLAG];
        if ((ns & NS_DOT) && ff_dir_is_root(dp)) {
            // The root has no dot entries; both stay at the root.
            dp->obj.sclust = 0;
            if (ns & NS_LAST) {
                dp->fn[NSFLAG] = NS_NONAME;
                return ff_dir_sdi(dp, 0);
            }
            continue;
        }
        res = ff_dir_find(dp);
        if (res != FR_OK) return (res == FR_NO_FILE && !(ns & NS_LAST)) ? FR_NO_PATH : res;
        if (ns & NS_LAST) return FR_OK;
        if (!(dp->dir[DIR_ATTR] & AM_DIR)) return FR_NO_PATH;
        DWORD cl = ff_ld_clust(fs, dp->dir);
        // Cluster 0 passes because a ".." entry can use it for the root.
        if (cl == 1 || cl >= fs->n_fatent) return FR_INT_ERR;
        dp->obj.sclust = cl;
    }
}

FRESULT f_chdir(FATFS *fs, const TCHAR *path) {
    FRESULT res = ff_check_volume(fs, false);
    if (res != FR_OK) return res;
    DIR dj;
    dj.obj.fs = fs;
    res = ff_follow_path(&dj, path);
    if (res == FR_OK) {
        DWORD cl;
        if (dj.fn[NSFLAG] & NS_NONAME) {
            cl = dj.obj.sclust;
        } else if (dj.dir[DIR_ATTR] & AM_DIR) {
            cl = ff_ld_clust(fs, dj.dir);
        } else {
            return FR_NO_PATH;
        }
        // The FAT32 root has a real cluster number; storing 0 instead gives cdir one form for the
        // root.
        if (fs->fs_type == FS_FAT32 && cl == fs->dirbase) cl = 0;
        fs->cdir = cl;
    }
    return res == FR_NO_FILE ? FR_NO_PATH : res;
}

// Fills the buffer from its end, as names are found deepest first. With len 16 and /a/bc, the
// terminator goes to 15, bc to 13, its slash to 12, a to 11 and the last slash to 10; then 6 bytes
// move to the front.
FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len) {
    FRESULT res = ff_check_volume(fs, false);
    if (res != FR_OK) return res;
    if (buff == nullptr || len < 2) return FR_NOT_ENOUGH_CORE;
    UINT i = len;
    buff[--i] = 0;
    DIR dj;
    dj.obj.fs = fs;
    FILINFO fno;
    DWORD ccl = fs->cdir;
    // Climb through ".." entries, finding each directory's name in its parent.
    for (UINT depth = 0; ccl != 0 && !(fs->fs_type == FS_FAT32 && ccl == fs->dirbase); depth++) {
        // Bounds the climb when damaged ".." entries form a loop.
        if (depth >= len) return FR_INT_ERR;
        dj.obj.sclust = ccl;
        res = ff_dir_sdi(&dj, SZDIRE);
        if (res == FR_OK) res = ff_move_window(fs, dj.sect);
        if (res != FR_OK) return res;
        if (dj.dir[0] != '.' || dj.dir[1] != '.') return FR_INT_ERR;
        DWORD pcl = ff_ld_clust(fs, dj.dir);
        dj.obj.sclust = pcl;
        res = ff_dir_sdi(&dj, 0);
        while (res == FR_OK) {
            res = ff_dir_read(&dj, false);
            if (res != FR_OK) break;
            // A directory does not hold its own name, so the parent's entry is recognised by its
            // start cluster.
            if (dj.dir[0] != '.' && ff_ld_clust(fs, dj.dir) == ccl) break;
            res = ff_dir_next(&dj, false);
        }
        if (res == FR_NO_FILE) res = FR_INT_ERR;
        if (res != FR_OK) return res;
        ff_get_fileinfo(&dj, &fno);
        UINT n = (UINT)strlen(fno.fname);
        if (i < n + 1) return FR_NOT_ENOUGH_CORE;
        i -= n;
        memcpy(buff + i, fno.fname, n);
        buff[--i] = '/';
        ccl = pcl;
    }
    if (i == len - 1) buff[--i] = '/';
    memmove(buff, buff + i, len - i);
    return FR_OK;
}

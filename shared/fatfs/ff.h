// Public interface of the FAT12/16/32 filesystem module: the volume, file,
// directory and file-information records, the result codes, and the calls.
// Every call names its volume record; the records are plain data owned by the
// caller, and the module allocates nothing of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint64_t QWORD;
typedef unsigned int UINT;
typedef uint16_t WCHAR;
typedef char TCHAR;    // paths and names are UTF-8
typedef DWORD FSIZE_t; // file sizes and offsets
typedef DWORD LBA_t;   // sector numbers

#define FF_SS 512      // the only sector size supported
#define FF_MAX_LFN 255 // long names, in UTF-16 units
#define FF_LFN_BUF 255 // bytes of UTF-8 name a FILINFO can return
#define FF_SFN_BUF 12

// Result codes; the numbers are part of the interface (callers map them to errno).
typedef enum {
    FR_OK = 0,
    FR_DISK_ERR,            // 1: the block device failed
    FR_INT_ERR,             // 2: inconsistent on-disk structures
    FR_NOT_READY,           // 3: the device did not initialise
    FR_NO_FILE,             // 4
    FR_NO_PATH,             // 5
    FR_INVALID_NAME,        // 6
    FR_DENIED,              // 7: directory full, not empty, read-only, disk full...
    FR_EXIST,               // 8
    FR_INVALID_OBJECT,      // 9: file/directory record not open on a mounted volume
    FR_WRITE_PROTECTED,     // 10
    FR_INVALID_DRIVE,       // 11
    FR_NOT_ENABLED,         // 12: the volume record has no driver
    FR_NO_FILESYSTEM,       // 13
    FR_MKFS_ABORTED,        // 14: the requested format does not fit the volume
    FR_TIMEOUT,             // 15
    FR_LOCKED,              // 16
    FR_NOT_ENOUGH_CORE,     // 17: a caller-supplied buffer or table is too small
    FR_TOO_MANY_OPEN_FILES, // 18
    FR_INVALID_PARAMETER    // 19
} FRESULT;

// FAT types held in FATFS.fs_type.
#define FS_FAT12 1
#define FS_FAT16 2
#define FS_FAT32 3

// Volume record. `win`/`winsect` are the one-sector window through which all
// metadata (and partial data sectors) pass; the USB glue patches `win` when the
// host rewrites the sector it holds, and compares against `fatbase`.
typedef struct {
    void *drv;         // handed to disk_read/disk_write/disk_ioctl
    BYTE part;         // 0: whole device or first FAT partition; 1-4: that MBR partition
    BYTE fs_type;      // 0 when not mounted
    BYTE n_fats;
    BYTE wflag;        // window holds unwritten changes
    BYTE fsi_flag;     // bit 0: FSInfo needs writing; bit 7: volume has no FSInfo
    WORD id;           // mount generation, copied into open objects
    WORD n_rootdir;    // root entries (FAT12/16)
    WORD csize;        // sectors per cluster
    DWORD last_clst;   // last allocated cluster (allocation hint)
    DWORD free_clst;   // free clusters, 0xFFFFFFFF when unknown
    DWORD cdir;        // current directory's first cluster, 0 = root
    DWORD n_fatent;    // clusters + 2
    DWORD fsize;       // sectors per FAT
    LBA_t volbase;     // first sector of the volume
    LBA_t fatbase;     // first sector of the first FAT
    LBA_t dirbase;     // root directory: sector (FAT12/16) or cluster (FAT32)
    LBA_t database;    // first sector of cluster 2
    LBA_t fsinfo;      // FSInfo sector (FAT32)
    LBA_t winsect;     // sector held in `win`, 0xFFFFFFFF when none
    WCHAR lfnbuf[FF_MAX_LFN + 1]; // working long name (UTF-16, NUL-terminated)
    alignas(4) BYTE win[FF_SS];
} FATFS;

// Identity of an open object, checked by every call on it.
typedef struct {
    FATFS *fs;
    WORD id;
    BYTE attr;
    DWORD sclust;    // first cluster, 0 = none (or the root directory)
    FSIZE_t objsize; // file size
} FFOBJID;

typedef struct {
    FFOBJID obj;
    BYTE flag;       // FA_READ/FA_WRITE and FA_MODIFIED
    BYTE err;        // sticky error, aborts further access
    FSIZE_t fptr;
    DWORD clust;     // cluster of fptr (of fptr-1 on a cluster boundary)
    LBA_t sect;      // data sector of fptr
    LBA_t dir_sect;  // sector holding the directory entry
    UINT dir_ofs;    // byte offset of the entry in that sector
    DWORD *cltbl;    // fast-seek link map, or null
} FIL;

typedef struct {
    FFOBJID obj;
    DWORD dptr;      // byte offset of the current entry
    DWORD clust;
    LBA_t sect;      // 0 when the end was reached
    BYTE *dir;       // current entry inside fs->win
    BYTE fn[12];     // short name being looked up; fn[11] holds name-status flags
    DWORD blk_ofs;   // offset of the first long-name entry, 0xFFFFFFFF when none
} DIR;

typedef struct {
    FSIZE_t fsize;
    WORD fdate;      // year-1980 <<9 | month <<5 | day
    WORD ftime;      // hour <<11 | minute <<5 | seconds/2
    BYTE fattrib;
    TCHAR altname[FF_SFN_BUF + 1];
    TCHAR fname[FF_LFN_BUF + 1]; // long name, or the short name when it has none / it does not fit
} FILINFO;

// Open modes.
#define FA_READ 0x01
#define FA_WRITE 0x02
#define FA_OPEN_EXISTING 0x00
#define FA_CREATE_NEW 0x04
#define FA_CREATE_ALWAYS 0x08
#define FA_OPEN_ALWAYS 0x10
#define FA_OPEN_APPEND 0x30
#define FA_MODIFIED 0x40

// Format options for f_mkfs: FM_FAT allows FAT12/16, FM_FAT32 allows FAT32.
// FM_EXFAT is accepted but never chosen; no partition table is ever written
// (FM_SFD is implied).
#define FM_FAT 0x01
#define FM_FAT32 0x02
#define FM_EXFAT 0x04
#define FM_ANY 0x07
#define FM_SFD 0x08

// Attribute bits.
#define AM_RDO 0x01
#define AM_HID 0x02
#define AM_SYS 0x04
#define AM_VOL 0x08
#define AM_DIR 0x10
#define AM_ARC 0x20

// f_lseek offset that builds the fast-seek link map in fp->cltbl instead of moving.
#define CREATE_LINKMAP ((FSIZE_t)0xFFFFFFFF)

FRESULT f_mount(FATFS *fs);
FRESULT f_umount(FATFS *fs);
FRESULT f_mkfs(FATFS *fs, BYTE opt, DWORD au, void *work, UINT len);

FRESULT f_open(FATFS *fs, FIL *fp, const TCHAR *path, BYTE mode);
FRESULT f_close(FIL *fp);
FRESULT f_read(FIL *fp, void *buff, UINT btr, UINT *br);
FRESULT f_write(FIL *fp, const void *buff, UINT btw, UINT *bw);
FRESULT f_lseek(FIL *fp, FSIZE_t ofs);
FRESULT f_truncate(FIL *fp);
FRESULT f_sync(FIL *fp);

FRESULT f_opendir(FATFS *fs, DIR *dp, const TCHAR *path);
FRESULT f_closedir(DIR *dp);
FRESULT f_readdir(DIR *dp, FILINFO *fno);
FRESULT f_stat(FATFS *fs, const TCHAR *path, FILINFO *fno);
FRESULT f_unlink(FATFS *fs, const TCHAR *path);
FRESULT f_rename(FATFS *fs, const TCHAR *path_old, const TCHAR *path_new);
FRESULT f_mkdir(FATFS *fs, const TCHAR *path);
FRESULT f_chdir(FATFS *fs, const TCHAR *path);
FRESULT f_getcwd(FATFS *fs, TCHAR *buff, UINT len);
FRESULT f_utime(FATFS *fs, const TCHAR *path, const FILINFO *fno);

FRESULT f_getfree(FATFS *fs, DWORD *nclst);
FRESULT f_getlabel(FATFS *fs, TCHAR *label, DWORD *vsn);
FRESULT f_setlabel(FATFS *fs, const TCHAR *label);

// A short English meaning of a result code, for diagnostics.
const char *f_result_text(FRESULT res);

#define f_eof(fp) ((int)((fp)->fptr == (fp)->obj.objsize))
#define f_error(fp) ((fp)->err)
#define f_tell(fp) ((fp)->fptr)
#define f_size(fp) ((fp)->obj.objsize)
#define f_rewind(fp) f_lseek((fp), 0)

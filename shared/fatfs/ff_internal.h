// Definitions shared between the files of the FAT module and not part of its
// public interface: on-disk field offsets, little-endian access, and the
// internal operations each file provides to the others.
#pragma once

#include <string.h>

#include "diskio.h"
#include "ff.h"

// Boot sector / BPB fields.
#define BS_JMPBOOT 0
#define BS_OEMNAME 3
#define BPB_BYTSPERSEC 11
#define BPB_SECPERCLUS 13
#define BPB_RSVDSECCNT 14
#define BPB_NUMFATS 16
#define BPB_ROOTENTCNT 17
#define BPB_TOTSEC16 19
#define BPB_MEDIA 21
#define BPB_FATSZ16 22
#define BPB_SECPERTRK 24
#define BPB_NUMHEADS 26
#define BPB_HIDDSEC 28
#define BPB_TOTSEC32 32
#define BS_DRVNUM 36
#define BS_BOOTSIG 38
#define BS_VOLID 39
#define BS_VOLLAB 43
#define BS_FILSYSTYPE 54
#define BPB_FATSZ32 36
#define BPB_EXTFLAGS32 40
#define BPB_FSVER32 42
#define BPB_ROOTCLUS32 44
#define BPB_FSINFO32 48
#define BPB_BKBOOTSEC32 50
#define BS_DRVNUM32 64
#define BS_BOOTSIG32 66
#define BS_VOLID32 67
#define BS_VOLLAB32 71
#define BS_FILSYSTYPE32 82
#define BS_55AA 510

// FSInfo sector fields.
#define FSI_LEADSIG 0
#define FSI_STRUCSIG 484
#define FSI_FREE_COUNT 488
#define FSI_NXT_FREE 492
#define FSI_TRAILSIG 508

// MBR partition table.
#define MBR_TABLE 446
#define PTE_SIZE 16
#define PTE_SYSTEM 4
#define PTE_STLBA 8
#define PTE_SIZLBA 12

// Directory entry fields.
#define SZDIRE 32
#define DIR_NAME 0
#define DIR_ATTR 11
#define DIR_NTRES 12
#define DIR_CRTTIME10 13
#define DIR_CRTTIME 14
#define DIR_LSTACCDATE 18
#define DIR_FSTCLUSHI 20
#define DIR_MODTIME 22
#define DIR_FSTCLUSLO 26
#define DIR_FILESIZE 28
#define LDIR_ORD 0
#define LDIR_ATTR 11
#define LDIR_TYPE 12
#define LDIR_CHKSUM 13
#define LDIR_FSTCLUSLO 26

#define AM_LFN 0x0F   // attribute combination marking a long-name entry
#define AM_MASK 0x3F
#define LLEF 0x40     // last long-name entry flag in the order byte
#define DDEM 0xE5     // deleted entry mark
#define RDDEM 0x05    // stored in place of a leading 0xE5 name byte

// fn[NSFLAG] bits: what kind of name was parsed.
#define NSFLAG 11
#define NS_LOSS 0x01   // the short name lost information: needs a numeric tail
#define NS_LFN 0x02    // a long-name entry is needed
#define NS_LAST 0x04   // last segment of the path
#define NS_BODY 0x08   // body is all lower case (stored in DIR_NTRES)
#define NS_EXT 0x10    // extension is all lower case
#define NS_DOT 0x20    // "." or ".."
#define NS_NONAME 0x80 // the path named the starting directory itself

// Largest directory the module walks (65536 entries, as the format allows);
// also bounds any walk over a corrupt, looping directory chain.
#define MAX_DIR 0x200000u

// Values of ff_get_fat() besides a cluster number.
#define FAT_FREE 0u
#define FAT_BAD 1u            // reserved, bad or out-of-range link
#define FAT_EOC 0x0FFFFFFFu   // end of chain
#define FAT_DISKERR 0xFFFFFFFFu

#define NO_LFN 0xFFFFFFFFu

static inline WORD ld_word(const BYTE *p) { return (WORD)(p[0] | (p[1] << 8)); }
static inline DWORD ld_dword(const BYTE *p) {
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}
static inline void st_word(BYTE *p, WORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}
static inline void st_dword(BYTE *p, DWORD v) {
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
    p[2] = (BYTE)(v >> 16);
    p[3] = (BYTE)(v >> 24);
}

// ff_volume.cpp
FRESULT ff_sync_window(FATFS *fs);
FRESULT ff_move_window(FATFS *fs, LBA_t sect);
FRESULT ff_sync_fs(FATFS *fs);
FRESULT ff_check_volume(FATFS *fs, bool write); // mounts on demand
FRESULT ff_validate(const FFOBJID *obj);
FRESULT ff_result_of(DRESULT dr);

// ff_fat_table.cpp
LBA_t ff_clust2sect(const FATFS *fs, DWORD clst); // 0 for an invalid cluster
DWORD ff_get_fat(FATFS *fs, DWORD clst);
FRESULT ff_put_fat(FATFS *fs, DWORD clst, DWORD val);
DWORD ff_create_chain(FATFS *fs, DWORD clst);     // new cluster, 0 full, FAT_BAD, FAT_DISKERR
FRESULT ff_remove_chain(FATFS *fs, DWORD clst, DWORD pclst);
FRESULT ff_next_cluster(FATFS *fs, DWORD clst, DWORD *next); // FR_NO_FILE at end
FRESULT ff_clear_cluster(FATFS *fs, DWORD clst);

// ff_dir_entry.cpp
DWORD ff_ld_clust(const FATFS *fs, const BYTE *dir);
void ff_st_clust(const FATFS *fs, BYTE *dir, DWORD cl);
FRESULT ff_dir_sdi(DIR *dp, DWORD ofs);
FRESULT ff_dir_next(DIR *dp, bool stretch);
FRESULT ff_dir_read(DIR *dp, bool vol);
FRESULT ff_dir_find(DIR *dp);
FRESULT ff_dir_register(DIR *dp);
FRESULT ff_dir_remove(DIR *dp);
FRESULT ff_dir_load_lfn(DIR *dp);
void ff_get_fileinfo(DIR *dp, FILINFO *fno);
bool ff_dir_is_root(const DIR *dp);

// ff_long_name.cpp
BYTE ff_sfn_sum(const BYTE *sfn);
bool ff_lfn_compare(const WCHAR *name, const BYTE *ent, UINT ord);
bool ff_lfn_pick(WCHAR *name, const BYTE *ent, UINT ord);
void ff_lfn_put(const WCHAR *name, BYTE *ent, UINT ord, BYTE sum, bool last);
WCHAR ff_wtoupper(WCHAR c);
int ff_utf8_decode(const char **p);                 // code point, -1 when invalid
UINT ff_utf8_encode(DWORD cp, char *out);            // bytes written (1-4)
UINT ff_lfn_to_utf8(const WCHAR *lfn, char *out, UINT size); // 0 when it does not fit
void ff_gen_numname(BYTE *dst, const BYTE *src, const WCHAR *lfn, UINT seq);
UINT ff_sfn_to_text(const BYTE *ent, char *out, UINT size, bool apply_case); // 0 when it does not fit

// ff_path.cpp
FRESULT ff_create_name(DIR *dp, const char **path);
FRESULT ff_follow_path(DIR *dp, const char *path);

// ff_file.cpp / time helpers
void ff_stamp_entry(BYTE *dir, DWORD tm, bool created);

// A RAM-backed block device for the FAT tests, with switches for failing
// reads or writes and for write protection, and a helper that formats and
// mounts a volume on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "extmod/vfs_fat_blockdev.h"
#include "shared/fatfs/ff.h"

// The callbacks get the object's own address as their context, and dev stores that address. A
// copied or moved RamDisk would have a dev that still points to the old object, so an instance has
// to stay where it was built.
struct RamDisk {
    std::vector<uint8_t> data;
    bool read_only = false;
    uint32_t fail_reads_from = 0xFFFFFFFF; // reads touching this sector or later fail
    uint32_t fail_writes_after = 0xFFFFFFFF; // writes fail once this many succeeded
    uint32_t writes = 0;
    fat_blockdev_t dev;

    // The cast comes before the multiplication so that the byte count is worked out in size_t and
    // not in 32 bits.
    explicit RamDisk(uint32_t sectors) : data((size_t)sectors * 512, 0) {
        dev = fat_blockdev_t{this, rd, wr, ctl, prot};
    }
    uint32_t sectors() const { return (uint32_t)(data.size() / 512); }
    uint8_t *sector(uint32_t s) { return data.data() + (size_t)s * 512; }

    static int rd(void *ctx, uint8_t *buf, uint32_t block, uint32_t count) {
        RamDisk *d = static_cast<RamDisk *>(ctx);
        // The first sum is 64 bits wide so that a huge block number cannot wrap and pass the range
        // check. Once it has passed, the 32-bit sum cannot wrap either. With fail_reads_from = 10,
        // sectors 8 and 9 can be read together, but a read of three from 8 fails as a whole.
        if ((uint64_t)block + count > d->sectors() || block + count > d->fail_reads_from) return -5;
        memcpy(buf, d->sector(block), (size_t)count * 512);
        return 0;
    }
    static int wr(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count) {
        RamDisk *d = static_cast<RamDisk *>(ctx);
        if (d->read_only) return -30;
        // The limit counts successful calls, not sectors. A refused write changes neither the
        // counter nor the data.
        if ((uint64_t)block + count > d->sectors() || d->writes >= d->fail_writes_after) return -5;
        d->writes++;
        memcpy(d->sector(block), buf, (size_t)count * 512);
        return 0;
    }
    static bool ctl(void *ctx, uint32_t cmd, uint32_t, uint32_t *out) {
        RamDisk *d = static_cast<RamDisk *>(ctx);
        switch (cmd) {
        case FAT_BLOCKDEV_BLOCK_COUNT: *out = d->sectors(); return true;
        case FAT_BLOCKDEV_BLOCK_SIZE: *out = 512; return true;
        case FAT_BLOCKDEV_INIT:
        case FAT_BLOCKDEV_SYNC: *out = 0; return true;
        // An unknown command leaves *out untouched.
        default: return false;
        }
    }
    static bool prot(void *ctx) { return static_cast<RamDisk *>(ctx)->read_only; }
};

// A formatted and mounted volume on a RAM disk.
struct FatVolume {
    // fs.drv points into disk, so a FatVolume must not be copied or moved while in use.
    RamDisk disk;
    FATFS fs;

    explicit FatVolume(uint32_t sectors, BYTE opt = FM_ANY) : disk(sectors) {
        // The clearing must come before drv is set, or it would wipe the pointer that f_mkfs and
        // f_mount need.
        memset(&fs, 0, sizeof fs);
        fs.drv = &disk.dev;
        static BYTE work[512];
        // Formatting has to precede the mount, since the disk starts as zeros. EXPECT is used
        // because gtest's ASSERT macros return from the function, which a constructor does not
        // allow.
        EXPECT_EQ(f_mkfs(&fs, opt, 0, work, sizeof work), FR_OK);
        EXPECT_EQ(f_mount(&fs), FR_OK);
    }

    // Turns a short write into FR_DENIED, so callers see a full volume as an error. The file is
    // closed even after a failed write, and the write's error takes priority over the one from
    // closing.
    FRESULT write_file(const char *path, const void *data, UINT len, BYTE mode = FA_WRITE | FA_CREATE_ALWAYS) {
        FIL fp;
        FRESULT res = f_open(&fs, &fp, path, mode);
        if (res != FR_OK) return res;
        UINT bw = 0;
        res = f_write(&fp, data, len, &bw);
        FRESULT cres = f_close(&fp);
        if (res == FR_OK && bw != len) return FR_DENIED;
        return res != FR_OK ? res : cres;
    }

    // Sizes the buffer from the directory entry and reads it in one call. Fewer bytes without an
    // error mean that size and contents disagree, which is reported as FR_INT_ERR.
    FRESULT read_file(const char *path, std::vector<uint8_t> *out) {
        FIL fp;
        FRESULT res = f_open(&fs, &fp, path, FA_READ);
        if (res != FR_OK) return res;
        out->assign(f_size(&fp), 0);
        UINT br = 0;
        res = f_read(&fp, out->data(), (UINT)out->size(), &br);
        f_close(&fp);
        if (res == FR_OK && br != out->size()) return FR_INT_ERR;
        return res;
    }

    // A directory that cannot be opened gives an empty list, just like an empty one, and a read
    // error ends the list early. An empty name marks the end.
    std::vector<std::string> list(const char *path) {
        std::vector<std::string> names;
        DIR dir;
        FILINFO fno;
        if (f_opendir(&fs, &dir, path) != FR_OK) return names;
        while (f_readdir(&dir, &fno) == FR_OK && fno.fname[0]) names.push_back(fno.fname);
        f_closedir(&dir);
        return names;
    }
};

inline std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        // Unsigned arithmetic wraps at 32 bits, so the same seed gives the same bytes on any
        // platform. The byte is taken from bit 16 up because the low bits of such a generator
        // repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        v[i] = (uint8_t)(seed >> 16);
    }
    return v;
}

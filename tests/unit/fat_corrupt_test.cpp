// Damaged volumes: broken boot sectors, looping and out-of-range cluster
// chains, and a bounded fuzz loop over randomly mutated images. Every call
// must end with a result code; the sanitizer builds catch any stray access.
#include "fat_test_disk.h"

#include <functional>

namespace {

// A populated volume: files of several sizes, a subdirectory, long names.
void populate(FatVolume &v) {
    ASSERT_EQ(f_mkdir(&v.fs, "/sub"), FR_OK);
    ASSERT_EQ(f_setlabel(&v.fs, "FUZZ"), FR_OK);
    for (int i = 0; i < 6; i++) {
        std::vector<uint8_t> data = pattern(700u * i * i + 3, i);
        std::string p = (i % 2 ? "/sub/" : "/") + std::string("A file named ") + std::to_string(i);
        ASSERT_EQ(v.write_file(p.c_str(), data.data(), (UINT)data.size()), FR_OK);
    }
}

bool valid_result(FRESULT r) { return (int)r >= 0 && (int)r <= 19; }

// Lists, reads and writes everything reachable; checks only that each call
// returns a defined result code.
void exercise(FATFS *fs, int depth, const char *path) {
    DIR dir;
    FILINFO fno;
    FRESULT r = f_opendir(fs, &dir, path);
    ASSERT_TRUE(valid_result(r));
    if (r != FR_OK) return;
    for (int n = 0; n < 200; n++) {
        r = f_readdir(&dir, &fno);
        ASSERT_TRUE(valid_result(r));
        if (r != FR_OK || fno.fname[0] == 0) break;
        std::string child = std::string(path) + "/" + fno.fname;
        if (fno.fattrib & AM_DIR) {
            if (depth < 3) exercise(fs, depth + 1, child.c_str());
            continue;
        }
        FIL fp;
        if (f_open(fs, &fp, child.c_str(), FA_READ) == FR_OK) {
            static uint8_t buf[4096];
            UINT br;
            for (int k = 0; k < 64 && f_read(&fp, buf, sizeof buf, &br) == FR_OK && br; k++) {
            }
            ASSERT_TRUE(valid_result(f_lseek(&fp, fno.fsize / 2)));
            f_close(&fp);
        }
        ASSERT_TRUE(valid_result(f_stat(fs, child.c_str(), &fno)));
    }
    f_closedir(&dir);
}

void exercise_writes(FATFS *fs) {
    static const uint8_t data[3000] = {1};
    FIL fp;
    if (f_open(fs, &fp, "/sub/new file.bin", FA_WRITE | FA_CREATE_ALWAYS) == FR_OK) {
        UINT bw;
        ASSERT_TRUE(valid_result(f_write(&fp, data, sizeof data, &bw)));
        ASSERT_TRUE(valid_result(f_close(&fp)));
    }
    ASSERT_TRUE(valid_result(f_mkdir(fs, "/newdir")));
    ASSERT_TRUE(valid_result(f_rename(fs, "/A file named 0", "/sub/moved")));
    ASSERT_TRUE(valid_result(f_unlink(fs, "/A file named 2")));
    ASSERT_TRUE(valid_result(f_chdir(fs, "/sub")));
    char cwd[97];
    ASSERT_TRUE(valid_result(f_getcwd(fs, cwd, sizeof cwd)));
    DWORD nfree;
    ASSERT_TRUE(valid_result(f_getfree(fs, &nfree)));
    char label[12];
    ASSERT_TRUE(valid_result(f_getlabel(fs, label, nullptr)));
    ASSERT_TRUE(valid_result(f_setlabel(fs, "AFTER")));
}

TEST(FatCorrupt, BadBootSectorsMeanNoFilesystem) {
    // Two byte patches each (the second may repeat the first).
    const struct {
        int ofs1;
        uint8_t v1;
        int ofs2;
        uint8_t v2;
    } damage[] = {
        {510, 0, 510, 0},    // signature
        {0, 0, 0, 0},        // jump instruction
        {11, 1, 11, 1},      // 513-byte sectors
        {12, 4, 12, 4},      // 1024-byte sectors
        {13, 0, 13, 0},      // no sectors per cluster
        {13, 3, 13, 3},      // not a power of two
        {14, 0, 14, 0},      // no reserved sectors
        {16, 0, 16, 0},      // no FATs
        {16, 9, 16, 9},      // too many FATs
        {17, 1, 17, 1},      // root entries not a whole sector
        {22, 0, 23, 0},      // FAT size 0 (and not FAT32)
        {22, 1, 23, 0},      // a FAT too small for the clusters
        {19, 0, 20, 0},      // no sector count
        {19, 0x20, 20, 0},   // system area larger than the volume
    };
    for (auto d : damage) {
        SCOPED_TRACE(d.ofs1);
        FatVolume v(5104);
        v.disk.sector(0)[d.ofs1] = d.v1;
        v.disk.sector(0)[d.ofs2] = d.v2;
        EXPECT_EQ(f_mount(&v.fs), FR_NO_FILESYSTEM);
    }
}

// Entry `cl` of the FAT12 table of `v` (both copies).
void set_fat12(FatVolume &v, DWORD cl, DWORD val) {
    for (DWORD copy = 0; copy < v.fs.n_fats; copy++) {
        uint8_t *fat = v.disk.sector(v.fs.fatbase + copy * v.fs.fsize);
        DWORD bo = cl + cl / 2;
        if (cl & 1) {
            fat[bo] = (uint8_t)((fat[bo] & 0x0F) | (val << 4));
            fat[bo + 1] = (uint8_t)(val >> 4);
        } else {
            fat[bo] = (uint8_t)val;
            fat[bo + 1] = (uint8_t)((fat[bo + 1] & 0xF0) | (val >> 8));
        }
    }
    f_mount(&v.fs); // drop the cached window
}

DWORD first_cluster(FatVolume &v, const char *path) {
    FIL fp;
    EXPECT_EQ(f_open(&v.fs, &fp, path, FA_READ), FR_OK);
    DWORD cl = fp.obj.sclust;
    f_close(&fp);
    return cl;
}

TEST(FatCorrupt, LoopingChainsEndWithResultCodes) {
    FatVolume v(5104);
    std::vector<uint8_t> data = pattern(5000, 1); // five 1 KiB clusters
    ASSERT_EQ(v.write_file("/loop.bin", data.data(), (UINT)data.size()), FR_OK);
    DWORD cl = first_cluster(v, "/loop.bin");
    set_fat12(v, cl + 4, cl); // the last cluster links back to the first
    EXPECT_EQ(f_unlink(&v.fs, "/loop.bin"), FR_INT_ERR);

    FatVolume w(5104);
    ASSERT_EQ(w.write_file("/loop.bin", data.data(), (UINT)data.size()), FR_OK);
    cl = first_cluster(w, "/loop.bin");
    set_fat12(w, cl + 2, cl);
    FIL fp;
    ASSERT_EQ(f_open(&w.fs, &fp, "/loop.bin", FA_READ), FR_OK);
    DWORD map[64] = {64};
    fp.cltbl = map;
    EXPECT_EQ(f_lseek(&fp, CREATE_LINKMAP), FR_INT_ERR);
    f_close(&fp);
    ASSERT_EQ(f_open(&w.fs, &fp, "/loop.bin", FA_READ | FA_WRITE), FR_OK);
    EXPECT_EQ(f_lseek(&fp, 4000), FR_OK); // the loop stays within the size
    EXPECT_TRUE(valid_result(f_truncate(&fp)));
    EXPECT_TRUE(valid_result(f_close(&fp)));

    // A directory chain that loops onto itself ends at the directory size limit.
    FatVolume d(5104);
    ASSERT_EQ(f_mkdir(&d.fs, "/d"), FR_OK);
    for (int i = 0; i < 40; i++) ASSERT_EQ(d.write_file(("/d/long file name " + std::to_string(i)).c_str(), "", 0), FR_OK);
    DIR dir;
    ASSERT_EQ(f_opendir(&d.fs, &dir, "/d"), FR_OK);
    DWORD dcl = dir.obj.sclust;
    DWORD next = 0;
    for (DWORD c = dcl;; c = next) { // find the last cluster of the directory
        uint8_t *fat = d.disk.sector(d.fs.fatbase);
        DWORD bo = c + c / 2, w12 = fat[bo] | (fat[bo + 1] << 8);
        next = (c & 1) ? w12 >> 4 : w12 & 0xFFF;
        if (next >= 0xFF8) {
            set_fat12(d, c, dcl);
            break;
        }
    }
    EXPECT_GE(d.list("/d").size(), 40u);
    FRESULT r = d.write_file("/d/one more", "", 0);
    EXPECT_TRUE(r == FR_OK || r == FR_DENIED) << r;
    char cwd[97];
    ASSERT_EQ(f_chdir(&d.fs, "/d"), FR_OK);
    EXPECT_EQ(f_getcwd(&d.fs, cwd, sizeof cwd), FR_OK);
}

// A file whose entry claims 0xFFFFFFFF bytes on a cluster that links to
// itself: a read that follows the chain must stop with an error once it has
// passed as many clusters as the volume has, not stream 4 GiB.
TEST(FatCorrupt, ASelfLinkedChainWithAHugeSizeEndsTheRead) {
    FatVolume v(5104);
    std::vector<uint8_t> data = pattern(1500, 3);
    ASSERT_EQ(v.write_file("/big.bin", data.data(), (UINT)data.size()), FR_OK);
    DWORD cl = first_cluster(v, "/big.bin");
    set_fat12(v, cl, cl);
    uint8_t *root = v.disk.sector(v.fs.dirbase);
    for (int i = 0; i < 512; i += 32) {
        if (memcmp(root + i, "BIG     BIN", 11) == 0) memset(root + i + 28, 0xFF, 4);
    }
    f_mount(&v.fs);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/big.bin", FA_READ), FR_OK);
    static uint8_t buf[64 * 1024];
    uint64_t total = 0;
    FRESULT r = FR_OK;
    for (int k = 0; k < 100000 && r == FR_OK; k++) {
        UINT br = 0;
        r = f_read(&fp, buf, sizeof buf, &br);
        total += br;
        if (br == 0) break;
    }
    EXPECT_EQ(r, FR_INT_ERR);
    uint64_t volume_bytes = (uint64_t)(v.fs.n_fatent - 2) * v.fs.csize * 512;
    EXPECT_LE(total, volume_bytes);
    // Seeking far along the loop is refused the same way, and so is writing.
    ASSERT_EQ(f_open(&v.fs, &fp, "/big.bin", FA_READ | FA_WRITE), FR_OK);
    EXPECT_EQ(f_lseek(&fp, 0x80000000u), FR_INT_ERR);
}

TEST(FatCorrupt, OutOfRangeClustersAreInternalErrors) {
    FatVolume v(5104);
    std::vector<uint8_t> data = pattern(3000, 2);
    ASSERT_EQ(v.write_file("/r.bin", data.data(), (UINT)data.size()), FR_OK);
    DWORD cl = first_cluster(v, "/r.bin");
    std::vector<uint8_t> got;
    for (DWORD bad : {v.fs.n_fatent, (DWORD)0xFF0, (DWORD)0xFF7, (DWORD)0, (DWORD)1}) {
        SCOPED_TRACE(bad);
        set_fat12(v, cl, bad);
        EXPECT_EQ(v.read_file("/r.bin", &got), FR_INT_ERR);
    }
    // A directory entry whose first cluster is beyond the volume.
    uint8_t *root = v.disk.sector(v.fs.dirbase);
    for (int i = 0; i < 512; i += 32) {
        if (memcmp(root + i, "R       BIN", 11) == 0) root[i + 26] = 0xFF, root[i + 27] = 0x0F;
    }
    f_mount(&v.fs);
    FIL fp;
    EXPECT_EQ(f_open(&v.fs, &fp, "/r.bin", FA_READ), FR_INT_ERR);
}

// Mutates a populated image at random (biased towards the boot sector, the
// FATs and the directories) and runs the whole API over it.
TEST(FatCorrupt, FuzzedImagesNeverCrashOrHang) {
    FatVolume base(2000);
    populate(base);
    ASSERT_EQ(f_umount(&base.fs), FR_OK);
    uint32_t seed = 12345;
    auto rnd = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const uint32_t meta_end = (uint32_t)(base.fs.database + 8) * 512; // boot, FATs, root, first clusters
    int mounted = 0;
    for (int iter = 0; iter < 300; iter++) {
        struct {
            RamDisk disk{1};
            FATFS fs;
        } v;
        v.disk.data = base.disk.data;
        int flips = 1 + rnd() % 12;
        for (int k = 0; k < flips; k++) {
            uint32_t pos = rnd() % 4 == 0 ? rnd() % v.disk.data.size() : rnd() % meta_end;
            if (iter % 5 == 0 && k == 0) pos = rnd() % 64; // boot sector fields
            v.disk.data[pos] = (uint8_t)(rnd() % 3 == 0 ? 0xFF : rnd());
        }
        memset(&v.fs, 0, sizeof v.fs);
        v.fs.drv = &v.disk.dev;
        FRESULT r = f_mount(&v.fs);
        ASSERT_TRUE(valid_result(r));
        if (r != FR_OK) continue;
        mounted++;
        exercise(&v.fs, 0, "");
        exercise_writes(&v.fs);
        exercise(&v.fs, 0, "/");
    }
    // Most mutations leave a mountable volume, so the directory and file code ran.
    EXPECT_GT(mounted, 150) << mounted;
}

} // namespace

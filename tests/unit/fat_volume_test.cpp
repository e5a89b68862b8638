// Volume-level behaviour of the FAT module: formatting choices, mounting
// (whole device and MBR partition, as the board's drive is presented), free
// space, labels in both places, and write protection.
#include "fat_test_disk.h"

namespace {

struct MkfsCase {
    uint32_t sectors;
    BYTE opt;
    FRESULT result;
    BYTE type;
    WORD csize;
};

TEST(FatMkfs, ChoosesTypeAndClusterSizeBySize) {
    const MkfsCase cases[] = {
        {5096, FM_ANY, FR_OK, FS_FAT12, 2},            // the board's drive
        {4000, FM_FAT | FM_SFD, FR_OK, FS_FAT12, 1},
        {65536, FM_FAT | FM_SFD, FR_OK, FS_FAT16, 4},
        {300000, FM_FAT32, FR_OK, FS_FAT32, 1},
        {300000, FM_ANY, FR_OK, FS_FAT16, 8},
        {5104, FM_FAT32, FR_MKFS_ABORTED, 0, 0},       // too few clusters for FAT32
        {40, FM_ANY, FR_MKFS_ABORTED, 0, 0},
        {5104, FM_EXFAT, FR_MKFS_ABORTED, 0, 0},
        {5104, FM_SFD, FR_INVALID_PARAMETER, 0, 0},
    };
    for (const MkfsCase &c : cases) {
        SCOPED_TRACE(c.sectors);
        RamDisk disk(c.sectors);
        FATFS fs{};
        fs.drv = &disk.dev;
        BYTE work[512];
        ASSERT_EQ(f_mkfs(&fs, c.opt, 0, work, sizeof work), c.result);
        if (c.result != FR_OK) continue;
        ASSERT_EQ(f_mount(&fs), FR_OK);
        EXPECT_EQ(fs.fs_type, c.type);
        EXPECT_EQ(fs.csize, c.csize);
        DWORD nfree = 0;
        ASSERT_EQ(f_getfree(&fs, &nfree), FR_OK);
        // Everything is free except the FAT32 root directory's cluster.
        EXPECT_EQ(nfree, fs.n_fatent - 2 - (c.type == FS_FAT32 ? 1 : 0));
        uint32_t kinds[] = {4085, 65525};
        if (c.type != FS_FAT32) {
            EXPECT_LT(fs.n_fatent - 2, kinds[c.type - 1]);
        }
    }
}

TEST(FatMkfs, FallsBackToFat32OnlyWhenAllowed) {
    // 5 GB is beyond FAT16: option 9 aborts, as the caller expects before retrying with 2.
    RamDisk disk(1); // claims far more sectors than it holds: geometry is decided before writing
    disk.dev.ioctl = [](void *, uint32_t cmd, uint32_t, uint32_t *out) {
        *out = cmd == FAT_BLOCKDEV_BLOCK_COUNT ? 10000000u : cmd == FAT_BLOCKDEV_BLOCK_SIZE ? 512u : 0u;
        return true;
    };
    FATFS fs{};
    fs.drv = &disk.dev;
    BYTE work[512];
    EXPECT_EQ(f_mkfs(&fs, FM_FAT | FM_SFD, 0, work, sizeof work), FR_MKFS_ABORTED);
    EXPECT_EQ(f_mkfs(&fs, FM_FAT | FM_SFD, 0, work, 100), FR_NOT_ENOUGH_CORE);
}

TEST(FatMount, ReportsMissingOrUnusableVolumes) {
    RamDisk disk(2048);
    FATFS fs{};
    EXPECT_EQ(f_mount(&fs), FR_NOT_ENABLED);
    fs.drv = &disk.dev;
    EXPECT_EQ(f_mount(&fs), FR_NO_FILESYSTEM); // blank device
    disk.fail_reads_from = 0;
    EXPECT_EQ(f_mount(&fs), FR_DISK_ERR);
    FIL fp;
    EXPECT_EQ(f_open(&fs, &fp, "x", FA_READ), FR_DISK_ERR); // calls mount on demand
}

// The board presents its drive behind a one-entry partition table with the
// volume at sector 1; the volume record names partition 1.
TEST(FatMount, FormatsAndMountsInsideAnMbrPartition) {
    RamDisk disk(5097);
    uint8_t *mbr = disk.sector(0);
    mbr[446 + 4] = 0x06;
    mbr[446 + 8] = 1;
    uint32_t count = 5096;
    memcpy(mbr + 446 + 12, &count, 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    std::vector<uint8_t> saved_mbr(mbr, mbr + 512);

    FATFS fs{};
    fs.drv = &disk.dev;
    fs.part = 1;
    BYTE work[512];
    ASSERT_EQ(f_mkfs(&fs, FM_ANY, 0, work, sizeof work), FR_OK);
    EXPECT_EQ(std::vector<uint8_t>(mbr, mbr + 512), saved_mbr); // the table is left alone
    ASSERT_EQ(f_mount(&fs), FR_OK);
    EXPECT_EQ(fs.volbase, 1u);
    EXPECT_EQ(fs.fs_type, FS_FAT12);
    uint32_t hidden;
    memcpy(&hidden, disk.sector(1) + 28, 4);
    EXPECT_EQ(hidden, 1u);

    // Automatic partition choice (part 0) finds the same volume through the table.
    FATFS auto_fs{};
    auto_fs.drv = &disk.dev;
    ASSERT_EQ(f_mount(&auto_fs), FR_OK);
    EXPECT_EQ(auto_fs.volbase, 1u);
}

TEST(FatLabel, IsWrittenToRootEntryAndBootSector) {
    for (uint32_t sectors : {5104u, 300000u}) {
        SCOPED_TRACE(sectors);
        FatVolume v(sectors, sectors > 100000 ? FM_FAT32 : FM_ANY);
        bool fat32 = v.fs.fs_type == FS_FAT32;
        char label[12];
        DWORD vsn = 0;
        ASSERT_EQ(f_getlabel(&v.fs, label, &vsn), FR_OK);
        EXPECT_STREQ(label, "");
        EXPECT_NE(vsn, 0u);
        ASSERT_EQ(f_setlabel(&v.fs, "velmora"), FR_OK);
        ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
        EXPECT_STREQ(label, "VELMORA");
        EXPECT_EQ(memcmp(v.disk.sector(0) + (fat32 ? 71 : 43), "VELMORA    ", 11), 0);
        if (fat32) {
            EXPECT_EQ(memcmp(v.disk.sector(6), v.disk.sector(0), 512), 0); // backup boot sector
        }
        // Relabelling reuses the entry; the label is not a file.
        ASSERT_EQ(f_setlabel(&v.fs, "NEW NAME"), FR_OK);
        EXPECT_TRUE(v.list("/").empty());
        ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
        EXPECT_STREQ(label, "NEW NAME");
        ASSERT_EQ(f_setlabel(&v.fs, ""), FR_OK);
        ASSERT_EQ(f_getlabel(&v.fs, label, nullptr), FR_OK);
        EXPECT_STREQ(label, "");
        EXPECT_EQ(memcmp(v.disk.sector(0) + (fat32 ? 71 : 43), "NO NAME    ", 11), 0);
        for (const char *bad : {"TWELVE CHARS", "A.B", "A*", " LEAD", "caf\xc3\xa9"}) {
            EXPECT_EQ(f_setlabel(&v.fs, bad), FR_INVALID_NAME) << bad;
        }
    }
}

TEST(FatVolume, WriteProtectedDeviceRefusesChanges) {
    FatVolume v(5104);
    ASSERT_EQ(v.write_file("/a.txt", "abc", 3), FR_OK);
    v.disk.read_only = true;
    FIL fp;
    EXPECT_EQ(f_open(&v.fs, &fp, "/b.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_setlabel(&v.fs, "X"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_WRITE_PROTECTED);
    EXPECT_EQ(f_unlink(&v.fs, "/a.txt"), FR_WRITE_PROTECTED);
    std::vector<uint8_t> got;
    EXPECT_EQ(v.read_file("/a.txt", &got), FR_OK); // reading still works
    BYTE work[512];
    EXPECT_EQ(f_mkfs(&v.fs, FM_ANY, 0, work, sizeof work), FR_WRITE_PROTECTED);
}

TEST(FatVolume, FreeCountFollowsAllocationAndSurvivesRemount) {
    for (BYTE opt : {(BYTE)FM_ANY, (BYTE)FM_FAT32}) {
        FatVolume v(opt == FM_FAT32 ? 140000 : 5104, opt);
        DWORD before, after;
        ASSERT_EQ(f_getfree(&v.fs, &before), FR_OK);
        std::vector<uint8_t> data = pattern(10 * 512 * v.fs.csize + 1, 1);
        ASSERT_EQ(v.write_file("/f.bin", data.data(), (UINT)data.size()), FR_OK);
        ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
        EXPECT_EQ(before - after, 11u);
        ASSERT_EQ(f_mount(&v.fs), FR_OK); // FAT32 reads the count back from FSInfo
        ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
        EXPECT_EQ(before - after, 11u);
        ASSERT_EQ(f_unlink(&v.fs, "/f.bin"), FR_OK);
        ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
        EXPECT_EQ(after, before);
    }
}

TEST(FatVolume, OpenObjectsDieWithTheirMount) {
    FatVolume v(5104);
    ASSERT_EQ(v.write_file("/a.txt", "abc", 3), FR_OK);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/a.txt", FA_READ), FR_OK);
    ASSERT_EQ(f_mount(&v.fs), FR_OK);
    char buf[4];
    UINT br;
    EXPECT_EQ(f_read(&fp, buf, 3, &br), FR_INVALID_OBJECT);
    EXPECT_EQ(f_close(&fp), FR_INVALID_OBJECT);
}

} // namespace

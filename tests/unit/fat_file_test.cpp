// File I/O of the FAT module: contents across sector and cluster boundaries,
// seeking (also past the end and with the fast-seek link map), appending,
// truncating, a full volume, and device failures.
#include "fat_test_disk.h"

namespace {

// Writes `data` in chunks of `chunk` bytes, then reads it back in chunks of
// `rchunk`, on each FAT type.
TEST(FatFile, ContentsSurviveAnyChunkingOnEveryFatType) {
    // The sizes sit just below, on and just above 512 and 2048 bytes, plus an empty file and one
    // that spans many clusters. The chunks cover single bytes, parts of a sector, whole sectors
    // and one request larger than any of the files.
    const uint32_t sizes[] = {0, 1, 511, 512, 513, 2047, 2048, 2049, 70001};
    const UINT chunks[] = {1, 100, 512, 1536, 100000};
    for (uint32_t sectors : {5104u, 65536u, 140000u}) {
        FatVolume v(sectors, sectors == 140000u ? FM_FAT32 : FM_ANY);
        for (uint32_t size : sizes) {
            for (UINT chunk : chunks) {
                SCOPED_TRACE(testing::Message() << sectors << " sectors, size " << size << ", chunk " << chunk);
                // The seed changes with the chunk size, so bytes left over from the previous round
                // in the same file would not match.
                std::vector<uint8_t> data = pattern(size, size + chunk);
                FIL fp;
                ASSERT_EQ(f_open(&v.fs, &fp, "/data.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
                for (uint32_t pos = 0; pos < size; pos += chunk) {
                    // The last chunk is cut to what remains: 513 bytes in chunks of 512 are
                    // written as 512 and then 1. For size 0 the loop does not run, and open and
                    // close alone must leave a valid empty file.
                    UINT n = size - pos < chunk ? size - pos : chunk, bw;
                    ASSERT_EQ(f_write(&fp, data.data() + pos, n, &bw), FR_OK);
                    ASSERT_EQ(bw, n);
                }
                ASSERT_EQ(f_close(&fp), FR_OK);
                ASSERT_EQ(f_open(&v.fs, &fp, "/data.bin", FA_READ), FR_OK);
                ASSERT_EQ(f_size(&fp), size);
                // Ten spare bytes let the total exceed the size if a read runs past the end of the
                // file, so the check on the total can notice it.
                std::vector<uint8_t> got(size + 10);
                UINT total = 0, br;
                // Each call asks for a full chunk, even if less is left, and relies on f_read to
                // stop at the end of the file. A size that is an exact multiple of the chunk needs
                // one more read that returns 0: 512 bytes in chunks of 512 give 512, then 0.
                do {
                    ASSERT_EQ(f_read(&fp, got.data() + total, chunk, &br), FR_OK);
                    total += br;
                } while (br == chunk && total < got.size());
                EXPECT_EQ(total, size); // the last read is short: end of file
                got.resize(total);
                EXPECT_EQ(got, data);
                f_close(&fp);
            }
        }
    }
}

TEST(FatFile, SeekReadsAndOverwritesInPlace) {
    FatVolume v(5104);
    std::vector<uint8_t> data = pattern(10000, 7);
    ASSERT_EQ(v.write_file("/s.bin", data.data(), (UINT)data.size()), FR_OK);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/s.bin", FA_READ | FA_WRITE), FR_OK);
    // The order jumps back and forth. FAT links only point forward, so going back to an earlier
    // cluster cannot simply continue from the current one. 1024 and 1023 are the two sides of a
    // cluster boundary.
    const FSIZE_t offsets[] = {9999, 0, 1024, 1023, 5000, 2048, 4000, 1};
    for (FSIZE_t ofs : offsets) {
        ASSERT_EQ(f_lseek(&fp, ofs), FR_OK);
        uint8_t b;
        UINT br;
        ASSERT_EQ(f_read(&fp, &b, 1, &br), FR_OK);
        ASSERT_EQ(br, 1u);
        EXPECT_EQ(b, data[ofs]) << ofs;
    }
    // Clusters are 1 KiB here, so eight bytes from 1020 put four in the first cluster and four in
    // the second.
    ASSERT_EQ(f_lseek(&fp, 1020), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&fp, "ABCDEFGH", 8, &bw), FR_OK); // across a cluster boundary
    // The same change is made to the expected data, so the final comparison also proves that the
    // bytes around the patch were left alone.
    memcpy(data.data() + 1020, "ABCDEFGH", 8);
    ASSERT_EQ(f_close(&fp), FR_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/s.bin", &got), FR_OK);
    EXPECT_EQ(got, data);
}

TEST(FatFile, SeekPastEndGrowsOnlyWritableFiles) {
    FatVolume v(5104);
    ASSERT_EQ(v.write_file("/g.bin", "xy", 2), FR_OK);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/g.bin", FA_READ), FR_OK);
    ASSERT_EQ(f_lseek(&fp, 5000), FR_OK);
    EXPECT_EQ(f_tell(&fp), 2u); // clamped to the size
    f_close(&fp);
    // FA_WRITE without a create flag keeps the existing contents, so the file still starts with
    // "xy".
    ASSERT_EQ(f_open(&v.fs, &fp, "/g.bin", FA_WRITE), FR_OK);
    ASSERT_EQ(f_lseek(&fp, 5000), FR_OK);
    UINT bw;
    ASSERT_EQ(f_write(&fp, "z", 1, &bw), FR_OK);
    ASSERT_EQ(f_close(&fp), FR_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/g.bin", &got), FR_OK);
    // The seek moves to offset 5000 and one byte is written there, which gives 5001. Only the
    // first and last bytes are checked below; the test says nothing about what the gap holds.
    ASSERT_EQ(got.size(), 5001u);
    EXPECT_EQ(got[0], 'x');
    EXPECT_EQ(got[5000], 'z');
}

TEST(FatFile, OpenModesFollowTheirRules) {
    FatVolume v(5104);
    FIL fp;
    // A missing file and a missing parent directory give different codes, and FA_CREATE_ALWAYS
    // does not create the parent.
    EXPECT_EQ(f_open(&v.fs, &fp, "/none.txt", FA_READ), FR_NO_FILE);
    EXPECT_EQ(f_open(&v.fs, &fp, "/nodir/none.txt", FA_WRITE | FA_CREATE_ALWAYS), FR_NO_PATH);
    ASSERT_EQ(v.write_file("/a.txt", "hello", 5), FR_OK);
    EXPECT_EQ(f_open(&v.fs, &fp, "/a.txt", FA_WRITE | FA_CREATE_NEW), FR_EXIST);
    ASSERT_EQ(v.write_file("/a.txt", " world", 6, FA_WRITE | FA_OPEN_APPEND), FR_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/a.txt", &got), FR_OK);
    EXPECT_EQ(std::string(got.begin(), got.end()), "hello world");
    ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
    // On a directory the code depends on the mode: a plain open finds no file of that name, while
    // a create is denied because the name is taken.
    EXPECT_EQ(f_open(&v.fs, &fp, "/d", FA_READ), FR_NO_FILE);
    EXPECT_EQ(f_open(&v.fs, &fp, "/d", FA_WRITE | FA_CREATE_ALWAYS), FR_DENIED);
    EXPECT_EQ(f_open(&v.fs, &fp, "/", FA_READ), FR_INVALID_NAME);
    ASSERT_EQ(f_open(&v.fs, &fp, "/a.txt", FA_READ), FR_OK);
    UINT bw;
    EXPECT_EQ(f_write(&fp, "x", 1, &bw), FR_DENIED);
    f_close(&fp);
    // Replacing frees the old chain.
    DWORD before, after;
    std::vector<uint8_t> big = pattern(20000, 3);
    ASSERT_EQ(v.write_file("/a.txt", big.data(), (UINT)big.size()), FR_OK);
    ASSERT_EQ(f_getfree(&v.fs, &before), FR_OK);
    ASSERT_EQ(v.write_file("/a.txt", "1", 1), FR_OK);
    ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
    // 20000 bytes occupy 20 clusters of 1 KiB and the one-byte replacement takes 1, so 19 become
    // free. The integer division 20000 / 1024 gives the same 19.
    EXPECT_EQ(after - before, 20000u / 1024);
}

TEST(FatFile, TruncateReleasesTheTail) {
    FatVolume v(5104);
    std::vector<uint8_t> data = pattern(10000, 9);
    ASSERT_EQ(v.write_file("/t.bin", data.data(), (UINT)data.size()), FR_OK);
    DWORD before, after;
    ASSERT_EQ(f_getfree(&v.fs, &before), FR_OK);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/t.bin", FA_WRITE), FR_OK);
    // f_truncate cuts at the current position, so the seek decides the new size.
    ASSERT_EQ(f_lseek(&fp, 3000), FR_OK);
    ASSERT_EQ(f_truncate(&fp), FR_OK);
    ASSERT_EQ(f_close(&fp), FR_OK);
    ASSERT_EQ(f_getfree(&v.fs, &after), FR_OK);
    // 10000 bytes fill ten clusters of 1 KiB, the last only in part, and 3000 bytes need three.
    // The cluster that holds the cut stays with the file.
    EXPECT_EQ(after - before, 10u - 3u);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/t.bin", &got), FR_OK);
    data.resize(3000);
    EXPECT_EQ(got, data);
}

TEST(FatFile, FastSeekLinkMapMatchesTheChain) {
    FatVolume v(5104);
    // Interleave two files so that the chain of the first is fragmented.
    std::vector<uint8_t> a = pattern(30 * 1024, 1), b = pattern(1024, 2);
    FIL fa, fb;
    ASSERT_EQ(f_open(&v.fs, &fa, "/a.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    ASSERT_EQ(f_open(&v.fs, &fb, "/b.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT bw;
    // One cluster per write. The second file takes a cluster after i = 0, 3, ... 27, which splits
    // the first into cluster 0 alone, nine runs of three (1-3 up to 25-27) and a last run of two
    // (28-29): 11 runs.
    for (int i = 0; i < 30; i++) {
        ASSERT_EQ(f_write(&fa, a.data() + i * 1024, 1024, &bw), FR_OK);
        if (i % 3 == 0) {
            ASSERT_EQ(f_write(&fb, b.data(), 1024, &bw), FR_OK);
        }
    }
    ASSERT_EQ(f_close(&fa), FR_OK);
    ASSERT_EQ(f_close(&fb), FR_OK);

    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/a.bin", FA_READ), FR_OK);
    // The first item tells f_lseek how many items the table has. Two cannot hold a single run, so
    // the call fails and writes the number needed into that same item.
    DWORD small[2] = {2, 0};
    fp.cltbl = small;
    ASSERT_EQ(f_lseek(&fp, CREATE_LINKMAP), FR_NOT_ENOUGH_CORE);
    DWORD needed = small[0];
    // The map takes one item for its size, two for each run and one that ends the list.
    EXPECT_EQ(needed, 2u + 2u * 11u); // runs: 1 cluster, then ten of up to three
    std::vector<DWORD> tbl(needed + 1);
    // The capacity must be set before the call. The file object keeps only a pointer to the table,
    // so the vector must stay alive and unresized while the file is in use.
    tbl[0] = (DWORD)tbl.size();
    fp.cltbl = tbl.data();
    ASSERT_EQ(f_lseek(&fp, CREATE_LINKMAP), FR_OK);
    // The offsets fall into the first, a middle and the last run, in mixed order. 3071 and 3072
    // are neighbours across a cluster boundary inside one run, and 30719 is the last byte of the
    // file.
    for (FSIZE_t ofs : {29000u, 0u, 3072u, 3071u, 15000u, 30719u}) {
        ASSERT_EQ(f_lseek(&fp, ofs), FR_OK);
        uint8_t c;
        UINT br;
        ASSERT_EQ(f_read(&fp, &c, 1, &br), FR_OK);
        EXPECT_EQ(c, a[ofs]) << ofs;
    }
    uint8_t rest[200];
    UINT br;
    ASSERT_EQ(f_lseek(&fp, 30 * 1024 - 100), FR_OK);
    // 200 bytes are requested with 100 left, so the read must also stop at the end of the file
    // when the link map is in use.
    ASSERT_EQ(f_read(&fp, rest, sizeof rest, &br), FR_OK);
    EXPECT_EQ(br, 100u);
    EXPECT_EQ(memcmp(rest, a.data() + a.size() - 100, 100), 0);
}

TEST(FatFile, FullVolumeGivesShortWriteThatStaysConsistent) {
    FatVolume v(200); // a tiny FAT12 volume
    DWORD nfree;
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    // Five clusters more than the volume has free, so the write has to run out of space.
    std::vector<uint8_t> data = pattern((nfree + 5) * 512u * v.fs.csize, 4);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/fill.bin", FA_WRITE | FA_CREATE_ALWAYS), FR_OK);
    UINT bw;
    // A full volume is not an error code here: the call returns FR_OK and only the byte count
    // tells that data was left out. Callers have to compare the two, as write_file does.
    ASSERT_EQ(f_write(&fp, data.data(), (UINT)data.size(), &bw), FR_OK);
    EXPECT_EQ(bw, nfree * 512u * v.fs.csize);
    ASSERT_EQ(f_close(&fp), FR_OK);
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    EXPECT_EQ(nfree, 0u);
    // Even an empty directory needs a cluster for its entries.
    EXPECT_EQ(f_mkdir(&v.fs, "/d"), FR_DENIED);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/fill.bin", &got), FR_OK);
    data.resize(bw);
    EXPECT_EQ(got, data);
}

TEST(FatFile, DeviceErrorsAreReportedAndSticky) {
    FatVolume v(5104);
    std::vector<uint8_t> data = pattern(5000, 5);
    ASSERT_EQ(v.write_file("/e.bin", data.data(), (UINT)data.size()), FR_OK);
    FIL fp;
    ASSERT_EQ(f_open(&v.fs, &fp, "/e.bin", FA_READ), FR_OK);
    // Reads fail from the first data sector on, while the boot sector, FATs and root below it stay
    // readable. The file is already open, so the error comes from its contents.
    v.disk.fail_reads_from = v.fs.database;
    uint8_t buf[100];
    UINT br;
    EXPECT_EQ(f_read(&fp, buf, sizeof buf, &br), FR_DISK_ERR);
    // The disk works again, so the second failure can only come from the error stored in the file
    // object.
    v.disk.fail_reads_from = 0xFFFFFFFF;
    EXPECT_EQ(f_read(&fp, buf, sizeof buf, &br), FR_DISK_ERR); // the file stays failed
    EXPECT_EQ(f_error(&fp), FR_DISK_ERR);

    // Setting the limit to the number of writes done so far makes the very next write fail.
    v.disk.fail_writes_after = v.disk.writes;
    EXPECT_EQ(v.write_file("/w.bin", data.data(), (UINT)data.size()), FR_DISK_ERR);
}

} // namespace

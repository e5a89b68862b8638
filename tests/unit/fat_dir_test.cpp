// Directories and names in the FAT module: long and short names, relative
// paths and the current directory, rename/unlink rules, stat and utime.
#include "fat_test_disk.h"
#include "shared/fatfs/diskio.h"

#include <algorithm>
#include <string>

namespace {

// The EXPECT prints the path when f_stat fails, so a broken lookup is named before the alias
// comparison in the caller fails as well.
std::string short_name_of(FatVolume &v, const char *path) {
    FILINFO fno;
    EXPECT_EQ(f_stat(&v.fs, path, &fno), FR_OK) << path;
    return fno.altname;
}

// Each file holds its own name as contents, so a lookup that lands on the wrong entry shows up as
// wrong data, not just as a successful open.
TEST(FatNames, LongNamesRoundTripAndMatchWithoutCase) {
    FatVolume v(5104);
    // The set mixes plain 8.3 names, double spaces, several dots, a leading dot, two-, three- and
    // four-byte UTF-8 sequences and a name of 255 characters, the longest that is accepted. The
    // four-byte one needs a surrogate pair in the UTF-16 that long-name entries store.
    const std::string names[] = {
        "code.py", "MixedCase.Txt", "with  spaces and.dots.txt", "caf\xc3\xa9 \xe2\x98\x95.txt",
        "emoji \xf0\x9f\x98\x80", std::string(255, 'n'), "UPPER.TXT", ".hidden",
    };
    for (const std::string &n : names) ASSERT_EQ(v.write_file(("/" + n).c_str(), n.data(), (UINT)n.size()), FR_OK) << n;
    std::vector<std::string> listed = v.list("/");
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // Both lists are sorted because the test makes no claim about the order in which a directory
    // is listed.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/MIXEDCASE.TXT", &got), FR_OK); // names match regardless of case
    EXPECT_EQ(std::string(got.begin(), got.end()), "MixedCase.Txt");
    // The escape here is the upper-case form of the accented letter stored above, so case folding
    // has to work on decoded characters and not on single bytes.
    ASSERT_EQ(v.read_file("/CAF\xc3\x89 \xe2\x98\x95.TXT", &got), FR_OK); // also beyond ASCII
    FILINFO fno;
    ASSERT_EQ(f_stat(&v.fs, "/mixedcase.txt", &fno), FR_OK);
    EXPECT_STREQ(fno.fname, "MixedCase.Txt"); // stat reports the stored spelling
    // One character more than the longest name gives a name error, not FR_NO_FILE: the length is
    // refused before it matters whether such a file exists.
    EXPECT_EQ(f_stat(&v.fs, ("/" + std::string(256, 'n')).c_str(), &fno), FR_INVALID_NAME);
}

TEST(FatNames, InvalidNamesAreRefused) {
    FatVolume v(5104);
    // Besides the reserved punctuation, the list has a control character, bytes that are not valid
    // UTF-8, a name made only of dots and a name that is a single space.
    for (const char *bad : {"/a:b", "/a*", "/q?", "/x<y", "/p|q", "/\"q\"", "/bad\x01", "/bad\xff\xfe", "/...", "/ "}) {
        EXPECT_EQ(v.write_file(bad, "x", 1), FR_INVALID_NAME) << bad;
    }
    // write_file opens with FA_CREATE_ALWAYS, so an empty listing shows that the refusal came
    // before a directory entry was made.
    EXPECT_TRUE(v.list("/").empty());
}

// An alias keeps up to six characters of the base, a tilde and a number, plus three characters of
// the extension. "A long name.text" loses its spaces, is cut to ALONGN and becomes ALONGN~1.TEX.
TEST(FatNames, ShortNamesAreGeneratedWithoutCollisions) {
    FatVolume v(5104);
    struct {
        const char *path, *alias;
    } cases[] = {
        {"/readme.txt", "README.TXT"},           // fits: no long name, lower-case flags
        {"/A long name.text", "ALONGN~1.TEX"},
        {"/A long nameX.text", "ALONGN~2.TEX"},
        {"/a+b.c", "A_B~1.C"},
        {"/.profile", "PROFIL~1"},
    };
    // The order of the cases matters. The second long name gets ~2 only because the first already
    // holds ~1, and readme.txt has to be created first so that it sits in slot 0 of the root,
    // where the flag check at the end looks.
    for (auto &c : cases) {
        ASSERT_EQ(v.write_file(c.path, "x", 1), FR_OK);
        EXPECT_EQ(short_name_of(v, c.path), c.alias) << c.path;
    }
    // Many names with one prefix: every alias is distinct and opens its own file.
    std::vector<std::string> aliases;
    // Forty names with the same first letters are more than a single digit after the tilde can
    // tell apart, so the generator has to go beyond ~1 to ~9.
    for (int i = 0; i < 40; i++) {
        std::string p = "/Collision name " + std::to_string(i) + ".data";
        ASSERT_EQ(v.write_file(p.c_str(), p.data(), (UINT)p.size()), FR_OK);
        aliases.push_back(short_name_of(v, p.c_str()));
        std::vector<uint8_t> got;
        // Opening by alias and comparing the contents with the long path proves that the alias
        // belongs to the same entry as the long name.
        ASSERT_EQ(v.read_file(("/" + aliases.back()).c_str(), &got), FR_OK);
        EXPECT_EQ(std::string(got.begin(), got.end()), p);
    }
    // std::unique drops only neighbouring duplicates, so the sort must come first. It returns the
    // end iterator when nothing was dropped.
    std::sort(aliases.begin(), aliases.end());
    EXPECT_EQ(std::unique(aliases.begin(), aliases.end()), aliases.end());
    // The lower-case flags let a name without a long entry list as written.
    EXPECT_EQ(v.disk.sector(v.fs.dirbase)[12], 0x18);
}

TEST(FatDirs, RelativePathsAndTheCurrentDirectory) {
    FatVolume v(5104);
    ASSERT_EQ(f_mkdir(&v.fs, "/lib"), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/lib/Long Directory Name"), FR_OK);
    // No leading slash: the path starts at the current directory, which is still the root after
    // mounting.
    ASSERT_EQ(f_chdir(&v.fs, "lib/Long Directory Name"), FR_OK);
    char cwd[97];
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib/Long Directory Name");
    // The next three writes resolve from /lib/Long Directory Name. The last one passes through two
    // ".." steps and two "." steps, which change nothing, and so ends in the root. The absolute
    // reads below check where each file landed.
    ASSERT_EQ(v.write_file("here.txt", "1", 1), FR_OK);
    ASSERT_EQ(v.write_file("../up.txt", "2", 1), FR_OK);
    ASSERT_EQ(v.write_file("./.././../root.txt", "3", 1), FR_OK);
    std::vector<uint8_t> got;
    EXPECT_EQ(v.read_file("/lib/Long Directory Name/here.txt", &got), FR_OK);
    EXPECT_EQ(v.read_file("/lib/up.txt", &got), FR_OK);
    EXPECT_EQ(v.read_file("/root.txt", &got), FR_OK);
    // A backslash separates path components just as a slash does.
    EXPECT_EQ(v.read_file("\\lib\\up.txt", &got), FR_OK);
    // A file as the target gives the same code as a name that does not exist.
    EXPECT_EQ(f_chdir(&v.fs, "here.txt"), FR_NO_PATH);
    EXPECT_EQ(f_chdir(&v.fs, "nowhere"), FR_NO_PATH);
    ASSERT_EQ(f_chdir(&v.fs, ".."), FR_OK);
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/lib");
    // "/lib" needs five bytes with its terminator, so a buffer of four is one too small.
    EXPECT_EQ(f_getcwd(&v.fs, cwd, 4), FR_NOT_ENOUGH_CORE);
    ASSERT_EQ(f_chdir(&v.fs, "/"), FR_OK);
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    std::vector<std::string> names = v.list("/lib");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Long Directory Name", "up.txt"})); // no dot entries
}

// Each name has 23 to 25 characters and takes two long-name entries of 13 characters plus one
// short entry. With the two dot entries that is 150 * 3 + 2 = 452 slots of 32 bytes, or 14464
// bytes, which spans 15 clusters of 1 KiB on the smaller volume.
TEST(FatDirs, DirectoriesGrowBeyondOneCluster) {
    for (uint32_t sectors : {5104u, 140000u}) {
        FatVolume v(sectors, sectors > 100000 ? FM_FAT32 : FM_ANY);
        ASSERT_EQ(f_mkdir(&v.fs, "/many"), FR_OK);
        for (int i = 0; i < 150; i++) {
            std::string p = "/many/file with a long name " + std::to_string(i);
            ASSERT_EQ(v.write_file(p.c_str(), "x", 1), FR_OK) << p;
        }
        EXPECT_EQ(v.list("/many").size(), 150u);
        std::vector<uint8_t> got;
        // The file created last lies near the end of the chain, so finding it means following the
        // directory across its clusters.
        EXPECT_EQ(v.read_file("/many/file with a long name 149", &got), FR_OK);
    }
}

TEST(FatDirs, FixedRootDirectoryFillsUp) {
    FatVolume v(5104); // 512 root entries on FAT12
    FRESULT res = FR_OK;
    int made = 0;
    // Upper-case 8.3 names take one slot each, and empty files use no clusters, so only the root's
    // size can stop the loop. The counter also advances after the failing call: 512 files succeed,
    // the next attempt fails and leaves it at 513, hence the "- 1" below.
    for (; made < 600 && res == FR_OK; made++) res = v.write_file(("/F" + std::to_string(made)).c_str(), "", 0);
    EXPECT_EQ(res, FR_DENIED);
    EXPECT_EQ(made - 1, 512);
}

TEST(FatDirs, RenameRules) {
    FatVolume v(5104);
    ASSERT_EQ(v.write_file("/a.txt", "A", 1), FR_OK);
    ASSERT_EQ(v.write_file("/b.txt", "B", 1), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/d/sub"), FR_OK);
    // An existing target is never replaced in these cases, whether it is a file or a directory.
    EXPECT_EQ(f_rename(&v.fs, "/a.txt", "/b.txt"), FR_EXIST);
    EXPECT_EQ(f_rename(&v.fs, "/a.txt", "/d"), FR_EXIST);
    EXPECT_EQ(f_rename(&v.fs, "/missing", "/x"), FR_NO_FILE);
    EXPECT_EQ(f_rename(&v.fs, "/d", "/d/sub/inside"), FR_INVALID_NAME); // not below itself
    ASSERT_EQ(f_rename(&v.fs, "/a.txt", "/A.TXT"), FR_OK);               // only the case changes
    // Still three entries: a.txt was renamed in place and did not gain a second entry that differs
    // only in case.
    EXPECT_EQ(v.list("/").size(), 3u);
    ASSERT_EQ(f_rename(&v.fs, "/A.TXT", "/d/sub/A file with a long name"), FR_OK);
    std::vector<uint8_t> got;
    ASSERT_EQ(v.read_file("/d/sub/a file with a long name", &got), FR_OK);
    EXPECT_EQ(got, std::vector<uint8_t>{'A'});
    // A moved directory's ".." follows it.
    ASSERT_EQ(f_rename(&v.fs, "/d/sub", "/moved"), FR_OK);
    // Going into the moved directory and back up must lead to the root. A stale ".." would lead to
    // /d instead.
    ASSERT_EQ(f_chdir(&v.fs, "/moved"), FR_OK);
    ASSERT_EQ(f_chdir(&v.fs, ".."), FR_OK);
    char cwd[97];
    ASSERT_EQ(f_getcwd(&v.fs, cwd, sizeof cwd), FR_OK);
    EXPECT_STREQ(cwd, "/");
    ASSERT_EQ(v.read_file("/moved/A file with a long name", &got), FR_OK);
    EXPECT_TRUE(v.list("/d").empty());
}

TEST(FatDirs, UnlinkRules) {
    FatVolume v(5104);
    ASSERT_EQ(f_mkdir(&v.fs, "/d"), FR_OK);
    ASSERT_EQ(v.write_file("/d/f with long name", "x", 1), FR_OK);
    EXPECT_EQ(f_unlink(&v.fs, "/d"), FR_DENIED); // not empty
    // The root and the dot names are refused as names, before the question of whether a directory
    // is empty comes up.
    EXPECT_EQ(f_unlink(&v.fs, "/"), FR_INVALID_NAME);
    EXPECT_EQ(f_unlink(&v.fs, "/d/.."), FR_INVALID_NAME);
    EXPECT_EQ(f_unlink(&v.fs, "/nothing"), FR_NO_FILE);
    ASSERT_EQ(f_chdir(&v.fs, "/d"), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, "f with long name"), FR_OK);
    // The directory is empty by now, so being the current directory is the only reason left for
    // the refusal. Changing to the root lifts it.
    EXPECT_EQ(f_unlink(&v.fs, "/d"), FR_DENIED); // the current directory
    ASSERT_EQ(f_chdir(&v.fs, "/"), FR_OK);
    ASSERT_EQ(f_unlink(&v.fs, "/d"), FR_OK);
    EXPECT_TRUE(v.list("/").empty());
    DWORD nfree;
    ASSERT_EQ(f_getfree(&v.fs, &nfree), FR_OK);
    // Cluster numbers start at 2, so n_fatent - 2 is the number of data clusters. All of them
    // being free shows that both the file's and the directory's clusters were given back.
    EXPECT_EQ(nfree, v.fs.n_fatent - 2);
    // Removing a long name removes all of its entries: the slots are reused.
    ASSERT_EQ(v.write_file("/another long name here", "x", 1), FR_OK);
    EXPECT_EQ(v.disk.sector(v.fs.dirbase)[0] & 0x40, 0x40);
}

TEST(FatDirs, StatAndUtime) {
    FatVolume v(5104);
    ASSERT_EQ(v.write_file("/t.txt", "12345", 5), FR_OK);
    ASSERT_EQ(f_mkdir(&v.fs, "/dir"), FR_OK);
    FILINFO fno;
    ASSERT_EQ(f_stat(&v.fs, "/t.txt", &fno), FR_OK);
    EXPECT_EQ(fno.fsize, 5u);
    EXPECT_EQ(fno.fattrib & AM_DIR, 0);
    // The date goes in the upper 16 bits and the time in the lower, the layout get_fattime
    // returns. The comparison needs a clock that gives the same value now as when the file was
    // written.
    EXPECT_EQ(((DWORD)fno.fdate << 16) | fno.ftime, get_fattime());
    ASSERT_EQ(f_stat(&v.fs, "/dir", &fno), FR_OK);
    EXPECT_EQ(fno.fattrib & AM_DIR, AM_DIR);
    // The root has no directory entry of its own that could be reported.
    EXPECT_EQ(f_stat(&v.fs, "/", &fno), FR_INVALID_NAME);
    EXPECT_EQ(f_stat(&v.fs, "/t.txt/x", &fno), FR_NO_PATH);
    FILINFO when{};
    // Packed FAT fields: years since 1980 from bit 9, month from bit 5, day below, so 21 << 9 | 2
    // << 5 | 3 = 10819. The time has hours from bit 11, minutes from bit 5 and seconds in steps of
    // two, which is why 6 is halved. An odd second would not survive the round trip.
    when.fdate = (WORD)((2001 - 1980) << 9 | 2 << 5 | 3);
    when.ftime = (WORD)(4 << 11 | 5 << 5 | 6 / 2);
    ASSERT_EQ(f_utime(&v.fs, "/t.txt", &when), FR_OK);
    ASSERT_EQ(f_stat(&v.fs, "/t.txt", &fno), FR_OK);
    EXPECT_EQ(fno.fdate, when.fdate);
    EXPECT_EQ(fno.ftime, when.ftime);
}

} // namespace

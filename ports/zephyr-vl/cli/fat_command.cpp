// `velmora fat COMMAND IMAGE ...`: the firmware's FAT code run over a drive
// image file on the host, to prepare and inspect images and to test the FAT
// code against other tools. IMAGE may end in @@OFFSET (bytes) to select a
// partition inside a disk image.
//
// Commands and their output:
//   mkfs IMAGE SECTORS          format SECTORS sectors (at most 64 GiB) as the board formats its drive
//                               (any FAT type, chosen by size); creates/extends the file
//   ls IMAGE [PATH]             one line per entry: the size right-aligned in 10 columns
//                               (or "<DIR>"), a space, the name ("/" appended to directories)
//   put IMAGE HOSTFILE PATH     copy a host file in (created or replaced); HOSTFILE - is stdin
//   append IMAGE HOSTFILE PATH  append a host file to PATH (created when missing)
//   get IMAGE PATH HOSTFILE     copy a file out; HOSTFILE - is stdout
//   rm IMAGE PATH               remove a file or an empty directory
//   mkdir IMAGE PATH            make a directory
//   mv IMAGE OLD NEW            rename or move (fails when NEW exists)
//   label IMAGE [NEW]           print the label, or set it ("" removes it)
//   df IMAGE                    "type:", "cluster bytes:", "clusters:" and "free clusters:" lines
// Errors print "velmora fat: WHAT: MEANING (result N)" on stderr and exit with 1;
// usage errors exit with 2.
#define _FILE_OFFSET_BITS 64

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "extmod/vfs_fat_blockdev.h"
#include "shared/fatfs/ff.h"

#include "ports/zephyr-vl/cli/commands.h"

namespace {

struct ImageFile {
    int fd;
    uint64_t offset;   // bytes before the volume
    uint32_t sectors;  // sectors the device offers
    bool writable;
};

int image_read(void *ctx, uint8_t *buf, uint32_t block, uint32_t count) {
    ImageFile *img = static_cast<ImageFile *>(ctx);
    if ((uint64_t)block + count > img->sectors) return -EIO;
    size_t want = (size_t)count * 512;
    ssize_t got = pread(img->fd, buf, want, (off_t)(img->offset + (uint64_t)block * 512));
    return got == (ssize_t)want ? 0 : -EIO;
}

int image_write(void *ctx, const uint8_t *buf, uint32_t block, uint32_t count) {
    ImageFile *img = static_cast<ImageFile *>(ctx);
    if (!img->writable) return -EROFS;
    if ((uint64_t)block + count > img->sectors) return -EIO;
    size_t want = (size_t)count * 512;
    ssize_t put = pwrite(img->fd, buf, want, (off_t)(img->offset + (uint64_t)block * 512));
    return put == (ssize_t)want ? 0 : -EIO;
}

bool image_ioctl(void *ctx, uint32_t cmd, uint32_t, uint32_t *out) {
    ImageFile *img = static_cast<ImageFile *>(ctx);
    switch (cmd) {
    case FAT_BLOCKDEV_INIT:
    case FAT_BLOCKDEV_DEINIT:
    case FAT_BLOCKDEV_SYNC:
        *out = 0;
        return true;
    case FAT_BLOCKDEV_BLOCK_COUNT:
        *out = img->sectors;
        return true;
    case FAT_BLOCKDEV_BLOCK_SIZE:
        *out = 512;
        return true;
    default:
        return false;
    }
}

bool image_protected(void *ctx) { return !static_cast<ImageFile *>(ctx)->writable; }

struct Session {
    ImageFile img;
    fat_blockdev_t dev;
    FATFS fs;
};

Session session; // large records stay off the stack
alignas(4) uint8_t io_buf[32 * 512];

int usage() {
    fprintf(stderr,
            "usage: velmora fat mkfs IMAGE SECTORS | ls IMAGE [PATH] | put IMAGE HOSTFILE PATH |\n"
            "       append IMAGE HOSTFILE PATH | get IMAGE PATH HOSTFILE | rm IMAGE PATH |\n"
            "       mkdir IMAGE PATH | mv IMAGE OLD NEW | label IMAGE [NEW] | df IMAGE\n"
            "       (IMAGE may end in @@OFFSET, in bytes)\n");
    return 2;
}

int fail(const char *what, FRESULT res) {
    fprintf(stderr, "velmora fat: %s: %s (result %d)\n", what, f_result_text(res), (int)res);
    return 1;
}

int fail_errno(const char *what) {
    fprintf(stderr, "velmora fat: %s: %s\n", what, strerror(errno));
    return 1;
}

// Splits IMAGE@@OFFSET and opens the file. `create_sectors` > 0 creates or
// extends the file to hold that many sectors after the offset.
int open_image(const char *spec, bool writable, uint32_t create_sectors) {
    static char path[4096];
    snprintf(path, sizeof path, "%s", spec);
    uint64_t offset = 0;
    char *at = strstr(path, "@@");
    if (at) {
        char *end;
        offset = strtoull(at + 2, &end, 10);
        if (end == at + 2 || *end) {
            fprintf(stderr, "velmora fat: bad offset in %s\n", spec);
            return 2;
        }
        *at = 0;
    }
    int fd = open(path, writable ? (O_RDWR | (create_sectors ? O_CREAT : 0)) : O_RDONLY, 0644);
    if (fd < 0) return fail_errno(path);
    struct stat st;
    if (fstat(fd, &st) != 0) return fail_errno(path);
    uint64_t sectors;
    if (create_sectors) {
        uint64_t need = offset + (uint64_t)create_sectors * 512;
        if ((uint64_t)st.st_size < need && ftruncate(fd, (off_t)need) != 0) return fail_errno(path);
        sectors = create_sectors;
    } else {
        sectors = (uint64_t)st.st_size > offset ? ((uint64_t)st.st_size - offset) / 512 : 0;
    }
    if (sectors > 0xFFFFFFFFu) sectors = 0xFFFFFFFFu;
    Session &s = session;
    s.img = ImageFile{fd, offset, (uint32_t)sectors, writable};
    s.dev = fat_blockdev_t{&s.img, image_read, image_write, image_ioctl, image_protected};
    memset(&s.fs, 0, sizeof s.fs);
    s.fs.drv = &s.dev;
    return 0;
}

int mount_image(const char *spec, bool writable) {
    int r = open_image(spec, writable, 0);
    if (r) return r;
    FRESULT res = f_mount(&session.fs);
    return res == FR_OK ? 0 : fail(spec, res);
}

int finish(int rc) {
    if (rc == 0 && session.img.writable) {
        FRESULT res = f_umount(&session.fs);
        if (res != FR_OK) rc = fail("sync", res);
    }
    if (session.img.fd >= 0) close(session.img.fd);
    return rc;
}

void print_entry(const FILINFO &fno) {
    if (fno.fattrib & AM_DIR) printf("%10s %s/\n", "<DIR>", fno.fname);
    else printf("%10lu %s\n", (unsigned long)fno.fsize, fno.fname);
}

int cmd_ls(const char *path) {
    static FILINFO fno;
    static DIR dir;
    bool root = path[0] == 0 || strspn(path, "/") == strlen(path);
    if (!root) {
        FRESULT res = f_stat(&session.fs, path, &fno);
        if (res != FR_OK) return fail(path, res);
        if (!(fno.fattrib & AM_DIR)) {
            print_entry(fno);
            return 0;
        }
    }
    FRESULT res = f_opendir(&session.fs, &dir, path);
    if (res != FR_OK) return fail(path, res);
    for (;;) {
        res = f_readdir(&dir, &fno);
        if (res != FR_OK) return fail(path, res);
        if (fno.fname[0] == 0) break;
        print_entry(fno);
    }
    f_closedir(&dir);
    return 0;
}

int cmd_put(const char *host, const char *path, bool append) {
    static FIL fp;
    FILE *in = strcmp(host, "-") == 0 ? stdin : fopen(host, "rb");
    if (!in) return fail_errno(host);
    BYTE mode = FA_WRITE | (append ? FA_OPEN_APPEND : FA_CREATE_ALWAYS);
    FRESULT res = f_open(&session.fs, &fp, path, mode);
    if (res != FR_OK) {
        if (in != stdin) fclose(in);
        return fail(path, res);
    }
    int rc = 0;
    for (;;) {
        size_t n = fread(io_buf, 1, sizeof io_buf, in);
        if (n == 0) break;
        UINT bw;
        res = f_write(&fp, io_buf, (UINT)n, &bw);
        if (res != FR_OK) {
            rc = fail(path, res);
            break;
        }
        if (bw < n) {
            fprintf(stderr, "velmora fat: %s: disk full\n", path);
            rc = 1;
            break;
        }
    }
    if (ferror(in)) rc = fail_errno(host);
    if (in != stdin) fclose(in);
    res = f_close(&fp);
    if (res != FR_OK && rc == 0) rc = fail(path, res);
    return rc;
}

int cmd_get(const char *path, const char *host) {
    static FIL fp;
    FRESULT res = f_open(&session.fs, &fp, path, FA_READ);
    if (res != FR_OK) return fail(path, res);
    FILE *out = strcmp(host, "-") == 0 ? stdout : fopen(host, "wb");
    if (!out) return fail_errno(host);
    int rc = 0;
    for (;;) {
        UINT br;
        res = f_read(&fp, io_buf, sizeof io_buf, &br);
        if (res != FR_OK) {
            rc = fail(path, res);
            break;
        }
        if (br == 0) break;
        if (fwrite(io_buf, 1, br, out) != br) {
            rc = fail_errno(host);
            break;
        }
    }
    if (out == stdout) fflush(out);
    else if (fclose(out) != 0 && rc == 0) rc = fail_errno(host);
    f_close(&fp);
    return rc;
}

int cmd_label(const char *new_label) {
    if (new_label) {
        FRESULT res = f_setlabel(&session.fs, new_label);
        return res == FR_OK ? 0 : fail("label", res);
    }
    char label[12];
    FRESULT res = f_getlabel(&session.fs, label, nullptr);
    if (res != FR_OK) return fail("label", res);
    printf("%s\n", label);
    return 0;
}

int cmd_df() {
    DWORD nfree;
    FRESULT res = f_getfree(&session.fs, &nfree);
    if (res != FR_OK) return fail("df", res);
    const FATFS &fs = session.fs;
    static const char *const names[] = {"?", "FAT12", "FAT16", "FAT32"};
    printf("type: %s\ncluster bytes: %u\nclusters: %lu\nfree clusters: %lu\n", names[fs.fs_type],
           (unsigned)fs.csize * 512u, (unsigned long)(fs.n_fatent - 2), (unsigned long)nfree);
    return 0;
}

} // namespace

int velmora_fat_command(int argc, char **argv) {
    if (argc < 3) return usage();
    const char *cmd = argv[1], *image = argv[2];
    int n = argc - 3; // arguments after IMAGE
    char **a = argv + 3;
    session.img.fd = -1;
    int rc;
    if (strcmp(cmd, "mkfs") == 0) {
        if (n != 1) return usage();
        // Up to 64 GiB, more than any card or drive of the board: a negative
        // or absurd count is refused before a file of that size is made.
        constexpr unsigned long MAX_SECTORS = 64ul * 1024 * 1024 * 2;
        char *end;
        errno = 0;
        unsigned long sectors = strtoul(a[0], &end, 10);
        if (a[0][0] < '0' || a[0][0] > '9' || *end || errno != 0 || sectors == 0 || sectors > MAX_SECTORS) {
            fprintf(stderr, "velmora fat: bad sector count %s (1 to %lu)\n", a[0], MAX_SECTORS);
            return 2;
        }
        rc = open_image(image, true, (uint32_t)sectors);
        if (rc) return rc;
        FRESULT res = f_mkfs(&session.fs, FM_ANY, 0, io_buf, sizeof io_buf);
        rc = res == FR_OK ? 0 : fail(image, res);
        session.img.writable = false; // nothing mounted to sync
        return finish(rc);
    }
    struct Spec {
        const char *name;
        int min_args, max_args;
        bool writes;
    };
    static const Spec specs[] = {
        {"ls", 0, 1, false},    {"put", 2, 2, true},   {"append", 2, 2, true}, {"get", 2, 2, false},
        {"rm", 1, 1, true},     {"mkdir", 1, 1, true}, {"mv", 2, 2, true},     {"label", 0, 1, false},
        {"df", 0, 0, false},
    };
    const Spec *spec = nullptr;
    for (const Spec &s : specs) {
        if (strcmp(cmd, s.name) == 0) spec = &s;
    }
    if (!spec || n < spec->min_args || n > spec->max_args) return usage();
    bool writes = spec->writes || (strcmp(cmd, "label") == 0 && n == 1);
    rc = mount_image(image, writes);
    if (rc) {
        if (session.img.fd >= 0) close(session.img.fd);
        return rc;
    }
    FRESULT res;
    if (strcmp(cmd, "ls") == 0) rc = cmd_ls(n ? a[0] : "");
    else if (strcmp(cmd, "put") == 0) rc = cmd_put(a[0], a[1], false);
    else if (strcmp(cmd, "append") == 0) rc = cmd_put(a[0], a[1], true);
    else if (strcmp(cmd, "get") == 0) rc = cmd_get(a[0], a[1]);
    else if (strcmp(cmd, "rm") == 0) rc = (res = f_unlink(&session.fs, a[0])) == FR_OK ? 0 : fail(a[0], res);
    else if (strcmp(cmd, "mkdir") == 0) rc = (res = f_mkdir(&session.fs, a[0])) == FR_OK ? 0 : fail(a[0], res);
    else if (strcmp(cmd, "mv") == 0) rc = (res = f_rename(&session.fs, a[0], a[1])) == FR_OK ? 0 : fail(a[0], res);
    else if (strcmp(cmd, "label") == 0) rc = cmd_label(n ? a[0] : nullptr);
    else rc = cmd_df();
    return finish(rc);
}

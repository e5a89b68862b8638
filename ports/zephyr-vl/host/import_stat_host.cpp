// The import system's one question to the filesystem (a port obligation): is
// this path a directory, a file or nothing? Answered by POSIX stat on the host
// until the virtual filesystem takes over.
#include <sys/stat.h>

#include "py/import.h"

ol_import_stat_t ol_vfs_import_stat(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return OL_IMPORT_STAT_NO_EXIST;
    }
    if (S_ISDIR(st.st_mode)) {
        return OL_IMPORT_STAT_DIR;
    }
    return S_ISREG(st.st_mode) ? OL_IMPORT_STAT_FILE : OL_IMPORT_STAT_NO_EXIST;
}

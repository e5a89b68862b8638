// The host runner's answer to the import system's question (is this path a
// directory, a file or nothing?) while no filesystem is mounted: the files of
// the host, through POSIX stat. With a drive mounted the mount table answers.
#include <sys/stat.h>

#include "py/import.h"

ol_import_stat_t ol_host_import_stat(const char *path);

ol_import_stat_t ol_host_import_stat(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return OL_IMPORT_STAT_NO_EXIST;
    }
    if (S_ISDIR(st.st_mode)) {
        return OL_IMPORT_STAT_DIR;
    }
    return S_ISREG(st.st_mode) ? OL_IMPORT_STAT_FILE : OL_IMPORT_STAT_NO_EXIST;
}

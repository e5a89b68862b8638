// Meanings of the FAT module's result codes, for messages such as those of the
// host tool.
#include "ff.h"

static constexpr const char *result_texts[] = {
    "succeeded",
    "disk error",
    "internal error (damaged filesystem structures)",
    "drive not ready",
    "no such file",
    "no such path",
    "invalid name",
    "access denied (directory full, not empty, read-only or disk full)",
    "file exists",
    "invalid object",
    "write protected",
    "invalid drive",
    "volume not enabled",
    "no FAT filesystem",
    "format aborted (volume does not fit the requested FAT type)",
    "timeout",
    "locked",
    "not enough memory",
    "too many open files",
    "invalid parameter",
};

const char *f_result_text(FRESULT res) {
    UINT i = (UINT)res;
    return i < sizeof result_texts / sizeof result_texts[0] ? result_texts[i] : "unknown result";
}

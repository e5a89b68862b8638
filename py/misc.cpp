// Core helpers: assertion failures and message texts.
#include "py/misc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void ol_assert_fail(const char *expr, const char *file, int line) {
    std::fprintf(stderr, "assertion failed: %s at %s:%d\n", expr, file, line);
    std::abort();
}

// Message texts are stored as plain text in this build.
size_t ol_rom_error_text_len(ol_rom_error_text_t msg) {
    return std::strlen(reinterpret_cast<const char *>(msg));
}

void ol_rom_error_text_expand(ol_rom_error_text_t msg, char *out) {
    std::strcpy(out, reinterpret_cast<const char *>(msg));
}

// Core helpers: assertion failures.
#include "py/misc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Reports a failed OL_ASSERT on stderr and aborts, so control never returns to the caller.
void ol_assert_fail(const char *expr, const char *file, int line) {
    std::fprintf(stderr, "assertion failed: %s at %s:%d\n", expr, file, line);
    std::abort();
}


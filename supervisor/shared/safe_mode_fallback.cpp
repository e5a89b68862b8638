// The safe-mode request of a build without the supervisor's lifecycle: it
// cannot restart the board, so it names the reason and stops the process.
#include <cstdio>
#include <cstdlib>

#include "supervisor/shared/safe_mode.h"

__attribute__((weak)) void reset_into_safe_mode(safe_mode_t reason) {
    // FIXME: the messages of the other reasons come with the supervisor.
    const char *why = reason == SAFE_MODE_GC_ALLOC_OUTSIDE_VM ? "Heap allocation when VM not running."
                      : reason == SAFE_MODE_NO_HEAP          ? "Unable to allocate to the heap."
                                                             : "Unknown reason.";
    std::fprintf(stderr, "FATAL: safe mode %d: %s\n", static_cast<int>(reason), why);
    std::abort();
}

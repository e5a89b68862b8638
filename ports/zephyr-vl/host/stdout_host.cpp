// Console output of the host runner: program output goes to the process's
// stdout with LF line ends, since this is a host tool and not the board's console.
#include <cstdio>

void ol_hal_stdout_tx_strn_cooked(const char *str, size_t len) { std::fwrite(str, 1, len, stdout); }

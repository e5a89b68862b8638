// The two constant print sinks: the console, and sys.stdout. Both reach the
// port's console output until sys.stdout is a stream object of its own.
#include "py/print.h"

#include "py/port_obligations.h"

static void plat_print_strn(void *, const char *str, size_t len) { ol_hal_stdout_tx_strn_cooked(str, len); }

const ol_print_t ol_plat_print = {nullptr, plat_print_strn};
const ol_print_t ol_sys_stdout_print = {nullptr, plat_print_strn};

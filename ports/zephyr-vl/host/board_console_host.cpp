// The host's board at the waiting state: once the console's input has ended
// (a pipe or file drained, a terminal closed) and the code has run, the board
// powers off with status 0, so piped input gives a one-shot run.
#include <signal.h>
#include <unistd.h>

#include "ports/zephyr-vl/host/console_host.h"
#include "supervisor/port.h"

void port_waiting_for_key() {
    if (!console_host_check_end()) {
        return;
    }
    kill(getpid(), SIGTERM);  // the board runner powers off
    for (;;) {
        pause();
    }
}

// Console input of the host runner until the console streams provide it (their
// definition replaces this weak one): bytes from the process's stdin. The end
// of stdin cannot happen on the board's serial line; here it raises EOFError
// so that a program waiting for input ends instead of spinning.
#include <unistd.h>

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/runtime.h"

__attribute__((weak)) int ol_hal_stdin_rx_chr() {
    unsigned char c;
    for (;;) {
        ssize_t n = read(0, &c, 1);
        if (n == 1) {
            return c;
        }
        if (n == 0) {
            nlr_raise(ol_obj_new_exception(&ol_type_EOFError));
        }
    }
}

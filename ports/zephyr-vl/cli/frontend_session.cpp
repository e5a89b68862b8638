// The session and exception report of the lexer and parser dumps.
#include "ports/zephyr-vl/cli/frontend_session.h"

#include <cstdio>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/qstr.h"
#include "supervisor/port_heap.h"
#include "supervisor/shared/vm_lifecycle.h"

// Brackets one compiler dump with an interpreter session held in a single static object, and
// prints an exception to stderr. Each successful start is paired with one end call, and a report
// belongs between the two, while the session's heap still holds the exception.
static void stderr_strn(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stderr); }

static supervisor_vm_t session;

bool velmora_frontend_session_start(void *stack_top, size_t heap_size) {
    port_heap_init();
    supervisor_vm_config_t config;
    config.heap_start_size = heap_size;
    config.stack_top = stack_top;
    config.init_interpreter = false;
    if (!supervisor_vm_start(&session, &config)) {
        std::fprintf(stderr, "velmora: the port heap cannot hold a %zu-byte heap\n", heap_size);
        return false;
    }
    return true;
}

void velmora_frontend_session_end() { supervisor_vm_stop(&session); }

void velmora_frontend_report(ol_obj_t exc) {
    const ol_print_t err = {nullptr, stderr_strn};
    size_t n;
    size_t *values;
    ol_obj_exception_get_traceback(exc, &n, &values);
    // The traceback is a flat array in steps of three, of which the file name and line are
    // printed: n = 6 visits i = 0 and 3, n = 0 prints no entry.
    for (size_t i = 0; i + 2 < n + 1 && i < n; i += 3) {
        ol_printf(&err, "  File \"%q\", line %u\n", static_cast<qstr>(values[i]), static_cast<unsigned>(values[i + 1]));
    }
    ol_obj_print_helper(&err, exc, PRINT_EXC);
    ol_printf(&err, "\n");
}

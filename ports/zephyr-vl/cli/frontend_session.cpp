// The session and exception report of the lexer and parser dumps.
#include "ports/zephyr-vl/cli/frontend_session.h"

#include <cstdio>

#include "py/gc.h"
#include "py/objexcept.h"
#include "py/print.h"
#include "py/qstr.h"

static void stderr_strn(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stderr); }

static char session_heap[64 * 1024];

void velmora_frontend_session_start() {
    gc_init(session_heap, session_heap + sizeof(session_heap));
    qstr_init();
}

void velmora_frontend_session_end() { gc_deinit(); }

void velmora_frontend_report(ol_obj_t exc) {
    const ol_print_t err = {nullptr, stderr_strn};
    size_t n;
    size_t *values;
    ol_obj_exception_get_traceback(exc, &n, &values);
    for (size_t i = 0; i + 2 < n + 1 && i < n; i += 3) {
        ol_printf(&err, "  File \"%q\", line %u\n", static_cast<qstr>(values[i]), static_cast<unsigned>(values[i + 1]));
    }
    ol_obj_print_helper(&err, exc, PRINT_EXC);
    ol_printf(&err, "\n");
}

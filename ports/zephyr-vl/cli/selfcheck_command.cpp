// `velmora selfcheck`: prints a few values through the firmware's own object
// encoding and printers, so a fresh build can be seen to work end to end.
#include <cstdio>

#include "ports/zephyr-vl/cli/commands.h"
#include "py/obj.h"
#include "py/print.h"

static void stdout_strn(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stdout); }

int velmora_selfcheck_command(int, char **) {
    qstr_init();
    const ol_print_t out = {nullptr, stdout_strn};
    ol_obj_t values[] = {ol_obj_new_small_int(1073741823), ol_obj_new_small_int(-42),
                         ol_const_none, ol_const_true, ol_const_false,
                         ol_obj_new_qstr(OL_QSTR_index), ol_obj_new_float(1.0f)};
    for (ol_obj_t v : values) {
        ol_printf(&out, "%08x %-8s ", ol_obj_word(v), ol_obj_get_type_str(v));
        ol_obj_print_helper(&out, v, PRINT_REPR);
        ol_printf(&out, "\n");
    }
    ol_printf(&out, "[%5.2s] [%-5d] [%05d] [%P] [%q] [%b]\n", "abc", -3, -3, (void *)255,
              (qstr)OL_QSTR_index, 0);
    ol_printf(&out, "selfcheck passed\n");
    return 0;
}

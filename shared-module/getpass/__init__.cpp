// Characters come one at a time from the console input, are never echoed,
// and only the line end writes anything back.
#include "shared-module/getpass/__init__.h"

#include "py/nlr.h"
#include "py/olhal.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/vstr.h"

namespace {

constexpr int CHAR_CTRL_C = 3;
constexpr int CHAR_CTRL_D = 4;
constexpr int CHAR_BACKSPACE = 8;
constexpr int CHAR_CR = 13;
constexpr int CHAR_DELETE = 127;

}  // namespace

ol_obj_t shared_module_getpass_getpass(const ol_print_t *prompt_sink, ol_obj_t prompt) {
    ol_obj_print_helper(prompt_sink, prompt, PRINT_STR);
    vstr_t vstr;
    vstr_init(&vstr, 16);
    for (;;) {
        int c = ol_hal_stdin_rx_chr();
        if (c == CHAR_CTRL_C) {
            nlr_raise(ol_obj_new_exception(&ol_type_KeyboardInterrupt));
        }
        if (c == CHAR_CTRL_D) {
            if (vstr.len == 0) {
                nlr_raise(ol_obj_new_exception(&ol_type_EOFError));
            }
            continue;
        }
        if (c == CHAR_BACKSPACE || c == CHAR_DELETE) {
            if (vstr.len > 0) {
                vstr.len--;
            }
            continue;
        }
        if (c == CHAR_CR) {
            ol_print_str(&ol_plat_print, "\r\n");
            return ol_obj_new_str_from_vstr(&vstr);
        }
        if (c >= 32) {
            // Bytes above 127 arrive as the characters U+0080 to U+00FF.
            vstr_add_char(&vstr, static_cast<uint32_t>(c));
        }
    }
}

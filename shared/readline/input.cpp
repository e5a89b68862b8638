// The built-in input(): the prompt is printed, then the line editor reads one
// line. CTRL-D on an empty line is the end of input (EOFError).
#include "py/builtin.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "shared/readline/readline.h"

static ol_obj_t builtin_input(size_t n_args, const ol_obj_t *args) {
    if (n_args == 1) {
        ol_obj_print_helper(&ol_sys_stdout_print, args[0], PRINT_STR);
    }
    vstr_t line;
    vstr_init(&line, 16);
    int ret = readline(&line, "");
    if (ret == CHAR_CTRL_C) {
        nlr_raise(ol_obj_new_exception(&ol_type_KeyboardInterrupt));
    }
    if (ret == CHAR_CTRL_D && line.len == 0) {
        nlr_raise(ol_obj_new_exception(&ol_type_EOFError));
    }
    return ol_obj_new_str_from_vstr(&line);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(ol_builtin_input_obj, 0, 1, builtin_input);

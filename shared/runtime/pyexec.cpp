// The executor: lex, parse, compile and run one file under a handler, then map
// how it ended to a result code: SystemExit gives its status, the reload
// request its own code, any other exception is printed with its traceback.
#include "shared/runtime/pyexec.h"

#include <cstring>

#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/traceback.h"

// The status of a SystemExit: None is 0, an int its value, anything else is
// printed and gives 1.
static int system_exit_status(ol_obj_t exc) {
    ol_obj_t value = ol_obj_exception_get_value(exc);
    if (value == ol_const_none) {
        return 0;
    }
    if (ol_obj_is_int(value)) {
        return ol_obj_get_int_truncated(value);
    }
    ol_obj_print_helper(&ol_plat_print, value, PRINT_STR);
    ol_print_str(&ol_plat_print, "\n");
    return 1;
}

static int parse_compile_execute(const char *path, unsigned exec_flags) {
    int ret;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr source_name = qstr_from_str(path);
        ol_lexer_t *lex = ol_lexer_new_from_file(source_name);
        ol_store_global(OL_QSTR___file__, ol_obj_new_qstr(source_name));
        ol_parse_tree_t tree = ol_parse(lex, OL_PARSE_FILE_INPUT);
        ol_obj_t module_fun = ol_compile(&tree, source_name, false);
        // The parse tree's memory is free again before the program starts.
        gc_collect();
        (void)exec_flags;
        ol_call_function_0(module_fun);
        // A CTRL-C that arrived at the very end is still reported.
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        nlr_pop();
        ret = EXEC_RESULT_OK;
    } else {
        ol_obj_t exc = nlr.ret_val;
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        if (ol_obj_exception_match(exc, &ol_type_SystemExit)) {
            ret = EXEC_RESULT_EXIT | (system_exit_status(exc) & 0xff);
        } else if (exc == ol_reload_exception()) {
            ret = EXEC_RESULT_RELOAD;
        } else {
            ol_obj_print_exception(&ol_plat_print, exc);
            ret = ol_obj_exception_match(exc, &ol_type_KeyboardInterrupt) ? EXEC_RESULT_KEYBOARD_INTERRUPT
                                                                          : EXEC_RESULT_EXCEPTION;
        }
    }
    return ret;
}

int pyexec_file(const char *path) {
    return parse_compile_execute(path, EXEC_FROM_FILE);
}

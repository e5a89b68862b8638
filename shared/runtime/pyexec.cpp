// The executor: lex, parse, compile and run one piece of source under a
// handler, then map how it ended to a result code: SystemExit gives its status,
// the reload request its own code, any other exception is printed with its
// traceback. With EXEC_MARK_END the output and the error output each end with
// 0x04, as the raw prompt's protocol wants.
#include "shared/runtime/pyexec.h"

#include <cstring>

#include "py/compile.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/olhal.h"
#include "py/print.h"
#include "py/reader.h"
#include "py/runtime.h"
#include "py/traceback.h"
#include "py/version.h"

void background_callback_run_all();

pyexec_mode_kind_t pyexec_mode_kind = PYEXEC_MODE_FRIENDLY_REPL;

const char pyexec_banner[] =
    "Halvane Velmora " VELMORA_VERSION_STRING " on " VELMORA_BUILD_DATE "; Raspberry Pi Pico 2 with rp2350a";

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

static void mark_end(unsigned exec_flags) {
    if (exec_flags & EXEC_MARK_END) {
        ol_hal_stdout_tx_strn("\x04", 1);
    }
}

static void record_exception(pyexec_result_t *result, ol_obj_t exc) {
    result->exception = exc;
    result->exception_line = -1;
    result->exception_filename[0] = '\0';
    if (!ol_obj_is_exception_instance(exc)) {
        return;
    }
    size_t n;
    size_t *values;
    ol_obj_exception_get_traceback(exc, &n, &values);
    if (n < 3) {
        return;
    }
    // Entries are stored innermost first.
    result->exception_line = static_cast<int>(values[1]);
    size_t len;
    const char *name = reinterpret_cast<const char *>(qstr_data(static_cast<qstr>(values[0]), &len));
    size_t max = sizeof(result->exception_filename) - 1;
    len = len < max ? len : max;
    std::memcpy(result->exception_filename, name, len);
    result->exception_filename[len] = '\0';
}

int parse_compile_execute(const void *source, ol_parse_input_kind_t input_kind, unsigned exec_flags,
                          pyexec_result_t *result) {
    int ret;
    ol_obj_t exc = OL_OBJ_NULL;
    const ol_reader_t *reader = nullptr;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_lexer_t *lex;
        if (exec_flags & EXEC_FROM_TEXT) {
            const pyexec_text_t *t = static_cast<const pyexec_text_t *>(source);
            lex = ol_lexer_new_from_str_len(OL_QSTR__lt_stdin_gt_, t->text, t->len, 0);
        } else if (exec_flags & EXEC_FROM_READER) {
            reader = static_cast<const ol_reader_t *>(source);
            lex = ol_lexer_new(OL_QSTR__lt_stdin_gt_, *reader);
        } else if (exec_flags & EXEC_FROM_FILE) {
            lex = ol_lexer_new_from_file(qstr_from_str(static_cast<const char *>(source)));
        } else {
            lex = static_cast<ol_lexer_t *>(const_cast<void *>(source));
        }
        qstr source_name = lex->source_name;
        if (input_kind == OL_PARSE_FILE_INPUT) {
            ol_store_global(OL_QSTR___file__, ol_obj_new_qstr(source_name));
        }
        ol_parse_tree_t tree = ol_parse(lex, input_kind);
        ol_obj_t module_fun = ol_compile(&tree, source_name, exec_flags & EXEC_REPL_MODE);
        if (input_kind == OL_PARSE_FILE_INPUT) {
            // The parse tree's memory is free again before the program starts.
            gc_collect();
        }
        if (!(exec_flags & EXEC_NO_INTERRUPT)) {
            ol_hal_set_interrupt_char(3);
        }
        ol_call_function_0(module_fun);
        ol_hal_set_interrupt_char(-1);
        // A CTRL-C that arrived at the very end is still reported.
        background_callback_run_all();
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_EXCEPTIONS);
        nlr_pop();
        mark_end(exec_flags);
        ret = EXEC_RESULT_OK;
    } else {
        exc = nlr.ret_val;
        ol_hal_set_interrupt_char(-1);
        background_callback_run_all();
        ol_handle_pending_internal(OL_HANDLE_PENDING_CALLBACKS_AND_CLEAR_EXCEPTIONS);
        if (reader != nullptr) {
            // Drains the rest of a transfer the program did not read.
            reader->close(reader->data);
        }
        mark_end(exec_flags);
        if (ol_obj_is_exception_instance(exc) && ol_obj_exception_match(exc, &ol_type_SystemExit)) {
            // Statuses stay within a byte so that no status reads as a reload.
            ret = EXEC_RESULT_EXIT | (system_exit_status(exc) & 0xff);
        } else if (exc == ol_reload_exception()) {
            ret = EXEC_RESULT_RELOAD;
        } else {
            ol_obj_print_exception(&ol_plat_print, exc);
            ret = ol_obj_exception_match(exc, &ol_type_KeyboardInterrupt) ? EXEC_RESULT_KEYBOARD_INTERRUPT
                                                                          : EXEC_RESULT_EXCEPTION;
        }
    }
    if (result != nullptr) {
        result->return_code = ret;
        if (ret != EXEC_RESULT_OK) {
            record_exception(result, exc);
        }
    }
    mark_end(exec_flags);
    return ret;
}

int pyexec_file(const char *filename, pyexec_result_t *result) {
    return parse_compile_execute(filename, OL_PARSE_FILE_INPUT, EXEC_FROM_FILE, result);
}

// `velmora dis FILE.py`: compiles one file and prints the listing of every
// body in it; a compile error is printed as the exception it raises.
#include <cstdio>
#include <cstdlib>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/dis_listing.h"
#include "ports/zephyr-vl/cli/frontend_session.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/nlr.h"
#include "py/print.h"
#include "py/qstr.h"

#include "py/lexer.h"
#include "py/parse.h"

// Runs the source through lexer, parser and compiler inside a frontend session and hands the
// resulting raw-code tree to velmora_dis_raw_code. The listing and the text of an exception both
// reach standard output through print_stdout. The exit status is 0 after a listing, 1 after an
// exception, and 2 for wrong usage or a session that does not start.
static void print_stdout(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stdout); }

int velmora_dis_command(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora dis FILE.py\n");
        return 2;
    }
    static const ol_print_t out = {nullptr, print_stdout};
    if (!velmora_frontend_session_start(__builtin_frame_address(0), 256 * 1024)) {
        return 2;
    }
    int status = 0;
    nlr_buf_t nlr;
    // An exception raised before nlr_pop resumes here with a nonzero result and its object in
    // nlr.ret_val, so the session is still ended below.
    if (nlr_push(&nlr) == 0) {
        qstr file = qstr_from_str(argv[1]);
        ol_lexer_t *lex = ol_lexer_new_from_file(file);
        ol_parse_tree_t tree = ol_parse(lex, OL_PARSE_FILE_INPUT);
        ol_compiled_module_t m = ol_compile_to_raw_code(&tree, file, false);
        velmora_dis_raw_code(&out, m.rc, &m.context->constants);
        nlr_pop();
    } else {
        ol_obj_print_helper(&out, nlr.ret_val, PRINT_EXC);
        ol_printf(&out, "\n");
        status = 1;
    }
    velmora_frontend_session_end();
    return status;
}

// `velmora parse [--single|--eval] FILE`: the parse tree of a file, one node
// per line indented by depth, for developers.
#include <cstdio>
#include <cstring>

#include "ports/zephyr-vl/cli/commands.h"
#include "ports/zephyr-vl/cli/frontend_session.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/print.h"

// Parses one file inside a frontend session and prints its tree to stdout. Status 0 means a
// printed tree, 1 an exception reported to stderr, and 2 a bad command line or a session that
// could not start.
static void stdout_strn(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stdout); }

static int dump_tree(const char *file, ol_parse_input_kind_t kind) {
    if (!velmora_frontend_session_start(__builtin_frame_address(0))) {
        return 2;
    }
    const ol_print_t out = {nullptr, stdout_strn};
    int status = 0;
    nlr_buf_t nlr;
    // nlr_push returns 0 when first called and nonzero when an exception jumps back to it. The
    // jump has already removed the buffer, so only the normal path calls nlr_pop.
    if (nlr_push(&nlr) == 0) {
        ol_parse_tree_t tree = ol_parse(ol_lexer_new_from_file(qstr_from_str(file)), kind);
        ol_parse_node_print(&out, tree.root, 0);
        ol_parse_tree_clear(&tree);
        nlr_pop();
    } else {
        velmora_frontend_report(nlr.ret_val);
        status = 1;
    }
    velmora_frontend_session_end();
    return status;
}

int velmora_parse_command(int argc, char **argv) {
    ol_parse_input_kind_t kind = OL_PARSE_FILE_INPUT;
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--single") == 0) {
            kind = OL_PARSE_SINGLE_INPUT;
        } else if (std::strcmp(argv[i], "--eval") == 0) {
            kind = OL_PARSE_EVAL_INPUT;
        } else if (file == nullptr && argv[i][0] != '-') {
            file = argv[i];
        } else {
            // An unknown option or a second file name ends up at the usage message. Without the
            // break, "a.py b.py c.py" would clear the name at b.py and then accept c.py.
            file = nullptr;
            break;
        }
    }
    if (file == nullptr) {
        std::fputs("usage: velmora parse [--single|--eval] FILE\n", stderr);
        return 2;
    }
    return dump_tree(file, kind);
}

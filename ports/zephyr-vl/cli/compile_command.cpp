// `velmora compile FILE.py... [-o OUT.olc]`: compiles each file with the
// firmware's own lexer, parser and compiler and writes the precompiled module
// the firmware imports; FILE.py gives FILE.olc unless -o names the output of a
// single file. A compile error is printed as the firmware prints it and makes
// the exit status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ports/zephyr-vl/cli/commands.h"
#include "py/olcwrite.h"
#include "py/compile.h"
#include "py/gc.h"
#include "py/lexer.h"
#include "py/nlr.h"
#include "py/parse.h"
#include "py/print.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/traceback.h"

namespace {

void stderr_strn(void *, const char *str, size_t len) { std::fwrite(str, 1, len, stderr); }
const ol_print_t stderr_print = {nullptr, stderr_strn};

// A host tool has room to spare: big sources compile in one heap area.
constexpr size_t HEAP_SIZE = 4 * 1024 * 1024;
constexpr size_t PYSTACK_SIZE = 16 * 1024;
constexpr size_t STACK_LIMIT = 256 * 1024;

void output_name(const char *source, char *out, size_t out_size) {
    size_t len = std::strlen(source);
    if (len >= 3 && std::strcmp(source + len - 3, ".py") == 0) {
        len -= 3;
    }
    std::snprintf(out, out_size, "%.*s.olc", static_cast<int>(len), source);
}

bool write_file(const char *path, const vstr_t *data) {
    FILE *f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "velmora compile: cannot write %s\n", path);
        return false;
    }
    bool ok = std::fwrite(data->buf, 1, data->len, f) == data->len;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "velmora compile: cannot write %s\n", path);
    }
    return ok;
}

// 0 when out was written, 1 for a compile error, 2 for an output error.
int compile_one(const char *source, const char *out_path) {
    vstr_t out;
    int status = 0;
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        qstr file = qstr_from_str(source);
        ol_lexer_t *lex = ol_lexer_new_from_file(file);
        ol_parse_tree_t tree = ol_parse(lex, OL_PARSE_FILE_INPUT);
        ol_compiled_module_t cm = ol_compile_to_raw_code(&tree, file, false);
        vstr_init(&out, 256);
        velmora_olc_write(&out, &cm);
        nlr_pop();
        status = write_file(out_path, &out) ? 0 : 2;
        vstr_clear(&out);
    } else {
        ol_obj_print_exception(&stderr_print, nlr.ret_val);
        status = 1;
    }
    gc_collect();
    return status;
}

}  // namespace

int velmora_compile_command(int argc, char **argv) {
    const char *out_path = nullptr;
    int n_sources = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc || out_path != nullptr) {
                std::fprintf(stderr, "usage: velmora compile FILE.py... [-o OUT.olc]\n");
                return 2;
            }
            out_path = argv[++i];
        } else {
            argv[1 + n_sources++] = argv[i];
        }
    }
    if (n_sources == 0 || (out_path != nullptr && n_sources != 1)) {
        std::fprintf(stderr, "usage: velmora compile FILE.py... [-o OUT.olc]\n");
        return 2;
    }
    char *heap = static_cast<char *>(std::malloc(HEAP_SIZE));
    char *pystack = static_cast<char *>(std::malloc(PYSTACK_SIZE));
    ol_stack_ctrl_init();
    ol_stack_set_limit(STACK_LIMIT);
    ol_pystack_init(pystack, pystack + PYSTACK_SIZE);
    gc_init(heap, heap + HEAP_SIZE);
    ol_init();
    int status = 0;
    for (int i = 0; i < n_sources; i++) {
        char name[4096];
        const char *target = out_path;
        if (target == nullptr) {
            output_name(argv[1 + i], name, sizeof(name));
            target = name;
        }
        int s = compile_one(argv[1 + i], target);
        if (s > status) {
            status = s;
        }
    }
    ol_deinit();
    gc_deinit();
    std::free(pystack);
    std::free(heap);
    return status;
}

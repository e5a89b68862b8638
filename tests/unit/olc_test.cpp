// Precompiled module files: what the writer makes the loader reads back to the
// same bytes and the same behaviour; the header refusals in their order; files
// cut short, with out-of-range indices, bad jumps, forged unwind data or deep
// nesting; and a bounded fuzz run over mutated files that are loaded and run.
// The reader must be closed exactly once whatever happens.
#include <sys/time.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "py/olcwrite.h"
#include "py/compile.h"
#include "py/lexer.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objmodule.h"
#include "py/olcformat.h"
#include "py/olcload.h"
#include "py/parse.h"
#include "py/runtime.h"
#include "py/state.h"
#include "tests/unit/test_support.h"

namespace {

// A memory reader that counts how often it is closed.
struct counting_reader_t {
    ol_reader_t inner;
    int closes;
};

ol_uint_t counting_readbyte(void *data) {
    counting_reader_t *r = static_cast<counting_reader_t *>(data);
    return r->inner.readbyte(r->inner.data);
}

void counting_close(void *data) {
    counting_reader_t *r = static_cast<counting_reader_t *>(data);
    r->closes++;
    r->inner.close(r->inner.data);
}

const char *const MODULE_SOURCE =
    "big = 123456789012345678901234567890\n"
    "consts = (1.5, -0.0, 1e30, 2j, -2j, b'raw\\x00', b'', 'a string longer than ten', ..., None, True, -99999)\n"
    "def gen(n, *, step=2):\n"
    "    for i in range(n):\n"
    "        yield i * step\n"
    "class Box:\n"
    "    def __init__(self, v):\n"
    "        self.v = v\n"
    "    def __repr__(self):\n"
    "        return 'Box(%r)' % (self.v,)\n"
    "def counter():\n"
    "    n = 0\n"
    "    def bump():\n"
    "        nonlocal n\n"
    "        n += 1\n"
    "        return n\n"
    "    return bump\n"
    "def through_finally():\n"
    "    seen = []\n"
    "    for i in range(4):\n"
    "        try:\n"
    "            if i == 1:\n"
    "                continue\n"
    "            if i == 3:\n"
    "                break\n"
    "        finally:\n"
    "            seen.append(i)\n"
    "    return seen\n"
    "c = counter()\n"
    "c()\n"
    "result = [big, consts, list(gen(3)), Box([1]), c(), through_finally(), {k: k * 2 for k in 'ab'}]\n";

class OlcTest : public InterpreterTest {
   protected:
    void SetUp() override {
        heap_size_ = 256 * 1024;
        InterpreterTest::SetUp();
        ol_init_reserved_exceptions();
        OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
        background_callback_pending = false;
        ol_init();
    }

    ol_compiled_module_t compile(const char *src) {
        ol_lexer_t *lex = ol_lexer_new_from_str_len(qstr_from_str("m.py"), src, std::strlen(src), 0);
        ol_parse_tree_t tree = ol_parse(lex, OL_PARSE_FILE_INPUT);
        return ol_compile_to_raw_code(&tree, qstr_from_str("m.py"), false);
    }

    std::string write(const ol_compiled_module_t &cm) {
        vstr_t out;
        vstr_init(&out, 64);
        velmora_olc_write(&out, &cm);
        std::string bytes(out.buf, out.len);
        vstr_clear(&out);
        return bytes;
    }

    std::string compile_to_olc(const char *src) {
        std::string bytes;
        ol_obj_t exc = raised_by([&] { bytes = write(compile(src)); });
        EXPECT_EQ(exc, OL_OBJ_NULL) << str_of(exc);
        return bytes;
    }

    // Loads bytes into a fresh module; returns what it raised (or null).
    ol_obj_t load(const std::string &bytes, ol_compiled_module_t *cm) {
        counting_reader_t r;
        r.closes = 0;
        ol_reader_new_mem(&r.inner, reinterpret_cast<const byte *>(bytes.data()), bytes.size(), 0);
        ol_reader_t reader = {&r, counting_readbyte, counting_close};
        ol_module_context_t *ctx = static_cast<ol_module_context_t *>(m_malloc0(sizeof(ol_module_context_t)));
        ctx->module.base.type = &ol_type_module;
        ctx->module.globals = ol_obj_to_ptr<ol_obj_dict_t>(ol_obj_new_dict(0));
        cm->context = ctx;
        cm->rc = nullptr;
        ol_obj_t exc = raised_by([&] { ol_raw_code_load(&reader, cm); });
        EXPECT_EQ(r.closes, 1);
        return exc;
    }

    // Runs a loaded module body in its own globals; returns what it raised.
    ol_obj_t run(const ol_compiled_module_t &cm) {
        ol_obj_dict_t *old = ol_globals_get();
        ol_obj_t exc = raised_by([&] {
            ol_globals_set(cm.context->module.globals);
            ol_locals_set(cm.context->module.globals);
            ol_call_function_0(ol_make_function_from_proto_fun(cm.rc, cm.context, nullptr));
        });
        ol_globals_set(old);
        ol_locals_set(old);
        return exc;
    }

    std::string repr_of_result(const ol_compiled_module_t &cm) {
        ol_obj_t v = ol_obj_dict_get(ol_obj_from_ptr(cm.context->module.globals), ol_obj_new_qstr(qstr_from_str("result")));
        return str_of(v, PRINT_REPR);
    }
};

std::string message_of(ol_obj_t exc) {
    if (exc == OL_OBJ_NULL) {
        return "loaded";
    }
    return str_of(exc, PRINT_EXC);
}

TEST_F(OlcTest, WriterAndLoaderAgreeAndTheModuleRunsAsItsSource) {
    std::string bytes = compile_to_olc(MODULE_SOURCE);
    // The same source always gives the same bytes.
    EXPECT_EQ(compile_to_olc(MODULE_SOURCE), bytes);

    ol_compiled_module_t from_source = compile(MODULE_SOURCE);
    ol_module_context_t *ctx = static_cast<ol_module_context_t *>(m_malloc0(sizeof(ol_module_context_t)));
    *ctx = *from_source.context;
    ctx->module.base.type = &ol_type_module;
    ctx->module.globals = ol_obj_to_ptr<ol_obj_dict_t>(ol_obj_new_dict(0));
    from_source.context = ctx;
    ASSERT_EQ(run(from_source), OL_OBJ_NULL);

    ol_compiled_module_t loaded;
    ASSERT_EQ(load(bytes, &loaded), OL_OBJ_NULL);
    // Every table entry and body survives the trip: written again, the
    // loaded module gives the same bytes.
    EXPECT_EQ(write(loaded), bytes);
    ol_obj_t exc = run(loaded);
    ASSERT_EQ(exc, OL_OBJ_NULL) << str_of(exc, PRINT_EXC);
    EXPECT_EQ(repr_of_result(loaded), repr_of_result(from_source));
    EXPECT_NE(repr_of_result(loaded).find("Box([1])"), std::string::npos);
}

TEST_F(OlcTest, HeaderChecksComeInOrderWithTheirMessages) {
    std::string body = compile_to_olc("x = 1\n").substr(4);
    const std::string incompatible = "ValueError: incompatible .olc file";
    const struct {
        std::string header;
        std::string want;
    } cases[] = {
        {std::string("O\x06\x03\x1f", 4), "ValueError: Ostrel .olc file; use Velmora olc-cross"},
        {std::string("O\x05\x07\x40", 4), "ValueError: Ostrel .olc file; use Velmora olc-cross"},
        {std::string("X\x06\x03\x1f", 4), incompatible},
        {std::string("V\x05\x03\x1f", 4), incompatible},
        {std::string("V\x07\x03\x1f", 4), incompatible},
        {std::string("V\x06\x03\x20", 4), incompatible},        // small ints wider than 31 bits
        {std::string("V\x06\x04\x1f", 4), incompatible},        // native code of another sub-version
        {std::string("V\x06\x07\x1f", 4), "ValueError: native code in .olc unsupported"},
        {std::string("V\x06\xbf\x1f", 4), "ValueError: native code in .olc unsupported"},
        {std::string("V\x06\x43\x1f", 4), incompatible},        // architecture flags follow
        {std::string("V\x06\x03\x1f", 4), "loaded"},
        {std::string("V\x06\x00\x10", 4), "loaded"},            // bytecode: the sub-version is not checked
        {std::string("V\x06\x03", 3), incompatible},            // cut short
    };
    for (const auto &c : cases) {
        ol_compiled_module_t cm;
        std::string file = c.header + (c.header.size() == 4 ? body : "");
        EXPECT_EQ(message_of(load(file, &cm)), c.want) << testing::PrintToString(c.header);
    }
}

// One raw code: its opening word, then the code (signature, size, code info
// naming string 0, the bytecode). claimed_info overrides the code-info size.
std::string raw_code(const std::string &bytecode, byte signature = 0x00, const std::string &info = std::string(1, '\0'),
                     bool has_children = false, int claimed_info = -1) {
    std::string code;
    code += static_cast<char>(signature);
    code += static_cast<char>((claimed_info < 0 ? info.size() : static_cast<size_t>(claimed_info)) << 1);
    code += info;
    code += bytecode;
    std::string out;
    size_t kind_len = (code.size() << 3) | (has_children ? 4 : 0);
    if (kind_len >= 0x80) {
        out += static_cast<char>(0x80 | (kind_len >> 7));
    }
    out += static_cast<char>(kind_len & 0x7f);
    return out + code;
}

// The header and two strings (the file name, then "x"), n_obj objects, then
// the outermost raw code.
std::string file_of(const std::string &raw, byte n_obj = 0, const std::string &objs = "") {
    std::string f("V\x06\x03\x1f", 4);
    f += '\x02';
    f += static_cast<char>(n_obj);
    f += std::string("\x08m.py\0\x02x\0", 9);
    return f + objs + raw;
}

std::string one_body_file(const std::string &bytecode, byte signature = 0x00,
                          const std::string &info = std::string(1, '\0'), byte n_obj = 0, const std::string &objs = "") {
    return file_of(raw_code(bytecode, signature, info), n_obj, objs);
}

TEST_F(OlcTest, HostileBodiesAreRefusedAtLoadOrStoppedAtRun) {
    const std::string incompatible = "ValueError: incompatible .olc file";
    const struct {
        const char *what;
        std::string file;
        std::string at_load;
        std::string at_run;
    } cases[] = {
        {"valid", one_body_file("\x51\x63"), "loaded", "ok"},
        {"string index past the table", one_body_file("\x10\x05\x59\x51\x63"), incompatible, ""},
        {"constant index with no constants", one_body_file(std::string("\x23\x00\x59\x51\x63", 5)), incompatible, ""},
        {"child index with no children", one_body_file(std::string("\x32\x00\x59\x51\x63", 5)), incompatible, ""},
        {"jump past the end", one_body_file("\x42\x7f\x51\x63"), incompatible, ""},
        {"jump into an operand", one_body_file("\x42\x3f\x51\x63"), incompatible, ""},
        {"falls off the end", one_body_file("\x51"), incompatible, ""},
        {"operand cut off", one_body_file("\x11\x80"), incompatible, ""},
        {"not an instruction", one_body_file(std::string("\x00\x51\x63", 3)), incompatible, ""},
        {"yield outside a generator", one_body_file("\x51\x67\x63"), incompatible, ""},
        {"name index past the table", one_body_file("\x51\x63", 0x00, "\x07"), incompatible, ""},
        {"code info longer than the code", file_of(raw_code("\x51\x63", 0x00, std::string(1, '\0'), false, 40)),
         incompatible, ""},
        {"object of kind 0", one_body_file("\x51\x63", 0x00, std::string(1, '\0'), 1, std::string(1, '\0')),
         incompatible, ""},
        {"object of kind 11", one_body_file("\x51\x63", 0x00, std::string(1, '\0'), 1, "\x0b"), incompatible, ""},
        {"str that is not UTF-8", one_body_file("\x51\x63", 0x00, std::string(1, '\0'), 1, std::string("\x05\x01\xff\0", 4)),
         "UnicodeError: ", ""},
        {"int that is not decimal", one_body_file("\x51\x63", 0x00, std::string(1, '\0'), 1, std::string("\x07\x02zz", 4)),
         "", ""},
        // Words on the value stack that are not objects may not reach an
        // operation that takes an object.
        {"stack deeper than the frame", one_body_file("\x51\x51\x51\x63"), incompatible, ""},
        {"null into an operator", one_body_file("\x53\x53\xf2\x59\x51\x63"), incompatible, ""},
        {"a method's maybe-null self into a tuple", one_body_file("\x51\x14\x01\x2a\x01\x51\x63", 0x10),
         incompatible, ""},
        {"a slot of a stack iterator returned", one_body_file("\x51\x5f\x59\x63", 0x20), incompatible, ""},
        {"paths meeting at different depths", one_body_file("\x52\x44\x41\x51\x51\x63", 0x08), incompatible, ""},
        {"forged resume destination", one_body_file(std::string("\x49\x00\x51\x80\x5d\x51\x63", 7), 0x0c),
         incompatible, ""},
        {"null and a pushed value meeting, then used", one_body_file("\x52\x44\x43\x51\x42\x41\x53\xd3\x59\x51\x63", 0x08),
         incompatible, ""},
        // The shipped interpreter indexes locals and pushes without checks:
        // the loader must refuse what would leave the frame.
        {"a local past the frame", one_body_file("\xb5\x59\x51\x63", 0x08), incompatible, ""},
        {"a numbered local past the frame", one_body_file("\x24\x81\x48\x59\x51\x63", 0x08), incompatible, ""},
        {"a store past the frame", one_body_file("\x51\xc3\x51\x63", 0x08), incompatible, ""},
        {"a deleted cell past the frame", one_body_file("\x29\x02\x51\x63", 0x08), incompatible, ""},
        {"a stack iterator's words read as a local", one_body_file("\x10\x01\x5f\xb3\x63", 0x20), incompatible, ""},
        {"a finally handler with room for its marker's two words",
         one_body_file("\x51\x49\x01\x51\x5d\x59\x51\x63", 0x14), "loaded", "ok"},
        {"a finally handler without room for an unwinding's second word",
         one_body_file("\x51\x49\x01\x51\x5d\x59\x51\x63", 0x0c), incompatible, ""},
        {"more handlers than the frame has room for", one_body_file(std::string("\x49\x01\x51\x63\x51\x63", 6), 0x08),
         incompatible, ""},
    };
    for (const auto &c : cases) {
        ol_compiled_module_t cm;
        std::string got = message_of(load(c.file, &cm));
        if (c.at_load.empty()) {
            EXPECT_NE(got, "loaded") << c.what;
        } else {
            EXPECT_EQ(got.substr(0, c.at_load.size()), c.at_load) << c.what;
        }
        if (got == "loaded" && !c.at_run.empty()) {
            ol_obj_t exc = run(cm);
            EXPECT_EQ(exc == OL_OBJ_NULL ? "ok" : str_of(exc, PRINT_EXC), c.at_run) << c.what;
        }
    }
}

TEST_F(OlcTest, EveryTruncationIsRefused) {
    std::string bytes = compile_to_olc(MODULE_SOURCE);
    for (size_t n = 0; n < bytes.size(); n++) {
        ol_compiled_module_t cm;
        EXPECT_EQ(message_of(load(bytes.substr(0, n), &cm)), "ValueError: incompatible .olc file") << n;
    }
}

TEST_F(OlcTest, DeepNestingStopsAtTheStackCheck) {
    constexpr int depth = 200000;
    // Each body holds one child, down to a body without children.
    std::string nested;
    for (int i = 0; i < depth; i++) {
        nested += raw_code("\x51\x63", 0x00, std::string(1, '\0'), true) + '\x01';
    }
    nested += raw_code("\x51\x63");
    // A constant that is a tuple of a tuple of ... of None.
    std::string tuples;
    for (int i = 0; i < depth; i++) {
        tuples += "\x0a\x01";
    }
    tuples += '\x01';
    for (const std::string &f : {file_of(nested), file_of(raw_code("\x51\x63"), 1, tuples)}) {
        ol_compiled_module_t cm;
        EXPECT_EQ(message_of(load(f, &cm)).substr(0, 13), "RuntimeError:");
    }
}

void on_alarm(int) { ol_sched_keyboard_interrupt(); }

// Where the string and constant tables of a well-formed file end.
struct table_walker_t {
    const std::string &f;
    size_t p;
    size_t uint() {
        size_t v = 0;
        byte b;
        do {
            b = static_cast<byte>(f[p++]);
            v = (v << 7) | (b & 0x7f);
        } while (b & 0x80);
        return v;
    }
    void obj() {
        byte kind = static_cast<byte>(f[p++]);
        if (kind < OL_PERSISTENT_OBJ_STR) {
            return;
        }
        size_t n = uint();
        if (kind == OL_PERSISTENT_OBJ_TUPLE) {
            for (size_t i = 0; i < n; i++) {
                obj();
            }
        } else {
            p += n + (ol_persistent_obj_has_terminator(kind) ? 1 : 0);
        }
    }
};

size_t tables_end(const std::string &f) {
    table_walker_t w = {f, OL_OLC_HEADER_SIZE};
    size_t n_qstr = w.uint(), n_obj = w.uint();
    for (size_t i = 0; i < n_qstr; i++) {
        size_t v = w.uint();
        if (!(v & 1)) {
            w.p += (v >> 1) + 1;
        }
    }
    for (size_t i = 0; i < n_obj; i++) {
        w.obj();
    }
    return w.p;
}

// Mutated files must only ever load or raise, and what loads must only ever
// run or raise. Half the mutations hit the tables alone, so that much of
// what loads runs checked code on changed strings and constants.
TEST_F(OlcTest, MutatedFilesLoadOrRaiseAndRunOrRaise) {
    const std::string seed = compile_to_olc(MODULE_SOURCE);
    const size_t code_start = tables_end(seed);
    ASSERT_LT(code_start, seed.size());
    // Names a mutated body could reach that wait for input or write out.
    ol_obj_t overrides = ol_obj_new_dict(0);
    for (const char *name : {"print", "input", "open", "exec", "eval", "compile", "__import__", "help"}) {
        ol_obj_dict_store(overrides, ol_obj_new_qstr(qstr_from_str(name)), ol_const_none);
    }
    OL_STATE_VM(ol_module_builtins_override_dict) = ol_obj_to_ptr<ol_obj_dict_t>(overrides);
    std::signal(SIGALRM, on_alarm);
    uint32_t state = 2024;
    auto rnd = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    int refused = 0, ran = 0, raised = 0;
    for (int iter = 0; iter < 6000; iter++) {
        bool tables_only = iter % 2 == 0;
        size_t span = (tables_only ? code_start : seed.size()) - OL_OLC_HEADER_SIZE;
        std::string f = seed;
        int edits = 1 + rnd(3);
        for (int e = 0; e < edits; e++) {
            size_t at = OL_OLC_HEADER_SIZE + rnd(static_cast<uint32_t>(span));
            switch (rnd(4)) {
                case 0: f[at] = static_cast<char>(f[at] ^ (1 << rnd(8))); break;
                case 1: f[at] = static_cast<char>(rnd(256)); break;
                case 2: f.erase(at, 1 + rnd(3)); break;
                default: f.insert(at, 1, static_cast<char>(rnd(256))); break;
            }
            span = std::min(span, f.size() - OL_OLC_HEADER_SIZE);
        }
        ol_compiled_module_t cm;
        ol_obj_t exc = load(f, &cm);
        if (exc != OL_OBJ_NULL) {
            ASSERT_TRUE(ol_obj_is_exception_instance(exc));
            refused++;
            continue;
        }
        // A changed jump or constant may make a loop run for ever: a timer
        // interrupts it.
        itimerval t = {{0, 0}, {0, 20000}};
        setitimer(ITIMER_REAL, &t, nullptr);
        exc = run(cm);
        itimerval off = {{0, 0}, {0, 0}};
        setitimer(ITIMER_REAL, &off, nullptr);
        OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
        if (exc == OL_OBJ_NULL) {
            ran++;
        } else {
            ASSERT_TRUE(ol_obj_is_exception_instance(exc));
            raised++;
        }
        gc_collect();
    }
    std::signal(SIGALRM, SIG_DFL);
    // Every outcome occurs, so the mutations reach both the loader's checks
    // and the interpreter.
    EXPECT_GT(refused, 0);
    EXPECT_GT(ran, 0);
    EXPECT_GT(raised, 0);
}

}  // namespace

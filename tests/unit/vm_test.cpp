// The interpreter on hand-assembled code: argument binding and its messages,
// loops, return and break through finally, __context__ of raised exceptions,
// traceback lines, yields with injected exceptions, polling for a keyboard
// interrupt, and code that breaks the frame's bounds.
#include <vector>

#include "py/objexcept.h"
#include "py/objstr.h"
#include "py/state.h"
#include "py/code_state.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/bc.h"
#include "tests/unit/test_support.h"

namespace {

std::vector<byte> signature(size_t n_state, size_t e, size_t f, size_t a, size_t k, size_t d) {
    std::vector<byte> out;
    size_t s = n_state - 1;
    byte z = static_cast<byte>(((s & 0xf) << 3) | ((e & 1) << 2) | (a & 3));
    s >>= 4, e >>= 1, a >>= 2;
    while (s | e | f | a | k | d) {
        out.push_back(z | 0x80);
        z = static_cast<byte>(((f & 1) << 6) | ((s & 3) << 4) | ((k & 1) << 3) | ((a & 1) << 2) | ((e & 1) << 1) | (d & 1));
        f >>= 1, s >>= 2, k >>= 1, a >>= 1, e >>= 1, d >>= 1;
    }
    out.push_back(z);
    return out;
}

struct frame_spec_t {
    size_t n_state, n_exc = 0, flags = 0, n_pos = 0, n_kwonly = 0, n_def = 0;
    std::vector<const char *> params = {};  // names of the parameter slots
    std::vector<byte> lines = {};           // line-number table
    std::vector<byte> cells = {};
    std::vector<byte> bytecode = {};
    std::vector<ol_obj_t> defaults = {};
};

class VmTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ol_init_reserved_exceptions();
        OL_STATE_THREAD(ol_pending_exception) = OL_OBJ_NULL;
        background_callback_pending = false;
        ol_init();
        qstrs_.reserve(64);  // the module context points into it
        qstrs_ = {static_cast<uint16_t>(qstr_from_str("t.py")), static_cast<uint16_t>(qstr_from_str("fn"))};
        set_global("KeyError", ol_obj_from_ptr(&ol_type_KeyError));
        set_global("ValueError", ol_obj_from_ptr(&ol_type_ValueError));
    }

    void set_global(const char *name, ol_obj_t v) { ol_store_global(qstr_from_str(name), v); }
    ol_obj_t global(const char *name) { return ol_load_global(qstr_from_str(name)); }

    // Index of name in the module's string table, added if new.
    byte q(const char *name) {
        uint16_t v = static_cast<uint16_t>(qstr_from_str(name));
        for (size_t i = 0; i < qstrs_.size(); i++) {
            if (qstrs_[i] == v) {
                return static_cast<byte>(i);
            }
        }
        qstrs_.push_back(v);
        return static_cast<byte>(qstrs_.size() - 1);
    }

    ol_obj_fun_bc_t *make(const frame_spec_t &s) {
        std::vector<byte> info = {1};  // name "fn"
        for (const char *p : s.params) {
            info.push_back(q(p));
        }
        info.insert(info.end(), s.lines.begin(), s.lines.end());
        std::vector<byte> &code = codes_.emplace_back(signature(s.n_state, s.n_exc, s.flags, s.n_pos, s.n_kwonly, s.n_def));
        EXPECT_LT(info.size(), 64u);
        code.push_back(static_cast<byte>((info.size() << 1) | s.cells.size()));
        code.insert(code.end(), info.begin(), info.end());
        code.insert(code.end(), s.cells.begin(), s.cells.end());
        code.insert(code.end(), s.bytecode.begin(), s.bytecode.end());
        ctx_.module.globals = ol_globals_get();
        ctx_.constants.qstr_table = qstrs_.data();
        ctx_.constants.n_qstr = static_cast<uint16_t>(qstrs_.size());
        ctx_.constants.obj_table = nullptr;
        ol_obj_fun_bc_t *f = static_cast<ol_obj_fun_bc_t *>(
            m_malloc(sizeof(ol_obj_fun_bc_t) + s.defaults.size() * sizeof(ol_obj_t)));
        f->base.type = &ol_type_fun_bc;
        f->context = &ctx_;
        f->child_table = nullptr;
        f->bytecode = code.data();
        for (size_t i = 0; i < s.defaults.size(); i++) {
            f->extra_args[i] = s.defaults[i];
        }
        return f;
    }

    // A frame in the fixture for code run step by step (as a generator is).
    ol_code_state_t *frame(ol_obj_fun_bc_t *f) {
        const byte *p = f->bytecode;
        ol_bc_signature_t sig;
        ol_bc_decode_signature(&p, &sig);
        ol_code_state_t *cs = reinterpret_cast<ol_code_state_t *>(frame_buf_);
        cs->fun_bc = f;
        cs->ip = f->bytecode;
        cs->n_state = static_cast<uint16_t>(sig.n_state);
        return cs;
    }

    ol_obj_t call(ol_obj_fun_bc_t *f, std::vector<ol_obj_t> args = {}, size_t n_kw = 0) {
        return ol_call_function_n_kw(ol_obj_from_ptr(f), args.size() - 2 * n_kw, n_kw, args.data());
    }

    std::vector<uint16_t> qstrs_;
    std::vector<std::vector<byte>> codes_;
    ol_module_context_t ctx_{};
    alignas(8) byte frame_buf_[512];
};

ol_obj_t small(ol_int_t v) { return ol_obj_new_small_int(v); }

// Positional and keyword binding with the messages of calls that do not fit.
TEST_F(VmTest, ArgumentBinding) {
    // def f(a, b=2, *, c): return c
    ol_obj_fun_bc_t *f = make({.n_state = 4, .n_pos = 2, .n_kwonly = 1, .n_def = 1, .params = {"a", "b", "c"},
                               .bytecode = {0xb2, 0x63}, .defaults = {small(2)}});
    // def g(a, b): return b
    ol_obj_fun_bc_t *g = make({.n_state = 3, .n_pos = 2, .params = {"a", "b"}, .bytecode = {0xb1, 0x63}});
    // def h(a, *rest): return rest
    ol_obj_fun_bc_t *h = make({.n_state = 3, .flags = 0x04, .n_pos = 1, .params = {"a"}, .bytecode = {0xb1, 0x63}});
    ol_obj_t a = ol_obj_new_qstr(qstr_from_str("a")), b = ol_obj_new_qstr(qstr_from_str("b"));
    ol_obj_t c = ol_obj_new_qstr(qstr_from_str("c")), d = ol_obj_new_qstr(qstr_from_str("d"));

    EXPECT_EQ(call(f, {small(1), c, small(3)}, 1), small(3));
    EXPECT_EQ(call(g, {small(1), b, small(9)}, 1), small(9));
    ol_obj_t rest = call(h, {small(1), small(2), small(3)});
    EXPECT_EQ(str_of(rest, PRINT_REPR), "(2, 3)");
    EXPECT_EQ(str_of(call(h, {small(1)}), PRINT_REPR), "()");

    struct {
        ol_obj_fun_bc_t *fun;
        std::vector<ol_obj_t> args;
        size_t n_kw;
        const char *message;
    } errors[] = {
        {f, {small(1)}, 0, "function missing keyword-only argument"},
        {f, {small(1), small(2), small(3), c, small(4)}, 1, "function takes 2 positional arguments but 3 were given"},
        {f, {c, small(4)}, 1, "function missing required positional argument #1"},
        {g, {small(1), a, small(2)}, 1, "function got multiple values for argument 'a'"},
        {g, {b, small(1)}, 1, "function missing required positional argument #1"},
        {g, {small(1), d, small(2)}, 1, "unexpected keyword argument 'd'"},
        {g, {}, 0, "function takes 2 positional arguments but 0 were given"},
        {g, {small(1), small(2), small(3)}, 0, "function takes 2 positional arguments but 3 were given"},
    };
    for (auto &e : errors) {
        ol_obj_t exc = raised_by([&] { call(e.fun, e.args, e.n_kw); });
        ASSERT_NE(exc, OL_OBJ_NULL) << e.message;
        EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_TypeError));
        EXPECT_EQ(str_of(exc), e.message);
    }
}

// A cell parameter keeps the value bound to it and is read through the cell.
TEST_F(VmTest, CellsWrapTheirLocals) {
    // def k(x): (x is a cell) return x
    ol_obj_fun_bc_t *k = make({.n_state = 2, .n_pos = 1, .params = {"x"}, .cells = {0}, .bytecode = {0x25, 0x00, 0x63}});
    EXPECT_EQ(call(k, {small(41)}), small(41));
    // Reading a local never bound, or a deleted one, names the fault.
    ol_obj_fun_bc_t *u = make({.n_state = 2, .bytecode = {0x81, 0xc0, 0x28, 0x00, 0xb0, 0x63}});
    ol_obj_t exc = raised_by([&] { call(u); });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_NameError));
    EXPECT_EQ(str_of(exc), "local variable referenced before assignment");
}

TEST_F(VmTest, WhileLoopSums) {
    // s = 0; i = 0; while i < 10: s += i; i += 1; return s
    ol_obj_fun_bc_t *f = make({.n_state = 4, .bytecode = {
        0x80, 0xc0, 0x80, 0xc1,        // s = 0; i = 0
        0xb1, 0x8a, 0xd7, 0x44, 0x4a,  // 4: if not i < 10 goto 19
        0xb0, 0xb1, 0xe5, 0xc0,        // s += i
        0xb1, 0x81, 0xe5, 0xc1,        // i += 1
        0x42, 0x31,                    // goto 4
        0xb0, 0x63}});
    EXPECT_EQ(call(f), small(45));
}

// return inside try runs the finally block; a return there replaces it.
TEST_F(VmTest, ReturnThroughFinally) {
    set_global("x", small(0));
    byte x = q("x");
    // try: return 1  finally: return 2
    ol_obj_fun_bc_t *f = make({.n_state = 3, .n_exc = 1, .bytecode = {0x49, 0x02, 0x81, 0x63, 0x82, 0x63, 0x5d}});
    EXPECT_EQ(call(f), small(2));
    // try: return 1  finally: x = 5
    ol_obj_fun_bc_t *g = make({.n_state = 3, .n_exc = 1, .bytecode = {0x49, 0x02, 0x81, 0x63, 0x85, 0x17, x, 0x5d}});
    EXPECT_EQ(call(g), small(1));
    EXPECT_EQ(global("x"), small(5));
}

// break out of a for loop through finally runs the clean-up once and drops the
// iterator slots: the value returned after the loop is the one pushed there.
TEST_F(VmTest, BreakThroughFinallyInForLoop) {
    set_global("n", small(0));
    const ol_obj_t items[3] = {small(0), small(1), small(2)};
    set_global("r", ol_obj_new_tuple(3, items));
    byte n = q("n"), r = q("r");
    ol_obj_fun_bc_t *f = make({.n_state = 8, .n_exc = 1, .bytecode = {
        0x12, r, 0x5f,           // for i in r (three items):
        0x4b, 0x0f, 0xc0,        // 2: FOR_ITER -> 19
        0x49, 0x03,              //   try:
        0x40, 0x4a, 0x81,        //     break (one entry, pop the iterator)
        0x12, n, 0x81, 0xe5, 0x17, n, 0x5d,  // 10: finally: n += 1
        0x42, 0x2f,              // goto 2
        0x87, 0x63}});           // 19: return 7
    ol_code_state_t *cs = frame(f);
    ol_setup_code_state(cs, 0, 0, nullptr);
    ASSERT_EQ(ol_execute_bytecode(cs, OL_OBJ_NULL), OL_VM_RETURN_NORMAL);
    EXPECT_EQ(*cs->sp, small(7));
    EXPECT_EQ(cs->sp, &cs->state[0]) << "the iterator slots and the unwind data must be gone";
    EXPECT_EQ(global("n"), small(1));
}

// raise inside an except clause chains the handled exception; an exception
// raised implicitly in the clause does not.
TEST_F(VmTest, RaiseInExceptSetsContext) {
    byte ke = q("KeyError"), ve = q("ValueError"), undef = q("undefined");
    ol_obj_fun_bc_t *f = make({.n_state = 2, .n_exc = 1, .lines = {0x45}, .bytecode = {
        0x48, 0x03, 0x12, ke, 0x65,   // try: raise KeyError
        0x59, 0x12, ve, 0x65}});       // 5 (line 3): except: raise ValueError
    ol_obj_t exc = raised_by([&] { call(f); });
    ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_ValueError));
    ol_obj_t ctx = ol_obj_exception_get_native(exc)->context;
    ASSERT_NE(ctx, OL_OBJ_NULL);
    EXPECT_TRUE(ol_obj_exception_match(ctx, &ol_type_KeyError));
    size_t n;
    size_t *tb;
    ol_obj_exception_get_traceback(exc, &n, &tb);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(qstr_str(tb[0]), "t.py");
    EXPECT_EQ(tb[1], 3u);
    EXPECT_STREQ(qstr_str(tb[2]), "fn");

    ol_obj_fun_bc_t *g = make({.n_state = 2, .n_exc = 1, .bytecode = {
        0x48, 0x03, 0x12, ke, 0x65, 0x59, 0x12, undef, 0x63}});
    exc = raised_by([&] { call(g); });
    ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_NameError));
    EXPECT_EQ(ol_obj_exception_get_native(exc)->context, OL_OBJ_NULL);
}

// A handled exception ends at POP_EXCEPT_JUMP; a bare raise with none
// active is a RuntimeError.
TEST_F(VmTest, ExceptHandlesAndBareRaise) {
    byte ke = q("KeyError");
    // try: raise KeyError  except: pass; return 4
    ol_obj_fun_bc_t *f = make({.n_state = 2, .n_exc = 1, .bytecode = {
        0x48, 0x03, 0x12, ke, 0x65, 0x59, 0x4a, 0x00, 0x84, 0x63}});
    EXPECT_EQ(call(f), small(4));
    ol_obj_fun_bc_t *g = make({.n_state = 1, .bytecode = {0x64}});
    ol_obj_t exc = raised_by([&] { call(g); });
    ASSERT_TRUE(ol_obj_exception_match(exc, &ol_type_RuntimeError));
    EXPECT_EQ(str_of(exc), "no active exception to reraise");
}

// Bytes that are no instruction leave the frame at once, past its handlers.
TEST_F(VmTest, UnknownOpcodeIsNotCatchable) {
    for (byte op : {0x00, 0x41, 0x60, 0xd5, 0xff}) {
        ol_obj_fun_bc_t *f = make({.n_state = 2, .n_exc = 1, .bytecode = {0x48, 0x01, op, 0x51, 0x63}});
        ol_code_state_t *cs = frame(f);
        ol_setup_code_state(cs, 0, 0, nullptr);
        ASSERT_EQ(ol_execute_bytecode(cs, OL_OBJ_NULL), OL_VM_RETURN_EXCEPTION) << int(op);
        ol_obj_t exc = cs->state[0];
        EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_NotImplementedError));
        EXPECT_EQ(str_of(exc), "opcode");
        size_t n;
        size_t *tb;
        ol_obj_exception_get_traceback(exc, &n, &tb);
        EXPECT_EQ(n, 0u);
    }
}

// Code that reaches outside its frame gets an exception instead of a crash.
// Unverified code: the checks that catch it are those of the builds with
// VELMORA_DEBUG_ASSERT (the loader refuses such code for the shipped one).
TEST_F(VmTest, OutOfFrameCodeIsRefused) {
    std::vector<std::vector<byte>> codes = {
        {0x24, 0x81, 0x48, 0x63},  // load local 200 of 2
        {0xbf, 0x63},              // load local 15 of 2
        {0x59, 0x59, 0x63},        // pop an empty stack
        {0x57, 0x63},              // duplicate nothing
        {0x48, 0x00, 0x51, 0x63},  // a try block in a frame with no handler room
        {0x5d},                    // end a finally block that was never set up
    };
    for (auto &code : codes) {
        ol_obj_fun_bc_t *f = make({.n_state = 2, .bytecode = code});
        ol_obj_t exc = raised_by([&] { call(f); });
        ASSERT_NE(exc, OL_OBJ_NULL);
        EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_RuntimeError)) << str_of(exc, PRINT_REPR);
        EXPECT_EQ(str_of(exc), "invalid bytecode");
    }
}

// A tight loop still meets the interrupt: the jump polls, queued background
// work runs, and the pending KeyboardInterrupt is raised at the jump.
TEST_F(VmTest, TightLoopMeetsKeyboardInterrupt) {
    background_callback_pending = true;
    ol_sched_keyboard_interrupt();
    ol_obj_fun_bc_t *f = make({.n_state = 1, .bytecode = {0x42, 0x3e}});
    ol_obj_t exc = raised_by([&] { call(f); });
    EXPECT_EQ(exc, ol_kbd_exception());
    EXPECT_FALSE(background_callback_pending) << "the queued work must have run";
    EXPECT_EQ(static_cast<ol_obj_t>(OL_STATE_THREAD(ol_pending_exception)), OL_OBJ_NULL);
}

// A frame yields, keeps its handlers, and takes an exception thrown in at the
// paused yield.
TEST_F(VmTest, YieldAndInjectedException) {
    ol_obj_fun_bc_t *f = make({.n_state = 2, .n_exc = 1, .bytecode = {
        0x48, 0x05, 0x81, 0x67, 0x59, 0x51, 0x63,  // try: yield 1; return None
        0x59, 0x85, 0x63}});                       // except: return 5
    ol_code_state_t *cs = frame(f);
    ol_setup_code_state(cs, 0, 0, nullptr);
    ASSERT_EQ(ol_execute_bytecode(cs, OL_OBJ_NULL), OL_VM_RETURN_YIELD);
    EXPECT_EQ(*cs->sp, small(1));
    EXPECT_EQ(cs->exc_sp_idx, 1);
    ASSERT_EQ(ol_execute_bytecode(cs, ol_obj_from_ptr(&ol_type_ValueError)), OL_VM_RETURN_NORMAL);
    EXPECT_EQ(*cs->sp, small(5));

    cs = frame(f);
    ol_setup_code_state(cs, 0, 0, nullptr);
    ASSERT_EQ(ol_execute_bytecode(cs, OL_OBJ_NULL), OL_VM_RETURN_YIELD);
    *cs->sp = ol_const_none;
    ASSERT_EQ(ol_execute_bytecode(cs, OL_OBJ_NULL), OL_VM_RETURN_NORMAL);
    EXPECT_EQ(*cs->sp, ol_const_none);
}

}  // namespace

// The callable objects: closures (stack and heap argument paths), bound-method
// identity, byte-code function attributes, and the generator state machine
// around the interpreter (finished, running, just started, pending throw).
#include "py/bc.h"
#include "py/code_state.h"
#include "py/objdict.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objgenerator.h"
#include "py/objtuple.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "test_support.h"

namespace {

ol_obj_t I(ol_int_t v) { return ol_obj_new_small_int(v); }

template <typename F>
std::string raise_text(F fn) {
    ol_obj_t exc = raised_by(fn);
    return exc == OL_OBJ_NULL ? std::string() : str_of(exc, PRINT_EXC);
}

ol_obj_t args_tuple(size_t n_args, const ol_obj_t *args) { return ol_obj_new_tuple(n_args, args); }
OL_DEFINE_CONST_FUN_OBJ_VAR(args_tuple_obj, 0, args_tuple);

class ObjFunTest : public InterpreterTest {
   protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ol_pystack_init(pystack_, pystack_ + sizeof(pystack_));
        ol_init();
    }
    alignas(8) byte pystack_[1024];
};

TEST_F(ObjFunTest, ClosureCellsComeFirst) {
    ol_obj_t fun = ol_obj_from_ptr(&args_tuple_obj);
    ol_obj_t cells[3] = {I(1), I(2), I(3)};
    ol_obj_t args[3] = {I(4), I(5), I(6)};
    // 2 + 3 words fit the machine-stack buffer; 3 + 3 take the heap path.
    EXPECT_EQ(str_of(ol_call_function_n_kw(ol_obj_new_closure(fun, 2, cells), 3, 0, args), PRINT_REPR),
              "(1, 2, 4, 5, 6)");
    EXPECT_EQ(str_of(ol_call_function_n_kw(ol_obj_new_closure(fun, 3, cells), 3, 0, args), PRINT_REPR),
              "(1, 2, 3, 4, 5, 6)");
    ol_obj_t cell = ol_obj_new_cell(OL_OBJ_NULL);
    EXPECT_EQ(ol_obj_to_ptr<ol_obj_cell_t>(cell)->obj, OL_OBJ_NULL);
}

TEST_F(ObjFunTest, BoundMethodIdentity) {
    ol_obj_t fun = ol_obj_from_ptr(&args_tuple_obj);
    ol_obj_t a = ol_obj_new_bound_meth(fun, I(1));
    ol_obj_t b = ol_obj_new_bound_meth(fun, I(1));
    ol_obj_t c = ol_obj_new_bound_meth(fun, I(2));
    EXPECT_NE(a, b);
    EXPECT_TRUE(ol_obj_equal(a, b));
    EXPECT_FALSE(ol_obj_equal(a, c));
    EXPECT_FALSE(ol_obj_equal(a, fun));
    EXPECT_EQ(ol_unary_op(OL_UNARY_OP_HASH, a), ol_unary_op(OL_UNARY_OP_HASH, b));
    EXPECT_EQ(str_of(ol_call_function_1(c, I(9)), PRINT_REPR), "(2, 9)");
    // A native function has no length.
    EXPECT_EQ(raise_text([&] { ol_obj_len(fun); }), "TypeError: object of type 'function' has no len()");
}

// The prelude of a function named by string-table entry 1, with 3 state slots
// and no handlers, then a size field of 1 info byte and no cells.
const byte code[] = {0x10, 0x02, 0x01};
const uint16_t qstr_table[] = {OL_QSTR_main, OL_QSTR_value};

TEST_F(ObjFunTest, ByteCodeFunctionAttributes) {
    ol_module_context_t context = {{{nullptr}, ol_globals_get()}, {qstr_table, nullptr, 2, 0}};
    ol_obj_t defaults[2] = {ol_obj_new_tuple(1, std::initializer_list<ol_obj_t>{I(7)}.begin()), OL_OBJ_NULL};
    ol_obj_t fun = ol_obj_new_fun_bc(defaults, code, &context, nullptr);
    EXPECT_EQ(ol_obj_to_ptr<ol_obj_fun_bc_t>(fun)->extra_args[0], I(7));
    EXPECT_EQ(ol_obj_fun_get_name(fun), static_cast<qstr>(OL_QSTR_value));
    EXPECT_EQ(ol_load_attr(fun, OL_QSTR___name__), ol_obj_new_qstr(OL_QSTR_value));
    EXPECT_EQ(ol_load_attr(fun, OL_QSTR___globals__), ol_obj_from_ptr(ol_globals_get()));
    EXPECT_EQ(raise_text([&] { ol_store_attr(fun, OL_QSTR___name__, I(1)); }),
              "AttributeError: can't set attribute '__name__'");
    EXPECT_EQ(str_of(fun).rfind("<function value at ", 0), 0u);
}

// A generator object in a chosen state, without running any code.
ol_obj_t new_gen(const ol_module_context_t *context, bool started, bool finished) {
    ol_obj_t fun = ol_obj_new_fun_bc(nullptr, code, context, nullptr);
    ol_obj_gen_instance_t *gen = static_cast<ol_obj_gen_instance_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_gen_instance_t) + 3 * sizeof(ol_obj_t), &ol_type_gen_instance));
    gen->pend_exc = ol_const_none;
    gen->code_state.fun_bc = ol_obj_to_ptr<ol_obj_fun_bc_t>(fun);
    gen->code_state.n_state = 3;
    gen->code_state.ip = finished ? nullptr : code;
    gen->code_state.sp = started ? &gen->code_state.state[0] : &gen->code_state.state[0] - 1;
    return ol_obj_from_ptr(gen);
}

TEST_F(ObjFunTest, GeneratorStateMachine) {
    ol_module_context_t context = {{{nullptr}, ol_globals_get()}, {qstr_table, nullptr, 2, 0}};
    ol_obj_t done = new_gen(&context, true, true);
    // A finished generator keeps ending: iteration stops, send raises.
    EXPECT_EQ(ol_iternext(done), OL_OBJ_STOP_ITERATION);
    EXPECT_EQ(ol_iternext(done), OL_OBJ_STOP_ITERATION);
    ol_obj_t send = ol_load_attr(done, OL_QSTR_send);
    EXPECT_EQ(raise_text([&] { ol_call_function_1(send, ol_const_none); }), "StopIteration: ");
    EXPECT_EQ(ol_call_function_0(ol_load_attr(done, OL_QSTR_close)), ol_const_none);

    ol_obj_t fresh = new_gen(&context, false, false);
    ol_obj_t fresh_send = ol_load_attr(fresh, OL_QSTR_send);
    EXPECT_EQ(raise_text([&] { ol_call_function_1(fresh_send, I(5)); }),
              "TypeError: can't send non-None value to a just-started generator");

    // pend_throw returns the previous pending value and refuses while running.
    ol_obj_t pend = ol_load_attr(fresh, OL_QSTR_pend_throw);
    ol_obj_t exc = ol_obj_new_exception(&ol_type_ValueError);
    EXPECT_EQ(ol_call_function_1(pend, exc), ol_const_none);
    EXPECT_EQ(ol_call_function_1(pend, ol_const_none), exc);
    ol_obj_to_ptr<ol_obj_gen_instance_t>(fresh)->pend_exc = OL_OBJ_NULL;
    EXPECT_EQ(raise_text([&] { ol_call_function_1(pend, exc); }), "ValueError: generator already executing");
    EXPECT_EQ(raise_text([&] { ol_iternext(fresh); }), "ValueError: generator already executing");

    EXPECT_EQ(str_of(fresh).rfind("<generator object 'value' at ", 0), 0u);
    EXPECT_EQ(ol_getiter(fresh, nullptr), fresh);
}

}  // namespace

// A precompiled file may carry a signature with more continuation bytes than
// any real one: the function object reads it with the shared decoder, which
// drops the bits beyond a word instead of shifting past it (undefined, and
// caught by the sanitizer build) and skips the rest.
TEST(ObjFunSignature, OverlongSignatureIsReadWithoutShiftingPastAWord) {
    byte code[24];
    std::memset(code, 0xff, sizeof(code) - 1);
    code[sizeof(code) - 1] = 0x00;
    const byte *ip = code;
    ol_bc_signature_t sig;
    ol_bc_decode_signature(&ip, &sig);
    EXPECT_EQ(ip, code + sizeof(code));
    EXPECT_EQ(sig.n_exc_stack, 0x7fffu);  // bit 0 and one bit from each of 14 bytes
    ol_obj_fun_bc_t fun{};
    fun.bytecode = code;
    size_t n_state = 1;
    size_t n_exc_stack = 0;
    ol_obj_fun_bc_frame_size(&fun, &n_state, &n_exc_stack);
    EXPECT_EQ(n_state, sig.n_state);
    EXPECT_EQ(n_exc_stack, sig.n_exc_stack);
}

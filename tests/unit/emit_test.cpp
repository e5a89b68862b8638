// The code format and the emitter driven directly: operand encodings at their
// boundaries, the signature and size fields, the line table, jump shrinking
// with the repeated emit pass, dead code, and the module's constant table.
#include <vector>

#include "py/bc.h"
#include "py/emit.h"
#include "py/objexcept.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "tests/unit/test_support.h"

class EmitTest : public InterpreterTest {};

namespace {

typedef void (*body_fn_t)(emit_t *emit);

struct emitted_t {
    std::vector<byte> code;      // the whole fun_data
    std::vector<byte> bytecode;  // after the prelude and cells
    ol_bc_prelude_t prelude;
    int emit_passes;
};

// Runs the stack-size, code-size and emit passes over one scope as the
// compiler does, the emit pass until the sizes agree.
emitted_t run_passes(scope_t *scope, body_fn_t body, size_t n_labels = 8) {
    ol_emit_common_t ec;
    ol_emit_common_init(&ec, OL_QSTR_main);
    emit_t *emit = emit_bc_new(&ec);
    emit_bc_set_max_num_labels(emit, n_labels);
    emitted_t out{};
    for (int pass = OL_PASS_STACK_SIZE;; pass = pass < OL_PASS_EMIT ? pass + 1 : pass) {
        ec.ct_cur_child = 0;
        ol_emit_bc_start_pass(emit, static_cast<pass_kind_t>(pass), scope);
        body(emit);
        bool done = ol_emit_bc_end_pass(emit);
        if (pass == OL_PASS_EMIT) {
            out.emit_passes++;
            if (done) {
                break;
            }
        }
    }
    emit_bc_free(emit);
    const ol_raw_code_t *rc = scope->raw_code;
    EXPECT_EQ(rc->kind, OL_CODE_BYTECODE);
    out.code.assign(rc->fun_data, rc->fun_data + rc->fun_data_len);
    ol_bc_decode_prelude(rc->fun_data, &out.prelude);
    out.bytecode.assign(out.prelude.bytecode, rc->fun_data + rc->fun_data_len);
    return out;
}

scope_t *new_scope(scope_kind_t kind) { return scope_new(kind, 0, 0); }

std::vector<byte> bytes_of(std::initializer_list<int> b) { return std::vector<byte>(b.begin(), b.end()); }

}  // namespace

TEST_F(EmitTest, UintAndSintRoundTrip) {
    const ol_uint_t uvals[] = {0, 1, 127, 128, 16383, 16384, 0x7fffffff, 0xffffffff};
    for (ol_uint_t v : uvals) {
        byte buf[OL_ENCODE_UINT_MAX_BYTES];
        size_t n = ol_encode_uint(buf, v);
        EXPECT_EQ(n, ol_encode_uint(nullptr, v));
        const byte *p = buf;
        EXPECT_EQ(ol_decode_uint(&p), v);
        EXPECT_EQ(p, buf + n);
        EXPECT_EQ(ol_decode_uint_skip(buf), buf + n);
    }
    const ol_int_t svals[] = {0, 1, -1, 63, 64, -64, -65, 8191, 8192, -8193, OL_SMALL_INT_MAX, OL_SMALL_INT_MIN,
                              INT32_MAX, INT32_MIN};
    for (ol_int_t v : svals) {
        byte buf[OL_ENCODE_SINT_MAX_BYTES];
        size_t n = ol_encode_sint(buf, v);
        const byte *p = buf;
        EXPECT_EQ(ol_decode_sint(&p), v) << v;
        EXPECT_EQ(p, buf + n);
    }
    byte buf[8];
    EXPECT_EQ(ol_encode_uint(buf, 300), 2u);
    EXPECT_EQ(bytes_of({buf[0], buf[1]}), bytes_of({0x82, 0x2c}));
}

TEST_F(EmitTest, SmallIntForms) {
    struct {
        ol_int_t v;
        std::vector<byte> expect;
    } cases[] = {
        {47, bytes_of({0xaf})},
        {-16, bytes_of({0x70})},
        {0, bytes_of({0x80})},
        {48, bytes_of({0x22, 0x30})},
        {-17, bytes_of({0x22, 0x6f})},
        {63, bytes_of({0x22, 0x3f})},
        {64, bytes_of({0x22, 0x80, 0x40})},
        {-64, bytes_of({0x22, 0x40})},
        {-65, bytes_of({0x22, 0xff, 0x3f})},
    };
    for (auto &c : cases) {
        static ol_int_t value;
        value = c.v;
        scope_t *scope = new_scope(SCOPE_MODULE);
        emitted_t e = run_passes(scope, [](emit_t *emit) {
            ol_emit_bc_load_const_small_int(emit, value);
            ol_emit_bc_return_value(emit);
        });
        std::vector<byte> expect = c.expect;
        expect.push_back(OL_BC_RETURN_VALUE);
        EXPECT_EQ(e.bytecode, expect) << c.v;
    }
}

TEST_F(EmitTest, SignatureAndSizeRoundTrip) {
    const ol_bc_signature_t sigs[] = {
        {1, 0, 0, 0, 0, 0},       {16, 1, 0, 3, 0, 0},  {17, 2, 0x1f, 4, 1, 1},
        {300, 5, 0x0c, 9, 7, 3}, {2, 0, 0x01, 1, 0, 0},
    };
    for (const ol_bc_signature_t &s : sigs) {
        byte buf[16];
        size_t n = ol_bc_encode_signature(buf, &s);
        EXPECT_EQ(n, ol_bc_encode_signature(nullptr, &s));
        const byte *p = buf;
        ol_bc_signature_t d;
        ol_bc_decode_signature(&p, &d);
        EXPECT_EQ(p, buf + n);
        EXPECT_EQ(d.n_state, s.n_state);
        EXPECT_EQ(d.n_exc_stack, s.n_exc_stack);
        EXPECT_EQ(d.scope_flags, s.scope_flags);
        EXPECT_EQ(d.n_pos_args, s.n_pos_args);
        EXPECT_EQ(d.n_kwonly_args, s.n_kwonly_args);
        EXPECT_EQ(d.n_def_pos_args, s.n_def_pos_args);
    }
    // S = 2 - 1 = 1 in bits 3-6, E = 0, A = 1: one byte 0x09.
    ol_bc_signature_t one = {2, 0, 0, 1, 0, 0};
    byte b[4];
    ASSERT_EQ(ol_bc_encode_signature(b, &one), 1u);
    EXPECT_EQ(b[0], 0x09);
    // A generator flag needs a second byte: F's first bit is bit 6 of it.
    ol_bc_signature_t gen = {1, 0, OL_SCOPE_FLAG_GENERATOR, 0, 0, 0};
    ASSERT_EQ(ol_bc_encode_signature(b, &gen), 2u);
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0x40);

    const size_t sizes[][2] = {{0, 0}, {63, 1}, {64, 0}, {5, 3}, {1000, 300}};
    for (auto &sz : sizes) {
        byte buf[16];  // one bit of the cell count per byte
        size_t n = ol_bc_encode_size(buf, sz[0], sz[1]);
        const byte *p = buf;
        size_t info, cell;
        ol_bc_decode_size(&p, &info, &cell);
        EXPECT_EQ(p, buf + n);
        EXPECT_EQ(info, sz[0]);
        EXPECT_EQ(cell, sz[1]);
    }
}

TEST_F(EmitTest, FastSlotForms) {
    scope_t *scope = new_scope(SCOPE_FUNCTION);
    scope->num_locals = 17;
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_load_local(emit, qstr_from_str("x"), 15, OL_EMIT_IDOP_LOCAL_FAST);
        ol_emit_bc_load_local(emit, qstr_from_str("x"), 16, OL_EMIT_IDOP_LOCAL_FAST);
        ol_emit_bc_store_local(emit, qstr_from_str("x"), 15, OL_EMIT_IDOP_LOCAL_FAST);
        ol_emit_bc_store_local(emit, qstr_from_str("x"), 16, OL_EMIT_IDOP_LOCAL_FAST);
        ol_emit_bc_load_local(emit, qstr_from_str("x"), 2, OL_EMIT_IDOP_LOCAL_DEREF);
        ol_emit_bc_return_value(emit);
    });
    EXPECT_EQ(e.bytecode, bytes_of({0xbf, 0x24, 0x10, 0xcf, 0x26, 0x10, 0x25, 0x02, 0x63}));
    // Two values at most were on the stack.
    EXPECT_EQ(e.prelude.sig.n_state, 17u + 2u);
}

TEST_F(EmitTest, CodeAfterReturnIsDropped) {
    scope_t *scope = new_scope(SCOPE_MODULE);
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_load_const_tok(emit, 1);
        ol_emit_bc_return_value(emit);
        ol_emit_bc_load_const_small_int(emit, 5);
        ol_emit_bc_pop_top(emit);
        ol_emit_bc_label_assign(emit, 0);  // a label makes code reachable again
        ol_emit_bc_load_const_tok(emit, 2);
        ol_emit_bc_return_value(emit);
        ol_emit_bc_load_const_small_int(emit, 6);
        ol_emit_bc_return_value(emit);
    });
    EXPECT_EQ(e.bytecode, bytes_of({0x51, 0x63, 0x52, 0x63}));
}

// A forward jump over 100 bytes takes the long form; a jump over code whose
// own jumps shrink settles only after the emit pass runs again.
TEST_F(EmitTest, JumpsShrinkAndEmitPassRepeats) {
    scope_t *scope = new_scope(SCOPE_MODULE);
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_jump(emit, 0);
        ol_emit_bc_label_assign(emit, 1);
        for (int i = 0; i < 50; i++) {
            ol_emit_bc_load_const_small_int(emit, 1);
            ol_emit_bc_pop_top(emit);
        }
        ol_emit_bc_label_assign(emit, 0);
        ol_emit_bc_load_const_tok(emit, 1);
        ol_emit_bc_return_value(emit);
    });
    // d - 3 = 100 bytes of body: ulabel-style long form of a signed jump.
    ASSERT_GE(e.bytecode.size(), 3u);
    EXPECT_EQ(e.bytecode[0], OL_BC_JUMP);
    EXPECT_EQ(e.bytecode[1], ((100 + 0x4000) & 0x7f) | 0x80);
    EXPECT_EQ(e.bytecode[2], (100 + 0x4000) >> 7);
    EXPECT_EQ(e.bytecode.size(), 3u + 100u + 2u);

    // Jump A skips 56 bytes of body and three inner jumps. The code-size pass
    // measures A against the stack-size pass, where the three took 3 bytes
    // each (offset 66: long form); the first emit pass measures it against
    // short inner jumps (offset 63: short form), so the code shrinks and the
    // emit pass runs again.
    scope_t *scope2 = new_scope(SCOPE_MODULE);
    emitted_t e2 = run_passes(scope2, [](emit_t *emit) {
        ol_emit_bc_jump(emit, 0);
        for (unsigned k = 1; k <= 3; k++) {
            ol_emit_bc_label_assign(emit, k);
            ol_emit_bc_jump(emit, k + 3);
            ol_emit_bc_label_assign(emit, k + 3);
        }
        for (int i = 0; i < 28; i++) {
            ol_emit_bc_load_const_small_int(emit, 1);
            ol_emit_bc_pop_top(emit);
        }
        ol_emit_bc_label_assign(emit, 0);
        ol_emit_bc_load_const_tok(emit, 1);
        ol_emit_bc_return_value(emit);
    });
    EXPECT_EQ(e2.emit_passes, 2);
    ASSERT_GE(e2.bytecode.size(), 2u);
    EXPECT_EQ(e2.bytecode[0], OL_BC_JUMP);
    EXPECT_EQ(e2.bytecode[1], 0x40 + 62);
    EXPECT_EQ(e2.bytecode.size(), 2u + 6u + 56u + 2u);
    // Each inner jump goes to the next byte: offset 0.
    EXPECT_EQ(e2.bytecode[2], OL_BC_JUMP);
    EXPECT_EQ(e2.bytecode[3], 0x40);
}

// Random layouts of conditional jumps around the one-byte limits, forward
// and backward, over code that shrinks unevenly from pass to pass: every
// layout must settle without growing, every jump must land on its label, and
// a jump takes the long form only where the short one cannot reach.
namespace {
constexpr int LAYOUT_LABELS = 12;
struct layout_item_t {
    int kind;  // 0 filler run, 1 label, 2 signed jump, 3 unsigned jump
    int arg;
};
layout_item_t layout[64];
int layout_len;

void emit_layout(emit_t *emit) {
    for (int i = 0; i < layout_len; i++) {
        const layout_item_t &it = layout[i];
        if (it.kind == 0) {
            for (int k = 0; k < it.arg; k++) {
                ol_emit_bc_rot_two(emit);
            }
        } else if (it.kind == 1) {
            ol_emit_bc_label_assign(emit, static_cast<unsigned>(it.arg));
            ol_emit_bc_load_const_small_int(emit, it.arg);  // marks the label
            ol_emit_bc_pop_top(emit);
        } else {
            ol_emit_bc_load_const_tok(emit, 1);
            if (it.kind == 2) {
                ol_emit_bc_pop_jump_if(emit, true, static_cast<unsigned>(it.arg));
            } else {
                ol_emit_bc_jump_if_or_pop(emit, false, static_cast<unsigned>(it.arg));
            }
        }
    }
    ol_emit_bc_load_const_tok(emit, 1);
    ol_emit_bc_return_value(emit);
}
}  // namespace

TEST_F(EmitTest, RandomJumpLayoutsSettleAndLandOnTheirLabels) {
    uint32_t seed = 12345;
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
    };
    int long_jumps = 0;
    for (int round = 0; round < 400; round++) {
        // Labels at random places among filler runs and jumps.
        layout_len = 0;
        int label_at[LAYOUT_LABELS];
        int slots = 24;
        for (int i = 0; i < slots; i++) {
            layout[layout_len++] = {0, rnd(3) == 0 ? 10 + rnd(40) : rnd(6)};
        }
        for (int l = 0; l < LAYOUT_LABELS; l++) {
            label_at[l] = rnd(slots);
        }
        // Build the final list: at each slot, its labels, then its filler, then
        // maybe a jump.
        layout_item_t items[64];
        int n = 0;
        for (int i = 0; i < slots; i++) {
            for (int l = 0; l < LAYOUT_LABELS; l++) {
                if (label_at[l] == i) {
                    items[n++] = {1, l};
                }
            }
            items[n++] = layout[i];
            if (rnd(3) != 0) {
                int l = rnd(LAYOUT_LABELS);
                bool forward = label_at[l] > i;
                items[n++] = {forward && rnd(2) ? 3 : 2, l};
            }
        }
        std::copy(items, items + n, layout);
        layout_len = n;

        static emitted_t e;
        ol_obj_t exc = raised_by([] { e = run_passes(new_scope(SCOPE_MODULE), emit_layout, LAYOUT_LABELS); });
        ASSERT_EQ(exc, OL_OBJ_NULL) << "round " << round << ": " << str_of(exc);
        const std::vector<byte> &code = e.bytecode;
        int jumps = 0;
        for (size_t i = 0; i < code.size();) {
            byte op = code[i];
            size_t size = ol_bc_opcode_size(&code[i]);
            ASSERT_NE(size, 0u) << "round " << round;
            if (op >= OL_BC_POP_JUMP_IF_TRUE && op <= OL_BC_JUMP_IF_FALSE_OR_POP) {
                // The jump's label is the marker of its layout item.
                const byte *ptr = &code[i + 1];
                long off = op <= OL_BC_POP_JUMP_IF_FALSE ? static_cast<long>(ol_decode_slabel(&ptr))
                                                          : static_cast<long>(ol_decode_ulabel(&ptr));
                long target = static_cast<long>(ptr - code.data()) + off;
                int want = -1;
                for (int k = 0, seen = 0; k < layout_len; k++) {
                    if (layout[k].kind >= 2 && seen++ == jumps) {
                        want = layout[k].arg;
                    }
                }
                ASSERT_GE(target, 0);
                ASSERT_LT(static_cast<size_t>(target), code.size());
                EXPECT_EQ(code[target], 0x80 + want) << "round " << round << " jump " << jumps;
                // A long form only where the short one cannot reach.
                if (size == 3) {
                    long_jumps++;
                    long d = target - static_cast<long>(i);
                    EXPECT_TRUE(op <= OL_BC_POP_JUMP_IF_FALSE ? (d - 2 < -64 || d - 2 > 63) : d - 2 > 127)
                        << "round " << round;
                }
                jumps++;
            }
            i += size;
        }
    }
    EXPECT_GT(long_jumps, 100);
}

TEST_F(EmitTest, BackwardJumpOutOfRangeOverflows) {
    scope_t *scope = new_scope(SCOPE_MODULE);
    ol_obj_t exc = raised_by([scope] {
        run_passes(scope, [](emit_t *emit) {
            ol_emit_bc_label_assign(emit, 0);
            for (int i = 0; i < 9000; i++) {
                ol_emit_bc_load_const_small_int(emit, 1);
                ol_emit_bc_pop_top(emit);
            }
            ol_emit_bc_jump(emit, 0);
            ol_emit_bc_label_assign(emit, 1);
            ol_emit_bc_load_const_tok(emit, 1);
            ol_emit_bc_return_value(emit);
        });
    });
    ASSERT_NE(exc, OL_OBJ_NULL);
    EXPECT_TRUE(ol_obj_exception_match(exc, &ol_type_RuntimeError));
    EXPECT_EQ(str_of(exc), "bytecode overflow");
}

TEST_F(EmitTest, UnwindJumpForms) {
    scope_t *scope = new_scope(SCOPE_MODULE);
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_unwind_jump(emit, 0 | OL_EMIT_BREAK_FROM_FOR, 0);
        ol_emit_bc_label_assign(emit, 1);
        ol_emit_bc_unwind_jump(emit, 0 | OL_EMIT_BREAK_FROM_FOR, 2);
        ol_emit_bc_label_assign(emit, 2);
        ol_emit_bc_unwind_jump(emit, 0, 1);
        ol_emit_bc_label_assign(emit, 0);
        ol_emit_bc_load_const_tok(emit, 1);
        ol_emit_bc_return_value(emit);
    });
    EXPECT_EQ(e.bytecode, bytes_of({0x59, 0x59, 0x59, 0x59, 0x42, 0x40 + 6,  // pops, jump
                                    0x40, 0x40 + 4, 0x82,                    // 2 handlers, for
                                    0x40, 0x40 + 1, 0x01,                    // 1 handler
                                    0x51, 0x63}));
}

// The two cases worked out by hand and the lookup of every instruction.
TEST_F(EmitTest, LineTable) {
    scope_t *scope = new_scope(SCOPE_MODULE);
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_set_source_line(emit, 1);
        ol_emit_bc_load_const_small_int(emit, 1);  // offsets 0-2: line 1
        ol_emit_bc_load_const_small_int(emit, 2);
        ol_emit_bc_binary_op(emit, OL_BINARY_OP_ADD);
        ol_emit_bc_set_source_line(emit, 11);  // 3 bytes and 10 lines
        for (int i = 0; i < 20; i++) {         // offsets 3-42: line 11
            ol_emit_bc_dup_top(emit);
            ol_emit_bc_pop_top(emit);
        }
        ol_emit_bc_set_source_line(emit, 13);  // 40 bytes and 2 lines
        ol_emit_bc_set_source_line(emit, 12);  // never backwards
        ol_emit_bc_return_value(emit);         // offset 43: line 13
    });
    std::vector<byte> table(e.prelude.line_info, e.prelude.line_info_top);
    // (3 bytes, 10 lines) as one two-byte entry; (40 bytes, 2 lines) as
    // (31, 0) and (9, 2).
    EXPECT_EQ(table, bytes_of({0x83, 0x0a, 0x1f, 0x49}));
    EXPECT_EQ(ol_bc_get_line(e.prelude.line_info, e.prelude.line_info_top, 0), 1u);
    EXPECT_EQ(ol_bc_get_line(e.prelude.line_info, e.prelude.line_info_top, 2), 1u);
    EXPECT_EQ(ol_bc_get_line(e.prelude.line_info, e.prelude.line_info_top, 3), 11u);
    EXPECT_EQ(ol_bc_get_line(e.prelude.line_info, e.prelude.line_info_top, 42), 11u);
    EXPECT_EQ(ol_bc_get_line(e.prelude.line_info, e.prelude.line_info_top, 43), 13u);
}

// A closure over one cell with no parameters of its own: the cell arrives as
// positional slot 0, named "*".
TEST_F(EmitTest, ClosurePreludeNamesCellSlotStar) {
    scope_t *module = new_scope(SCOPE_MODULE);
    scope_t *parent = new_scope(SCOPE_FUNCTION);
    parent->parent = module;
    scope_t *scope = new_scope(SCOPE_FUNCTION);
    scope->parent = parent;
    scope->simple_name = qstr_from_str("g");
    scope_find_or_add_id(parent, qstr_from_str("x"), ID_INFO_KIND_LOCAL)->kind = ID_INFO_KIND_CELL;
    id_info_t *id = scope_find_or_add_id(scope, qstr_from_str("x"), ID_INFO_KIND_GLOBAL_IMPLICIT);
    scope_check_to_close_over(scope, id);
    EXPECT_EQ(id->kind, ID_INFO_KIND_FREE);
    scope_compute_things(scope);
    EXPECT_EQ(id->local_num, 0);
    EXPECT_EQ(scope->num_pos_args, 1);
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_load_local(emit, qstr_from_str("x"), 0, OL_EMIT_IDOP_LOCAL_DEREF);
        ol_emit_bc_return_value(emit);
    });
    EXPECT_EQ(e.prelude.sig.n_pos_args, 1u);
    EXPECT_EQ(e.prelude.n_cell, 0u);  // a free variable is not a cell of this body
    // String table of run_passes: 0 the file, then the name, then "*".
    EXPECT_EQ(ol_bc_prelude_name_index(&e.prelude), 1u);
    EXPECT_EQ(ol_bc_prelude_arg_name_index(&e.prelude, 0), 2u);
    EXPECT_EQ(e.bytecode, bytes_of({0x25, 0x00, 0x63}));
}

TEST_F(EmitTest, CellBytesFollowCodeInfo) {
    scope_t *scope = new_scope(SCOPE_FUNCTION);
    scope_find_or_add_id(scope, qstr_from_str("a"), ID_INFO_KIND_LOCAL);
    scope_find_or_add_id(scope, qstr_from_str("b"), ID_INFO_KIND_CELL);
    scope_compute_things(scope);
    emitted_t e = run_passes(scope, [](emit_t *emit) {
        ol_emit_bc_load_const_tok(emit, 1);
        ol_emit_bc_return_value(emit);
    });
    ASSERT_EQ(e.prelude.n_cell, 1u);
    EXPECT_EQ(e.prelude.cells[0], 1);  // cells are numbered after plain locals
    EXPECT_EQ(e.bytecode, bytes_of({0x51, 0x63}));
}

TEST_F(EmitTest, ConstantsAreDeduplicatedStrictly) {
    ol_emit_common_t ec;
    ol_emit_common_init(&ec, OL_QSTR_main);
    ol_obj_t t12[] = {ol_obj_new_small_int(1), ol_obj_new_small_int(2)};
    ol_obj_t t12f[] = {ol_obj_new_small_int(1), ol_obj_new_float(2.0f)};
    size_t zero = ol_emit_common_use_const_obj(&ec, ol_obj_new_float(0.0f));
    EXPECT_NE(ol_emit_common_use_const_obj(&ec, ol_obj_new_float(-0.0f)), zero);
    EXPECT_EQ(ol_emit_common_use_const_obj(&ec, ol_obj_new_float(0.0f)), zero);
    size_t one = ol_emit_common_use_const_obj(&ec, ol_obj_new_small_int(1));
    EXPECT_NE(ol_emit_common_use_const_obj(&ec, ol_const_true), one);
    EXPECT_NE(ol_emit_common_use_const_obj(&ec, ol_obj_new_float(1.0f)), one);
    size_t t = ol_emit_common_use_const_obj(&ec, ol_obj_new_tuple(2, t12));
    EXPECT_EQ(ol_emit_common_use_const_obj(&ec, ol_obj_new_tuple(2, t12)), t);
    EXPECT_NE(ol_emit_common_use_const_obj(&ec, ol_obj_new_tuple(2, t12f)), t);
    EXPECT_EQ(ec.const_obj_len, 7u);
    // The string table starts with the file name; new strings take the next
    // index, known ones keep theirs.
    EXPECT_EQ(ol_emit_common_use_qstr(&ec, OL_QSTR_main), 0u);
    EXPECT_EQ(ol_emit_common_use_qstr(&ec, qstr_from_str("x")), 1u);
    EXPECT_EQ(ol_emit_common_use_qstr(&ec, qstr_from_str("y")), 2u);
    EXPECT_EQ(ol_emit_common_use_qstr(&ec, qstr_from_str("x")), 1u);
    uint16_t table[3];
    ol_emit_common_qstr_table(&ec, table);
    EXPECT_EQ(table[0], OL_QSTR_main);
    EXPECT_EQ(table[2], qstr_from_str("y"));
}

TEST_F(EmitTest, OpcodeSizes) {
    const std::vector<byte> cases[] = {
        bytes_of({0x59}), bytes_of({0x11, 0x81, 0x00}), bytes_of({0x42, 0x40}), bytes_of({0x42, 0x80, 0x80}),
        bytes_of({0x40, 0x40, 0x02}), bytes_of({0x20, 0x03, 0x01}), bytes_of({0x22, 0xff, 0x3f}),
        bytes_of({0xd7}),
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ol_bc_opcode_size(c.data()), c.size()) << int(c[0]);
    }
    const byte bad = 0x00;
    EXPECT_EQ(ol_bc_opcode_size(&bad), 0u);
}

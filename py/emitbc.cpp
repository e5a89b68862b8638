// The bytecode emitter. The counting passes write into scratch bytes and only
// advance the offsets; the emit pass writes into a buffer sized by the
// code-size pass. Jumps shrink as label offsets settle, so the emit pass may
// run again in the same buffer until the sizes stop changing.
#include <cmath>
#include <cstring>

#include "py/emit.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "py/state.h"

// ---------------------------------------------------------------------------
// The module's string and constant tables.

void ol_emit_common_init(ol_emit_common_t *ec, qstr source_file) {
    // Clearing comes first: the map and the constant list start empty, and the file name must be
    // the first string entered so that it gets index 0.
    std::memset(ec, 0, sizeof(*ec));
    ol_map_init(&ec->qstr_map, 0);
    ol_emit_common_use_qstr(ec, source_file);
}

// Frees the two tables but not the children array. The lengths keep their old values, so the
// record needs ol_emit_common_init before another use.
void ol_emit_common_deinit(ol_emit_common_t *ec) {
    ol_map_deinit(&ec->qstr_map);
    m_del(ec->const_obj_list);
    ec->const_obj_list = nullptr;
}

// The map is walked in slot order, not index order; each entry's value says where its string goes.
// The caller's table must have room for qstr_map.used entries.
void ol_emit_common_qstr_table(const ol_emit_common_t *ec, uint16_t *table) {
    const ol_map_t *map = &ec->qstr_map;
    for (size_t i = 0; i < map->alloc; i++) {
        if (ol_map_slot_is_filled(map, i)) {
            table[ol_obj_small_int_value(map->table[i].value)] = static_cast<uint16_t>(ol_obj_qstr_value(map->table[i].key));
        }
    }
}

size_t ol_emit_common_use_qstr(ol_emit_common_t *ec, qstr qst) {
    ol_map_elem_t *elem = ol_map_lookup(&ec->qstr_map, ol_obj_new_qstr(qst), OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    // A null value marks an entry the lookup has just added. The count already includes it, so
    // used - 1 is the next free index: the first string gets 0, the second 1. A string met again
    // keeps its index, so later passes write the same operand.
    if (elem->value == OL_OBJ_NULL) {
        elem->value = ol_obj_new_small_int(static_cast<ol_int_t>(ec->qstr_map.used - 1));
    }
    return static_cast<size_t>(ol_obj_small_int_value(elem->value));
}

bool ol_emit_common_const_equal(ol_obj_t a, ol_obj_t b) {
    // Floats are settled before the general comparison because numeric equality is too loose here:
    // 1 and 1.0 compare equal, and so do 0.0 and -0.0, but sharing one table entry would change
    // what the program loads.
    if (ol_obj_is_float(a) || ol_obj_is_float(b)) {
        if (!ol_obj_is_float(a) || !ol_obj_is_float(b)) {
            return false;
        }
        ol_float_t fa = ol_obj_float_get(a);
        ol_float_t fb = ol_obj_float_get(b);
        return fa == fb && std::signbit(fa) == std::signbit(fb);
    }
    // True and 1 are equal in Python as well, so the types must match before the values are
    // compared.
    if (ol_obj_get_type(a) != ol_obj_get_type(b)) {
        return false;
    }
    if (ol_obj_is_type(a, &ol_type_tuple)) {
        size_t len_a, len_b;
        ol_obj_t *items_a, *items_b;
        ol_obj_get_array(a, &len_a, &items_a);
        ol_obj_get_array(b, &len_b, &items_b);
        if (len_a != len_b) {
            return false;
        }
        // The strict test is repeated for the elements, so (1, 2) and (1.0, 2) stay two constants
        // although Python calls them equal.
        for (size_t i = 0; i < len_a; i++) {
            if (!ol_emit_common_const_equal(items_a[i], items_b[i])) {
                return false;
            }
        }
        return true;
    }
    return ol_obj_equal(a, b);
}

// A linear search returns the index of an equal constant, otherwise the object is appended.
// Entries are not moved or removed, so an index stays valid once it has been written into
// bytecode.
size_t ol_emit_common_use_const_obj(ol_emit_common_t *ec, ol_obj_t obj) {
    for (size_t i = 0; i < ec->const_obj_len; i++) {
        if (ol_emit_common_const_equal(ec->const_obj_list[i], obj)) {
            return i;
        }
    }
    if (ec->const_obj_len >= ec->const_obj_alloc) {
        // The list grows from 0 to 4, 12 and then 28 entries. The doubling keeps appends cheap and
        // the + 4 gets an empty list started.
        size_t alloc = ec->const_obj_alloc * 2 + 4;
        ec->const_obj_list = m_renew(ec->const_obj_list, alloc);
        ec->const_obj_alloc = alloc;
    }
    ec->const_obj_list[ec->const_obj_len] = obj;
    return ec->const_obj_len++;
}

// ---------------------------------------------------------------------------
// The emitter record.

emit_t *emit_bc_new(ol_emit_common_t *emit_common) {
    // Just the shared state is set here. The code relies on the record's other pointers being null
    // at first, since label_offsets and jump_sizes are released before their first assignment.
    emit_t *emit = m_new<emit_t>(1);
    emit->emit_common = emit_common;
    return emit;
}

// Replacing the array drops the offsets of the pass before. This belongs before the passes of a
// scope, not between them, because forward jumps read the previous pass's offsets. With no labels
// the array is null.
void emit_bc_set_max_num_labels(emit_t *emit, size_t max_num_labels) {
    emit->max_num_labels = max_num_labels;
    m_del(emit->label_offsets);
    emit->label_offsets = max_num_labels ? m_new<size_t>(max_num_labels) : nullptr;
}

// code_base is not released: a finished emit pass has handed it to the raw code and cleared the
// pointer.
void emit_bc_free(emit_t *emit) {
    m_del(emit->jump_sizes);
    m_del(emit->label_offsets);
    m_del(emit);
}

// ---------------------------------------------------------------------------
// Low-level writers. In the emit pass a write outside the sizes of the
// code-size pass is refused and reported as an overflow at the end of the pass.

static byte *code_info_space(emit_t *emit, size_t n) {
    OL_ASSERT(n <= sizeof(emit->dummy_data));
    size_t at = emit->code_info_offset;
    // The offset advances in the counting passes and on a refused write too, so at the end of a
    // pass it gives the full length the code wanted.
    emit->code_info_offset += n;
    if (emit->pass < OL_PASS_EMIT) {
        return emit->dummy_data;
    }
    if (at + n > emit->code_info_size) {
        emit->overflow = true;
        return emit->dummy_data;
    }
    return emit->code_base + at;
}

static byte *bytecode_space(emit_t *emit, size_t n) {
    OL_ASSERT(n <= sizeof(emit->dummy_data));
    size_t at = emit->bytecode_offset;
    emit->bytecode_offset += n;
    if (emit->pass < OL_PASS_EMIT) {
        return emit->dummy_data;
    }
    if (at + n > emit->bytecode_size) {
        emit->overflow = true;
        return emit->dummy_data;
    }
    // The bytecode lies directly behind the code info in one buffer. With a code_info_size of 12,
    // bytecode offset 5 is byte 17. If the code info comes out shorter than that size, the
    // bytecode sits in the wrong place and must be written again.
    return emit->code_base + emit->code_info_size + at;
}

// The scratch area holds five bytes, so longer data goes out in pieces: 12 bytes as 5, 5 and 2.
// Each piece starts where the last one ended, so the result is contiguous.
static void code_info_bytes(emit_t *emit, const byte *data, size_t n) {
    while (n > 0) {
        size_t k = n < sizeof(emit->dummy_data) ? n : sizeof(emit->dummy_data);
        std::memcpy(code_info_space(emit, k), data, k);
        data += k;
        n -= k;
    }
}

static void bytecode_bytes(emit_t *emit, const byte *data, size_t n) {
    while (n > 0) {
        size_t k = n < sizeof(emit->dummy_data) ? n : sizeof(emit->dummy_data);
        std::memcpy(bytecode_space(emit, k), data, k);
        data += k;
        n -= k;
    }
}

static void code_info_uint(emit_t *emit, ol_uint_t v) {
    byte buf[OL_ENCODE_UINT_MAX_BYTES];
    code_info_bytes(emit, buf, ol_encode_uint(buf, v));
}

static void code_info_qstr(emit_t *emit, qstr qst) {
    code_info_uint(emit, ol_emit_common_use_qstr(emit->emit_common, qst));
}

// The accounted change of stack depth of an opcode with operand n (for the
// closure opcodes n is the raw byte after the child index).
static int stack_effect(byte op, ol_uint_t n) {
    const ol_bc_opcode_info_t *info = ol_bc_opcode_info(op);
    // Calls pack two counts into the operand, positional arguments in the low byte and keyword
    // arguments in the next. For f(a, b, c=1) it is 2 | 1 << 8 = 258, which gives np = 2 and nk =
    // 1.
    int np = static_cast<int>(n & 0xff);
    int nk = static_cast<int>((n >> 8) & 0xff);
    switch (info->stack) {
        case OL_BC_STACK_FIXED:
            return info->delta;
        // N values are taken and one result is pushed, so n = 3 changes the depth by -2.
        case OL_BC_STACK_1_MINUS_N:
            return 1 - static_cast<int>(n);
        case OL_BC_STACK_MINUS_1_MINUS_N:
            return -1 - static_cast<int>(n);
        case OL_BC_STACK_N_MINUS_1:
            return static_cast<int>(n) - 1;
        // One sequence is replaced by np items, a list and nk items, so the list cancels the
        // sequence. For a, *b, c the change is 1 + 1 = 2.
        case OL_BC_STACK_UNPACK_EX:
            return np + nk;
        // A keyword argument takes two slots, name and value. The result takes the slot of the
        // callable, so 2 positional and 1 keyword argument change the depth by -4.
        case OL_BC_STACK_CALL:
            return -(np + 2 * nk);
        case OL_BC_STACK_CALL_VAR:
            return -(np + 2 * nk + 1);
        case OL_BC_STACK_CALL_METHOD_VAR:
            return -(np + 2 * nk + 2);
        // The low two bits are the collection type written by ol_emit_bc_store_comp. Type 1 is a
        // dict, whose element is a key and a value, so two slots go instead of one.
        case OL_BC_STACK_STORE_COMP:
            return (n & 3) == 1 ? -2 : -1;
        case OL_BC_STACK_WITH_CLEANUP:
            return 2;  // the -4 that follows is accounted by with_cleanup
    }
    return 0;
}

void ol_emit_bc_adjust_stack_size(emit_t *emit, int delta) {
    if (emit->pass == OL_PASS_SCOPE) {
        return;
    }
    // The writers call this before they look at suppress, so the depth is tracked through
    // unreachable code too and is right again at the next label.
    emit->stack_size += delta;
    OL_ASSERT(emit->stack_size >= 0);
    // scope->stack_size keeps the greatest depth seen. It is complete only after the stack-size
    // pass, and the next passes put it into the prelude as part of n_state.
    if (emit->stack_size > emit->scope->stack_size) {
        emit->scope->stack_size = static_cast<uint16_t>(emit->stack_size);
    }
}

// Opcode without operand, or with its operand folded into the byte.
static void emit_op(emit_t *emit, byte op, int stack_adj) {
    ol_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress || emit->pass == OL_PASS_SCOPE) {
        return;
    }
    *bytecode_space(emit, 1) = op;
}

// Leaves the accounted depth alone. It serves for operand bytes that follow an opcode and for pops
// whose effect is accounted elsewhere.
static void emit_raw_byte(emit_t *emit, byte b) {
    if (emit->suppress || emit->pass == OL_PASS_SCOPE) {
        return;
    }
    *bytecode_space(emit, 1) = b;
}

static void emit_op_uint(emit_t *emit, byte op, ol_uint_t n) {
    // The operand may be a count that decides how many slots are used, so it goes into the stack
    // effect as well as into the code.
    ol_emit_bc_adjust_stack_size(emit, stack_effect(op, n));
    if (emit->suppress || emit->pass == OL_PASS_SCOPE) {
        return;
    }
    byte buf[1 + OL_ENCODE_UINT_MAX_BYTES];
    buf[0] = op;
    bytecode_bytes(emit, buf, 1 + ol_encode_uint(buf + 1, n));
}

// The scope pass writes nothing but still enters the string, so the string
// table follows the order of use in the source (the prelude's names come
// later, when the first counting pass writes them).
static void emit_op_qstr(emit_t *emit, byte op, qstr qst) {
    // Here the operand is an index into the string table, not a count, so the effect is looked up
    // with 0.
    ol_emit_bc_adjust_stack_size(emit, stack_effect(op, 0));
    // Tested before the string is entered, so a name used just in unreachable code does not get a
    // table entry from here.
    if (emit->suppress) {
        return;
    }
    ol_uint_t idx = ol_emit_common_use_qstr(emit->emit_common, qst);
    if (emit->pass == OL_PASS_SCOPE) {
        return;
    }
    byte buf[1 + OL_ENCODE_UINT_MAX_BYTES];
    buf[0] = op;
    bytecode_bytes(emit, buf, 1 + ol_encode_uint(buf + 1, idx));
}

// Jumps: the long form (opcode and two operand bytes) until offsets are known,
// then the short form wherever the offset fits one byte. A backward label has
// its offset of this pass. A forward one still has the previous pass's, so the
// jump is measured from where it stood in that pass: every jump then needs at
// most the size it had before, the code never grows, and once two passes
// agree on the sizes every measured distance is exact.
static void emit_op_label(emit_t *emit, int stack_adj, byte op, unsigned label) {
    ol_emit_bc_adjust_stack_size(emit, stack_adj);
    if (emit->suppress || emit->pass == OL_PASS_SCOPE) {
        return;
    }
    // The order of the opcodes carries meaning: jumps numbered up to OL_BC_POP_JUMP_IF_FALSE can
    // go both ways, later ones only forward. A new jump opcode must be numbered on the right side
    // of this line.
    bool is_signed = op <= OL_BC_POP_JUMP_IF_FALSE;
    // Jumps are matched between passes by their order of emission. The passes must therefore emit
    // the same jumps in the same order, or a jump would be compared with the size of another one.
    size_t seq = emit->jump_seq++;
    byte *p;
    // Label offsets are not known yet, so three bytes are reserved. jump_seq counts these jumps,
    // and the next pass sizes its array from it.
    if (emit->pass == OL_PASS_STACK_SIZE) {
        p = bytecode_space(emit, 3);
        p[0] = op;
        p[1] = 0x80;
        p[2] = 0x80;
        return;
    }
    OL_ASSERT(label < emit->max_num_labels && seq < emit->jump_count);
    size_t prev_size = emit->jump_sizes[seq];
    size_t target = emit->label_offsets[label];
    // Say the code has already shrunk by 2 bytes and this jump is at 8: it stood at 10 before. A
    // forward label still recorded at 40 gives d = 40 - 10 = 30. A backward label already set to 4
    // in this pass gives d = 4 - 8 = -4.
    size_t prev_at = emit->bytecode_offset + emit->offset_shift;
    long d = target > prev_at ? static_cast<long>(target - prev_at)
                              : static_cast<long>(target) - static_cast<long>(emit->bytecode_offset);
    // Offsets count from the end of the instruction, two bytes in the short form. One byte with
    // bit 7 clear holds 0 to 127, or -64 to 63 with a bias of 0x40: d = -4 gives off = -6, stored
    // as 58.
    long off = d - 2;
    bool is_short = is_signed ? (off >= -64 && off <= 63) : (off >= 0 && off <= 127);
    size_t size = is_short ? 2 : 3;
    OL_ASSERT(size <= prev_size);
    emit->jump_sizes[seq] = static_cast<byte>(size);
    p = bytecode_space(emit, size);
    // Must follow the bytecode_space call and precede the next jump. Jumps are the sole source of
    // this shift, so the other instructions must keep their length from pass to pass.
    emit->offset_shift += prev_size - size;
    p[0] = op;
    if (is_short) {
        p[1] = static_cast<byte>(is_signed ? off + 0x40 : off);
        return;
    }
    // The long form ends one byte later, hence d - 3. Its 15 bits are split into 7 low bits with
    // bit 7 set as the mark of the long form, then 8 high bits. An unsigned off of 200 becomes
    // 0xC8 and 0x01.
    off = d - 3;
    long v = is_signed ? off + 0x4000 : off;
    if (v < 0 || v > 0x7fff) {
        emit->overflow = true;
    }
    p[1] = static_cast<byte>((v & 0x7f) | 0x80);
    p[2] = static_cast<byte>((v >> 7) & 0xff);
}

// ---------------------------------------------------------------------------
// Passes.

// Name of parameter slot i; slots that belong to no parameter (closed-over
// cells) are named "*", which no argument can have.
static qstr param_name_of_slot(const scope_t *scope, size_t slot) {
    // A parameter's local number is its argument slot, so the search goes by number and not by the
    // order of id_info.
    for (size_t i = 0; i < scope->id_info_len; i++) {
        const id_info_t *id = &scope->id_info[i];
        if ((id->flags & ID_FLAG_IS_PARAM) && id->local_num == slot) {
            return id->qst;
        }
    }
    return OL_QSTR__star_;
}

// Resets what is counted anew in each pass. The label offsets, jump sizes, n_info, n_cell and the
// code sizes are kept on purpose, because the new pass reads the results of the one before.
void ol_emit_bc_start_pass(emit_t *emit, pass_kind_t pass, scope_t *scope) {
    emit->pass = pass;
    emit->stack_size = 0;
    emit->suppress = false;
    emit->scope = scope;
    emit->last_source_line_offset = 0;
    emit->last_source_line = 1;
    emit->code_info_offset = 0;
    emit->bytecode_offset = 0;
    emit->overflow = false;
    if (pass == OL_PASS_CODE_SIZE) {
        // Every jump of the stack-size pass took the long form.
        m_del(emit->jump_sizes);
        // jump_seq still holds the stack-size pass's count here, so this has to come before it is
        // set back to zero below.
        emit->jump_count = emit->jump_seq;
        emit->jump_sizes = nullptr;
        if (emit->jump_count > 0) {
            emit->jump_sizes = m_new<byte>(emit->jump_count);
            std::memset(emit->jump_sizes, 3, emit->jump_count);
        }
    }
    emit->jump_seq = 0;
    emit->offset_shift = 0;
    if (pass == OL_PASS_SCOPE) {
        return;
    }

    ol_bc_signature_t sig;
    // In the stack-size pass scope->stack_size is not final yet. That does no harm to the result,
    // as this prelude goes to the scratch bytes and is built again in the later passes.
    sig.n_state = scope->num_locals + scope->stack_size;
    if (sig.n_state == 0) {
        sig.n_state = 1;  // the interpreter keeps a raised exception in a state slot
    }
    sig.n_exc_stack = scope->exc_stack_size;
    sig.scope_flags = scope->scope_flags & 0x1f;
    sig.n_pos_args = scope->num_pos_args;
    sig.n_kwonly_args = scope->num_kwonly_args;
    sig.n_def_pos_args = scope->num_def_pos_args;
    byte buf[16];
    code_info_bytes(emit, buf, ol_bc_encode_signature(buf, &sig));

    // The stack-size pass has no measured sizes to write. Later passes write those of the pass
    // before, since the field stands ahead of the data it describes; ol_emit_bc_end_pass checks
    // whether they still held.
    if (pass >= OL_PASS_CODE_SIZE) {
        emit->n_info_written = emit->n_info;
        emit->n_cell_written = emit->n_cell;
        code_info_bytes(emit, buf, ol_bc_encode_size(buf, emit->n_info, emit->n_cell));
    }

    // Taken after the signature and the size field, so n_info covers the names and the line table
    // but neither of those two.
    emit->code_info_start = emit->code_info_offset;
    code_info_qstr(emit, scope->simple_name);
    for (size_t i = 0; i < static_cast<size_t>(scope->num_pos_args + scope->num_kwonly_args); i++) {
        code_info_qstr(emit, param_name_of_slot(scope, i));
    }
}

bool ol_emit_bc_end_pass(emit_t *emit) {
    if (emit->pass == OL_PASS_SCOPE) {
        return true;
    }
    // A depth other than zero at the end means that some instruction was accounted with the wrong
    // effect or that a branch was left unbalanced.
    OL_ASSERT(emit->stack_size == 0);

    // Measured before the cells are appended, so the cell list is counted by n_cell alone.
    emit->n_info = emit->code_info_offset - emit->code_info_start;
    emit->n_cell = 0;
    const scope_t *scope = emit->scope;
    for (size_t i = 0; i < scope->id_info_len; i++) {
        const id_info_t *id = &scope->id_info[i];
        if (id->kind == ID_INFO_KIND_CELL) {
            // Each cell's local number is stored in a single byte.
            OL_ASSERT(id->local_num <= 255);
            *code_info_space(emit, 1) = static_cast<byte>(id->local_num);
            emit->n_cell++;
        }
    }

    if (emit->pass == OL_PASS_CODE_SIZE) {
        emit->code_info_size = emit->code_info_offset;
        emit->bytecode_size = emit->bytecode_offset;
        emit->code_alloc = emit->code_info_size + emit->bytecode_size;
        // One buffer for both parts. Later passes do not need more room, so it also serves when
        // the emit pass is repeated.
        emit->code_base = m_new<byte>(emit->code_alloc);
    } else if (emit->pass == OL_PASS_EMIT) {
        // Code never grows (see emit_op_label); a write past the sizes would be
        // a fault of the emitter, and a jump too far is caught in the pass
        // whose distances are final.
        bool grew = emit->code_info_offset > emit->code_info_size || emit->bytecode_offset > emit->bytecode_size;
        // If the code-size pass counted 120 bytes of bytecode and this pass wrote 118, some labels
        // have moved and jumps to them may be off. A shorter code info alone is reason enough to
        // repeat, because the start of the bytecode depends on its size.
        if (!grew && (emit->code_info_offset != emit->code_info_size || emit->bytecode_offset != emit->bytecode_size ||
                      emit->n_info != emit->n_info_written || emit->n_cell != emit->n_cell_written)) {
            // Shorter jumps moved the labels: write again with the new sizes.
            emit->code_info_size = emit->code_info_offset;
            emit->bytecode_size = emit->bytecode_offset;
            return false;
        }
        if (emit->overflow) {
            ol_raise_RuntimeError(OL_ERROR_TEXT("bytecode overflow"));
        }
        ol_emit_common_t *ec = emit->emit_common;
        // The raw code gets the settled length, which can be less than code_alloc, and takes over
        // the buffer and the children array.
        ol_emit_glue_assign_bytecode(scope->raw_code, emit->code_base, emit->code_info_size + emit->bytecode_size,
                                     ec->children, ec->ct_cur_child, scope->scope_flags);
        emit->code_base = nullptr;
    }
    return true;
}

void ol_emit_bc_set_source_line(emit_t *emit, size_t line) {
    // The table can only step forward, so code from an earlier line is counted to the latest line
    // recorded. From optimisation level 3 on no line table is written.
    if (emit->pass == OL_PASS_SCOPE || OL_STATE_VM(ol_optimise_value) >= 3 || line <= emit->last_source_line) {
        return;
    }
    size_t bytes = emit->bytecode_offset - emit->last_source_line_offset;
    size_t lines = line - emit->last_source_line;
    while (bytes > 0 || lines > 0) {
        size_t b;
        size_t l;
        // One-byte entries hold up to 31 bytes of code and 3 lines, so up to 6 lines need no more
        // than two of them. The two-byte form has only 4 bits for the bytes, which rules it out
        // above 15.
        if (lines <= 6 || bytes > 15) {
            b = bytes < 31 ? bytes : 31;
            // The lines wait until the last of the bytes is written, or the new line would start
            // too early. For 40 bytes and 2 lines the entries are 0x1F (31 bytes, 0 lines) and
            // 0x49 (9 bytes, 2 lines).
            l = bytes <= 31 ? (lines < 3 ? lines : 3) : 0;
            *code_info_space(emit, 1) = static_cast<byte>(b | (l << 5));
        } else {
            b = bytes;
            l = lines < 2047 ? lines : 2047;
            byte *p = code_info_space(emit, 2);
            // Bit 7 marks the two-byte form; three high line bits and four byte bits follow, then
            // the low eight line bits. For 4 bytes and 300 lines this gives 0x94 and 0x2C.
            p[0] = static_cast<byte>(0x80 | ((l >> 4) & 0x70) | b);
            p[1] = static_cast<byte>(l & 0xff);
        }
        bytes -= b;
        lines -= l;
    }
    emit->last_source_line_offset = emit->bytecode_offset;
    emit->last_source_line = line;
}

void ol_emit_bc_label_assign(emit_t *emit, unsigned label) {
    // A label can be reached by a jump, so writing resumes here even after a return or an
    // unconditional jump.
    emit->suppress = false;
    if (emit->pass == OL_PASS_SCOPE) {
        return;
    }
    OL_ASSERT(label < emit->max_num_labels);
    if (emit->pass > OL_PASS_STACK_SIZE) {
        // Code only shrinks from pass to pass, so labels only move down.
        OL_ASSERT(emit->label_offsets[label] >= emit->bytecode_offset);
    }
    // Until this store the entry holds the previous pass's offset, and that is how emit_op_label
    // tells a forward label from a backward one.
    emit->label_offsets[label] = emit->bytecode_offset;
}

// ---------------------------------------------------------------------------
// Constants and names.

void ol_emit_bc_load_const_tok(emit_t *emit, int false_none_true) {
    // Depends on the three opcodes being consecutive in the order False, None, True.
    emit_op(emit, static_cast<byte>(OL_BC_LOAD_CONST_FALSE + false_none_true), 1);
}

void ol_emit_bc_load_const_ellipsis(emit_t *emit) { ol_emit_bc_load_const_obj(emit, ol_const_ellipsis()); }

void ol_emit_bc_load_const_small_int(emit_t *emit, ol_int_t v) {
    if (v >= OL_BC_LOAD_CONST_SMALL_INT_MULTI_MIN && v <= OL_BC_LOAD_CONST_SMALL_INT_MULTI_MAX) {
        // Small values are folded into the opcode as 0x80 + v, so negative ones land below 0x80.
        // The range must stay clear of the other opcodes.
        emit_op(emit, static_cast<byte>(0x80 + v), 1);
        return;
    }
    ol_emit_bc_adjust_stack_size(emit, 1);
    if (emit->suppress || emit->pass == OL_PASS_SCOPE) {
        return;
    }
    byte buf[1 + OL_ENCODE_SINT_MAX_BYTES];
    buf[0] = OL_BC_LOAD_CONST_SMALL_INT;
    bytecode_bytes(emit, buf, 1 + ol_encode_sint(buf + 1, v));
}

void ol_emit_bc_load_const_str(emit_t *emit, qstr qst) { emit_op_qstr(emit, OL_BC_LOAD_CONST_STRING, qst); }

void ol_emit_bc_load_const_obj(emit_t *emit, ol_obj_t obj) {
    // Unreachable constants are kept out of the table, and the scope pass does not enter any. The
    // depth is adjusted by hand because emit_op_uint, which does it otherwise, is not reached.
    if (emit->suppress || emit->pass == OL_PASS_SCOPE) {
        ol_emit_bc_adjust_stack_size(emit, 1);
        return;
    }
    emit_op_uint(emit, OL_BC_LOAD_CONST_OBJ, ol_emit_common_use_const_obj(emit->emit_common, obj));
}

void ol_emit_bc_load_null(emit_t *emit) { emit_op(emit, OL_BC_LOAD_NULL, 1); }

void ol_emit_bc_load_local(emit_t *emit, qstr, size_t local_num, int kind) {
    // The first fast slots have one-byte opcodes with the slot number folded in. Cells and higher
    // slots take an operand. The name is unused; it is there so that the signature fits the id-ops
    // table.
    if (kind == OL_EMIT_IDOP_LOCAL_FAST && local_num < OL_BC_FAST_MULTI_NUM) {
        emit_op(emit, static_cast<byte>(OL_BC_LOAD_FAST_MULTI + local_num), 1);
    } else {
        emit_op_uint(emit, kind == OL_EMIT_IDOP_LOCAL_FAST ? OL_BC_LOAD_FAST_N : OL_BC_LOAD_DEREF, local_num);
    }
}

void ol_emit_bc_store_local(emit_t *emit, qstr, size_t local_num, int kind) {
    if (kind == OL_EMIT_IDOP_LOCAL_FAST && local_num < OL_BC_FAST_MULTI_NUM) {
        emit_op(emit, static_cast<byte>(OL_BC_STORE_FAST_MULTI + local_num), -1);
    } else {
        emit_op_uint(emit, kind == OL_EMIT_IDOP_LOCAL_FAST ? OL_BC_STORE_FAST_N : OL_BC_STORE_DEREF, local_num);
    }
}

void ol_emit_bc_delete_local(emit_t *emit, qstr, size_t local_num, int kind) {
    emit_op_uint(emit, kind == OL_EMIT_IDOP_LOCAL_FAST ? OL_BC_DELETE_FAST : OL_BC_DELETE_DEREF, local_num);
}

void ol_emit_bc_load_global(emit_t *emit, qstr qst, int kind) {
    emit_op_qstr(emit, kind == OL_EMIT_IDOP_GLOBAL_NAME ? OL_BC_LOAD_NAME : OL_BC_LOAD_GLOBAL, qst);
}

void ol_emit_bc_store_global(emit_t *emit, qstr qst, int kind) {
    emit_op_qstr(emit, kind == OL_EMIT_IDOP_GLOBAL_NAME ? OL_BC_STORE_NAME : OL_BC_STORE_GLOBAL, qst);
}

void ol_emit_bc_delete_global(emit_t *emit, qstr qst, int kind) {
    emit_op_qstr(emit, kind == OL_EMIT_IDOP_GLOBAL_NAME ? OL_BC_DELETE_NAME : OL_BC_DELETE_GLOBAL, qst);
}

// These tables let one piece of name-resolving code serve loads, stores and deletes: it picks
// local or global, and the table passed in decides the operation.
const ol_emit_method_table_id_ops_t ol_emit_bc_method_table_load_id_ops = {ol_emit_bc_load_local,
                                                                           ol_emit_bc_load_global};
const ol_emit_method_table_id_ops_t ol_emit_bc_method_table_store_id_ops = {ol_emit_bc_store_local,
                                                                            ol_emit_bc_store_global};
const ol_emit_method_table_id_ops_t ol_emit_bc_method_table_delete_id_ops = {ol_emit_bc_delete_local,
                                                                             ol_emit_bc_delete_global};

void ol_emit_bc_load_method(emit_t *emit, qstr qst, bool is_super) {
    emit_op_qstr(emit, is_super ? OL_BC_LOAD_SUPER_METHOD : OL_BC_LOAD_METHOD, qst);
}

void ol_emit_bc_load_build_class(emit_t *emit) { emit_op(emit, OL_BC_LOAD_BUILD_CLASS, 1); }

void ol_emit_bc_attr(emit_t *emit, qstr qst, int kind) {
    if (kind == OL_EMIT_ATTR_LOAD) {
        emit_op_qstr(emit, OL_BC_LOAD_ATTR, qst);
        return;
    }
    // A delete is a store of null. The null is pushed above the object and then swapped below it,
    // where the store expects the value.
    if (kind == OL_EMIT_ATTR_DELETE) {
        ol_emit_bc_load_null(emit);
        ol_emit_bc_rot_two(emit);
    }
    emit_op_qstr(emit, OL_BC_STORE_ATTR, qst);
}

void ol_emit_bc_subscr(emit_t *emit, int kind) {
    if (kind == OL_EMIT_SUBSCR_LOAD) {
        emit_op(emit, OL_BC_LOAD_SUBSCR, -1);
        return;
    }
    // As for attributes: the null goes from the top to below the base and the index. The push and
    // the store together change the depth by 1 - 3 = -2.
    if (kind == OL_EMIT_SUBSCR_DELETE) {
        ol_emit_bc_load_null(emit);
        ol_emit_bc_rot_three(emit);
    }
    emit_op(emit, OL_BC_STORE_SUBSCR, -3);
}

void ol_emit_bc_import(emit_t *emit, qstr qst, int kind) {
    if (kind == OL_EMIT_IMPORT_STAR) {
        emit_op(emit, OL_BC_IMPORT_STAR, -1);
    } else {
        emit_op_qstr(emit, kind == OL_EMIT_IMPORT_NAME ? OL_BC_IMPORT_NAME : OL_BC_IMPORT_FROM, qst);
    }
}

void ol_emit_bc_dup_top(emit_t *emit) { emit_op(emit, OL_BC_DUP_TOP, 1); }
void ol_emit_bc_dup_top_two(emit_t *emit) { emit_op(emit, OL_BC_DUP_TOP_TWO, 2); }
void ol_emit_bc_pop_top(emit_t *emit) { emit_op(emit, OL_BC_POP_TOP, -1); }
void ol_emit_bc_rot_two(emit_t *emit) { emit_op(emit, OL_BC_ROT_TWO, 0); }
void ol_emit_bc_rot_three(emit_t *emit) { emit_op(emit, OL_BC_ROT_THREE, 0); }

// ---------------------------------------------------------------------------
// Control flow.

void ol_emit_bc_jump(emit_t *emit, unsigned label) {
    emit_op_label(emit, 0, OL_BC_JUMP, label);
    // Nothing after an unconditional jump can run, so writing stops until the next label.
    emit->suppress = true;
}

void ol_emit_bc_pop_jump_if(emit_t *emit, bool cond, unsigned label) {
    emit_op_label(emit, -1, cond ? OL_BC_POP_JUMP_IF_TRUE : OL_BC_POP_JUMP_IF_FALSE, label);
}

void ol_emit_bc_jump_if_or_pop(emit_t *emit, bool cond, unsigned label) {
    // The -1 holds for falling through, where the value is popped. A taken jump keeps it, so the
    // code up to the label has to push one value for both paths to meet at the same depth.
    emit_op_label(emit, -1, cond ? OL_BC_JUMP_IF_TRUE_OR_POP : OL_BC_JUMP_IF_FALSE_OR_POP, label);
}

void ol_emit_bc_unwind_jump(emit_t *emit, unsigned label, size_t except_depth) {
    bool from_for = (label & OL_EMIT_BREAK_FROM_FOR) != 0;
    // The flag bit has to go before the label is used as an index into label_offsets.
    label &= ~OL_EMIT_BREAK_FROM_FOR;
    if (except_depth == 0) {
        if (from_for) {
            // The iterator's four slots; the loop's exit accounts them.
            for (int i = 0; i < 4; i++) {
                emit_raw_byte(emit, OL_BC_POP_TOP);
            }
        }
        ol_emit_bc_jump(emit, label);
        return;
    }
    emit_op_label(emit, 0, OL_BC_UNWIND_JUMP, label);
    // This byte follows the jump operand, and the jump's offset is not measured from behind it.
    // The low 7 bits are the number of blocks to unwind and bit 7 says that an iterator must go
    // too: 2 blocks out of a for loop give 0x82.
    emit_raw_byte(emit, static_cast<byte>((except_depth & 0x7f) | (from_for ? 0x80 : 0)));
    emit->suppress = true;
}

void ol_emit_bc_setup_block(emit_t *emit, unsigned label, int kind) {
    // Indexed by the block kind, so the order here must match the OL_EMIT_SETUP_BLOCK constants.
    static constexpr byte ops[] = {OL_BC_SETUP_WITH, OL_BC_SETUP_EXCEPT, OL_BC_SETUP_FINALLY};
    byte op = ops[kind];
    emit_op_label(emit, stack_effect(op, 0), op, label);
}

void ol_emit_bc_with_cleanup(emit_t *emit, unsigned label) {
    // None stands for "no exception" on the normal path. It comes before the label because the
    // other ways into the clean-up arrive with their own values on the stack.
    ol_emit_bc_load_const_tok(emit, 1);
    ol_emit_bc_label_assign(emit, label);
    // A return or unwind jump reaches the clean-up with a pair (data, marker)
    // where the normal path has one None: room for the second word, as for
    // finally blocks.
    ol_emit_bc_adjust_stack_size(emit, 1);
    emit_op(emit, OL_BC_WITH_CLEANUP, stack_effect(OL_BC_WITH_CLEANUP, 0));
    // The extra slot was there to raise the recorded maximum and is given back. With the None
    // pushed at the start, the whole sequence comes to 1 + 1 + 2 - 1 - 4 = -1.
    ol_emit_bc_adjust_stack_size(emit, -1);
    ol_emit_bc_adjust_stack_size(emit, -4);
}

void ol_emit_bc_end_finally(emit_t *emit) { emit_op(emit, OL_BC_END_FINALLY, -1); }

void ol_emit_bc_get_iter(emit_t *emit, bool use_stack) {
    if (use_stack) {
        // The iterator takes four slots in place of the iterable's one, hence 3. The other form
        // swaps one object for another.
        emit_op(emit, OL_BC_GET_ITER_STACK, 3);
    } else {
        emit_op(emit, OL_BC_GET_ITER, 0);
    }
}

void ol_emit_bc_for_iter(emit_t *emit, unsigned label) { emit_op_label(emit, 1, OL_BC_FOR_ITER, label); }

// Writes no code. It takes the iterator's four slots out of the account at the loop's exit.
void ol_emit_bc_for_iter_end(emit_t *emit) { ol_emit_bc_adjust_stack_size(emit, -4); }

void ol_emit_bc_pop_except_jump(emit_t *emit, unsigned label) {
    emit_op_label(emit, 0, OL_BC_POP_EXCEPT_JUMP, label);
    emit->suppress = true;
}

// The exception, and room for the unwind state END_FINALLY may find.
void ol_emit_bc_start_except_handler(emit_t *emit) { ol_emit_bc_adjust_stack_size(emit, 4); }
// Gives back three of the four slots taken by ol_emit_bc_start_except_handler; the -1 of
// ol_emit_bc_end_finally makes up the fourth.
void ol_emit_bc_end_except_handler(emit_t *emit) { ol_emit_bc_adjust_stack_size(emit, -3); }

void ol_emit_bc_return_value(emit_t *emit) {
    emit_op(emit, OL_BC_RETURN_VALUE, -1);
    emit->suppress = true;
}

void ol_emit_bc_raise_varargs(emit_t *emit, size_t n_args) {
    static constexpr byte ops[] = {OL_BC_RAISE_LAST, OL_BC_RAISE_OBJ, OL_BC_RAISE_FROM};
    OL_ASSERT(n_args <= 2);
    // The argument count selects the opcode and is also the number of slots taken: 0 for a bare
    // raise, 1 for an object, 2 with a cause.
    emit_op(emit, ops[n_args], -static_cast<int>(n_args));
    emit->suppress = true;
}

void ol_emit_bc_yield(emit_t *emit, int kind) {
    if (kind == 0) {
        emit_op(emit, OL_BC_YIELD_VALUE, 0);
    } else {
        emit_op(emit, OL_BC_YIELD_FROM, -1);
    }
    // Set even when the yield is unreachable, since a yield anywhere in the body makes the
    // function a generator. The scope pass sets it too, so it is known before the first prelude is
    // built.
    emit->scope->scope_flags |= OL_SCOPE_FLAG_GENERATOR;
}

void ol_emit_bc_async_with_setup_finally(emit_t *emit, unsigned label_aexit_no_exc,
                                         unsigned label_finally_block, unsigned label_ret_unwind_jump) {
    // The body finished normally: None tells END_FINALLY there is no exception.
    ol_emit_bc_load_const_tok(emit, 1);
    // Moves the None below the value that was on top, which stays at hand for the code at
    // label_aexit_no_exc.
    ol_emit_bc_rot_two(emit);
    ol_emit_bc_jump(emit, label_aexit_no_exc);
    // Entered by an exception, a return or an unwind jump: only an exception
    // is an instance of BaseException.
    ol_emit_bc_label_assign(emit, label_finally_block);
    // The match uses up a copy, so the original is still on the stack on both paths. The four
    // instructions leave the depth as it was.
    ol_emit_bc_dup_top(emit);
    ol_emit_bc_load_global(emit, OL_QSTR_BaseException, OL_EMIT_IDOP_GLOBAL_GLOBAL);
    ol_emit_bc_binary_op(emit, OL_BINARY_OP_EXCEPTION_MATCH);
    ol_emit_bc_pop_jump_if(emit, false, label_ret_unwind_jump);
}

// ---------------------------------------------------------------------------
// Operators and builders.

void ol_emit_bc_unary_op(emit_t *emit, ol_unary_op_t op) {
    OL_ASSERT(op < OL_BC_UNARY_OP_MULTI_NUM);
    emit_op(emit, static_cast<byte>(OL_BC_UNARY_OP_MULTI + op), 0);
}

void ol_emit_bc_binary_op(emit_t *emit, ol_binary_op_t op) {
    // The negated operators have no opcode here: a not in b is written as the plain test followed
    // by a unary not. The mapping must come before the range check and the folding below.
    bool invert = false;
    if (op == OL_BINARY_OP_NOT_IN) {
        invert = true;
        op = OL_BINARY_OP_IN;
    } else if (op == OL_BINARY_OP_IS_NOT) {
        invert = true;
        op = OL_BINARY_OP_IS;
    }
    OL_ASSERT(op < OL_BC_BINARY_OP_MULTI_NUM);
    emit_op(emit, static_cast<byte>(OL_BC_BINARY_OP_MULTI + op), -1);
    if (invert) {
        ol_emit_bc_unary_op(emit, OL_UNARY_OP_NOT);
    }
}

void ol_emit_bc_build(emit_t *emit, size_t n_args, int kind) {
    static constexpr byte ops[] = {OL_BC_BUILD_TUPLE, OL_BC_BUILD_LIST, OL_BC_BUILD_MAP, OL_BC_BUILD_SET,
                                   OL_BC_BUILD_SLICE};
    emit_op_uint(emit, ops[kind], n_args);
}

void ol_emit_bc_store_map(emit_t *emit) { emit_op(emit, OL_BC_STORE_MAP, -2); }

void ol_emit_bc_store_comp(emit_t *emit, scope_kind_t kind, size_t collection_stack_index) {
    // A dict element is two slots (value, key), so its collection is one
    // slot further down.
    ol_uint_t t;
    ol_uint_t extra = 0;
    if (kind == SCOPE_LIST_COMP) {
        t = 0;
    } else if (kind == SCOPE_DICT_COMP) {
        t = 1;
        extra = 1;
    } else {
        t = 2;
    }
    // The type sits in the low two bits, where stack_effect reads it, and the index above them.
    // Index 3 gives 12 for a list; for a dict it is (4 << 2) | 1 = 17.
    emit_op_uint(emit, OL_BC_STORE_COMP, ((collection_stack_index + extra) << 2) | t);
}

void ol_emit_bc_unpack_sequence(emit_t *emit, size_t n_args) { emit_op_uint(emit, OL_BC_UNPACK_SEQUENCE, n_args); }

void ol_emit_bc_unpack_ex(emit_t *emit, size_t n_left, size_t n_right) {
    // Both counts must fit in 8 bits, as stack_effect takes them apart that way. For a, b, *c, d
    // the operand is 2 | 1 << 8 = 258.
    emit_op_uint(emit, OL_BC_UNPACK_EX, n_left | (n_right << 8));
}

// Takes the next child index of the current scope; the emit pass records the
// child's raw code there.
static size_t use_child(emit_t *emit, scope_t *child) {
    ol_emit_common_t *ec = emit->emit_common;
    // The counter is not reset here or in ol_emit_bc_start_pass, so whoever starts a pass must do
    // it; otherwise the same child would get another index in each pass.
    size_t idx = ec->ct_cur_child++;
    if (emit->pass == OL_PASS_EMIT) {
        ec->children[idx] = child->raw_code;
    }
    return idx;
}

void ol_emit_bc_make_function(emit_t *emit, scope_t *scope, size_t n_pos_defaults, size_t n_kw_defaults) {
    if (emit->pass == OL_PASS_SCOPE) {
        return;
    }
    // The index is taken even if the code is suppressed, so the numbering of the children does not
    // depend on reachability.
    size_t idx = use_child(emit, scope);
    byte op = (n_pos_defaults == 0 && n_kw_defaults == 0) ? OL_BC_MAKE_FUNCTION : OL_BC_MAKE_FUNCTION_DEFARGS;
    emit_op_uint(emit, op, idx);
}

void ol_emit_bc_make_closure(emit_t *emit, scope_t *scope, size_t n_closed_over, size_t n_pos_defaults,
                             size_t n_kw_defaults) {
    if (emit->pass == OL_PASS_SCOPE) {
        return;
    }
    OL_ASSERT(n_closed_over <= 255);
    size_t idx = use_child(emit, scope);
    byte op = (n_pos_defaults == 0 && n_kw_defaults == 0) ? OL_BC_MAKE_CLOSURE : OL_BC_MAKE_CLOSURE_DEFARGS;
    // The effect depends on the number of closed-over cells, not on the child index, so
    // emit_op_uint cannot be used: it would pass the index.
    ol_emit_bc_adjust_stack_size(emit, stack_effect(op, n_closed_over));
    if (emit->suppress) {
        return;
    }
    byte buf[2 + OL_ENCODE_UINT_MAX_BYTES];
    buf[0] = op;
    size_t len = 1 + ol_encode_uint(buf + 1, idx);
    // The cell count is one raw byte behind the variable-length index, which is why it is limited
    // to 255.
    buf[len++] = static_cast<byte>(n_closed_over);
    bytecode_bytes(emit, buf, len);
}

static void emit_call(emit_t *emit, byte op_plain, byte op_var, size_t n_positional, size_t n_keyword,
                      unsigned star_flags) {
    OL_ASSERT(n_positional <= 255 && n_keyword <= 255);
    // Either star flag selects the same opcode, and the flags themselves are not stored in the
    // operand. The limit of 255 keeps the two counts from running into each other.
    emit_op_uint(emit, star_flags ? op_var : op_plain, n_positional | (n_keyword << 8));
}

void ol_emit_bc_call_function(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    emit_call(emit, OL_BC_CALL_FUNCTION, OL_BC_CALL_FUNCTION_VAR_KW, n_positional, n_keyword, star_flags);
}

void ol_emit_bc_call_method(emit_t *emit, size_t n_positional, size_t n_keyword, unsigned star_flags) {
    emit_call(emit, OL_BC_CALL_METHOD, OL_BC_CALL_METHOD_VAR_KW, n_positional, n_keyword, star_flags);
}

// The table of instructions by byte value, generated at compile time from the
// opcode list.
#include "py/bc0.h"

#include <array>

// Builds a 256-entry table, indexed by instruction byte, that gives the name, operand format and
// stack effect. Listed opcodes are filled in first, then the ranges that fold their operand into
// the byte; what neither touches keeps the null name that marks a non-instruction. The checks
// below run at compile time, and the accessor at the end hands out pointers into the finished
// table.
static constexpr std::array<ol_bc_opcode_info_t, 256> make_opcode_table() {
    std::array<ol_bc_opcode_info_t, 256> t{};
#define OL_BC_INFO_(name, byte, format, stack, delta) \
    t[byte] = {#name, OL_BC_FORMAT_##format, OL_BC_STACK_##stack, delta};
    OL_BC_OPCODES(OL_BC_INFO_)
#undef OL_BC_INFO_
    for (int b = 0x70; b <= 0xAF; b++) {
        t[b] = {"LOAD_CONST_SMALL_INT_MULTI", OL_BC_FORMAT_NONE, OL_BC_STACK_FIXED, 1};
    }
    for (int b = 0xB0; b <= 0xBF; b++) {
        t[b] = {"LOAD_FAST_MULTI", OL_BC_FORMAT_NONE, OL_BC_STACK_FIXED, 1};
    }
    for (int b = 0xC0; b <= 0xCF; b++) {
        t[b] = {"STORE_FAST_MULTI", OL_BC_FORMAT_NONE, OL_BC_STACK_FIXED, -1};
    }
    for (int b = 0xD0; b <= 0xD3; b++) {
        t[b] = {"UNARY_OP_MULTI", OL_BC_FORMAT_NONE, OL_BC_STACK_FIXED, 0};
    }
    // Starts at 0xD7, not right after the unary range, so 0xD4 to 0xD6 stay non-instructions.
    for (int b = 0xD7; b <= 0xF9; b++) {
        t[b] = {"BINARY_OP_MULTI", OL_BC_FORMAT_NONE, OL_BC_STACK_FIXED, -1};
    }
    return t;
}

static constexpr std::array<ol_bc_opcode_info_t, 256> opcode_table = make_opcode_table();

// The byte values that are not instructions, as the code format lists them.
static_assert(opcode_table[0x0F].name == nullptr && opcode_table[0x1D].name == nullptr);
static_assert(opcode_table[0x41].name == nullptr && opcode_table[0x60].name == nullptr);
static_assert(opcode_table[0x6A].name == nullptr && opcode_table[0xD4].name == nullptr);
static_assert(opcode_table[0xFA].name == nullptr && opcode_table[0x4C].name == nullptr);
static_assert(opcode_table[0x34].format == OL_BC_FORMAT_UINT);

// A uint8_t cannot index past the 256 entries, so the result is never null; callers test its name
// instead.
const ol_bc_opcode_info_t *ol_bc_opcode_info(uint8_t op) { return &opcode_table[op]; }

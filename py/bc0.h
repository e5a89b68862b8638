// The instruction set: one list from which the opcode enum, the disassembler's
// names, the operand formats and the emitter's stack effects all come. The
// byte values are part of the code format that precompiled files carry.
#pragma once

#include <cstdint>

// Operand formats.
enum ol_bc_format_t : uint8_t {
    OL_BC_FORMAT_NONE,     // no operand
    OL_BC_FORMAT_QSTR,     // uint index into the module's string table
    OL_BC_FORMAT_CHILD_BYTE,  // uint child index, then one raw byte
    OL_BC_FORMAT_SINT,     // signed variable-length integer
    OL_BC_FORMAT_CONST,    // uint index into the module's constant table
    OL_BC_FORMAT_UINT,     // unsigned variable-length integer
    OL_BC_FORMAT_CHILD,    // uint child index
    OL_BC_FORMAT_SLABEL,   // signed jump, one or two bytes
    OL_BC_FORMAT_SLABEL_BYTE,  // signed jump, then one raw byte
    OL_BC_FORMAT_ULABEL,   // unsigned jump, one or two bytes
};

// Stack effect as the emitter accounts it: a fixed delta, or one computed from
// the operand (n = the uint operand; np, nk = its low and high bytes).
enum ol_bc_stack_t : uint8_t {
    OL_BC_STACK_FIXED,
    OL_BC_STACK_1_MINUS_N,        // 1 - n
    OL_BC_STACK_MINUS_1_MINUS_N,  // -1 - n (the byte operand)
    OL_BC_STACK_N_MINUS_1,        // n - 1
    OL_BC_STACK_UNPACK_EX,        // n_left + n_right
    OL_BC_STACK_CALL,             // -(np + 2 * nk)
    OL_BC_STACK_CALL_VAR,         // -(np + 2 * nk + 1)
    OL_BC_STACK_CALL_METHOD_VAR,  // -(np + 2 * nk + 2)
    OL_BC_STACK_STORE_COMP,       // -1, or -2 for a dict
    OL_BC_STACK_WITH_CLEANUP,     // +2 then -4
};

// X(name, byte, format, stack kind, fixed delta)
#define OL_BC_OPCODES(X)                                                              \
    X(LOAD_CONST_STRING, 0x10, QSTR, FIXED, 1)                                        \
    X(LOAD_NAME, 0x11, QSTR, FIXED, 1)                                                \
    X(LOAD_GLOBAL, 0x12, QSTR, FIXED, 1)                                              \
    X(LOAD_ATTR, 0x13, QSTR, FIXED, 0)                                                \
    X(LOAD_METHOD, 0x14, QSTR, FIXED, 1)                                              \
    X(LOAD_SUPER_METHOD, 0x15, QSTR, FIXED, -1)                                       \
    X(STORE_NAME, 0x16, QSTR, FIXED, -1)                                              \
    X(STORE_GLOBAL, 0x17, QSTR, FIXED, -1)                                            \
    X(STORE_ATTR, 0x18, QSTR, FIXED, -2)                                              \
    X(DELETE_NAME, 0x19, QSTR, FIXED, 0)                                              \
    X(DELETE_GLOBAL, 0x1A, QSTR, FIXED, 0)                                            \
    X(IMPORT_NAME, 0x1B, QSTR, FIXED, -1)                                             \
    X(IMPORT_FROM, 0x1C, QSTR, FIXED, 1)                                              \
    X(MAKE_CLOSURE, 0x20, CHILD_BYTE, 1_MINUS_N, 0)                                   \
    X(MAKE_CLOSURE_DEFARGS, 0x21, CHILD_BYTE, MINUS_1_MINUS_N, 0)                     \
    X(LOAD_CONST_SMALL_INT, 0x22, SINT, FIXED, 1)                                     \
    X(LOAD_CONST_OBJ, 0x23, CONST, FIXED, 1)                                          \
    X(LOAD_FAST_N, 0x24, UINT, FIXED, 1)                                              \
    X(LOAD_DEREF, 0x25, UINT, FIXED, 1)                                               \
    X(STORE_FAST_N, 0x26, UINT, FIXED, -1)                                            \
    X(STORE_DEREF, 0x27, UINT, FIXED, -1)                                             \
    X(DELETE_FAST, 0x28, UINT, FIXED, 0)                                              \
    X(DELETE_DEREF, 0x29, UINT, FIXED, 0)                                             \
    X(BUILD_TUPLE, 0x2A, UINT, 1_MINUS_N, 0)                                          \
    X(BUILD_LIST, 0x2B, UINT, 1_MINUS_N, 0)                                           \
    X(BUILD_MAP, 0x2C, UINT, FIXED, 1)                                                \
    X(BUILD_SET, 0x2D, UINT, 1_MINUS_N, 0)                                            \
    X(BUILD_SLICE, 0x2E, UINT, 1_MINUS_N, 0)                                          \
    X(STORE_COMP, 0x2F, UINT, STORE_COMP, 0)                                          \
    X(UNPACK_SEQUENCE, 0x30, UINT, N_MINUS_1, 0)                                      \
    X(UNPACK_EX, 0x31, UINT, UNPACK_EX, 0)                                            \
    X(MAKE_FUNCTION, 0x32, CHILD, FIXED, 1)                                           \
    X(MAKE_FUNCTION_DEFARGS, 0x33, CHILD, FIXED, -1)                                  \
    X(CALL_FUNCTION, 0x34, UINT, CALL, 0)                                             \
    X(CALL_FUNCTION_VAR_KW, 0x35, UINT, CALL_VAR, 0)                                  \
    X(CALL_METHOD, 0x36, UINT, CALL_VAR, 0)                                           \
    X(CALL_METHOD_VAR_KW, 0x37, UINT, CALL_METHOD_VAR, 0)                             \
    X(UNWIND_JUMP, 0x40, SLABEL_BYTE, FIXED, 0)                                       \
    X(JUMP, 0x42, SLABEL, FIXED, 0)                                                   \
    X(POP_JUMP_IF_TRUE, 0x43, SLABEL, FIXED, -1)                                      \
    X(POP_JUMP_IF_FALSE, 0x44, SLABEL, FIXED, -1)                                     \
    X(JUMP_IF_TRUE_OR_POP, 0x45, ULABEL, FIXED, -1)                                   \
    X(JUMP_IF_FALSE_OR_POP, 0x46, ULABEL, FIXED, -1)                                  \
    X(SETUP_WITH, 0x47, ULABEL, FIXED, 2)                                             \
    X(SETUP_EXCEPT, 0x48, ULABEL, FIXED, 0)                                           \
    X(SETUP_FINALLY, 0x49, ULABEL, FIXED, 0)                                          \
    X(POP_EXCEPT_JUMP, 0x4A, ULABEL, FIXED, 0)                                        \
    X(FOR_ITER, 0x4B, ULABEL, FIXED, 1)                                               \
    X(LOAD_CONST_FALSE, 0x50, NONE, FIXED, 1)                                         \
    X(LOAD_CONST_NONE, 0x51, NONE, FIXED, 1)                                          \
    X(LOAD_CONST_TRUE, 0x52, NONE, FIXED, 1)                                          \
    X(LOAD_NULL, 0x53, NONE, FIXED, 1)                                                \
    X(LOAD_BUILD_CLASS, 0x54, NONE, FIXED, 1)                                         \
    X(LOAD_SUBSCR, 0x55, NONE, FIXED, -1)                                             \
    X(STORE_SUBSCR, 0x56, NONE, FIXED, -3)                                            \
    X(DUP_TOP, 0x57, NONE, FIXED, 1)                                                  \
    X(DUP_TOP_TWO, 0x58, NONE, FIXED, 2)                                              \
    X(POP_TOP, 0x59, NONE, FIXED, -1)                                                 \
    X(ROT_TWO, 0x5A, NONE, FIXED, 0)                                                  \
    X(ROT_THREE, 0x5B, NONE, FIXED, 0)                                                \
    X(WITH_CLEANUP, 0x5C, NONE, WITH_CLEANUP, 0)                                      \
    X(END_FINALLY, 0x5D, NONE, FIXED, -1)                                             \
    X(GET_ITER, 0x5E, NONE, FIXED, 0)                                                 \
    X(GET_ITER_STACK, 0x5F, NONE, FIXED, 3)                                           \
    X(STORE_MAP, 0x62, NONE, FIXED, -2)                                               \
    X(RETURN_VALUE, 0x63, NONE, FIXED, -1)                                            \
    X(RAISE_LAST, 0x64, NONE, FIXED, 0)                                               \
    X(RAISE_OBJ, 0x65, NONE, FIXED, -1)                                               \
    X(RAISE_FROM, 0x66, NONE, FIXED, -2)                                              \
    X(YIELD_VALUE, 0x67, NONE, FIXED, 0)                                              \
    X(YIELD_FROM, 0x68, NONE, FIXED, -1)                                              \
    X(IMPORT_STAR, 0x69, NONE, FIXED, -1)

// Opcodes whose operand is folded into the byte itself.
constexpr uint8_t OL_BC_LOAD_CONST_SMALL_INT_MULTI = 0x70;  // 0x70-0xAF: value byte - 0x80
constexpr int OL_BC_LOAD_CONST_SMALL_INT_MULTI_MIN = -16;
constexpr int OL_BC_LOAD_CONST_SMALL_INT_MULTI_MAX = 47;
constexpr uint8_t OL_BC_LOAD_FAST_MULTI = 0xB0;   // 0xB0-0xBF: local slot 0-15
constexpr uint8_t OL_BC_STORE_FAST_MULTI = 0xC0;  // 0xC0-0xCF: local slot 0-15
constexpr uint8_t OL_BC_UNARY_OP_MULTI = 0xD0;    // 0xD0-0xD3: unary op 0-3
constexpr uint8_t OL_BC_BINARY_OP_MULTI = 0xD7;   // 0xD7-0xF9: binary op 0-34
constexpr int OL_BC_UNARY_OP_MULTI_NUM = 4;
constexpr int OL_BC_BINARY_OP_MULTI_NUM = 35;
constexpr int OL_BC_FAST_MULTI_NUM = 16;

enum ol_bc_opcode_t : uint8_t {
#define OL_BC_ENUM_(name, byte, format, stack, delta) OL_BC_##name = byte,
    OL_BC_OPCODES(OL_BC_ENUM_)
#undef OL_BC_ENUM_
};

// One entry per byte value: what the disassembler, the emitter's accounting and
// the code walkers need to know about it.
struct ol_bc_opcode_info_t {
    const char *name;  // null: not an instruction
    ol_bc_format_t format;
    ol_bc_stack_t stack;
    int8_t delta;
};

// Info of any byte value, including the folded ranges (their names carry no
// operand; the caller adds it from the byte).
const ol_bc_opcode_info_t *ol_bc_opcode_info(uint8_t op);

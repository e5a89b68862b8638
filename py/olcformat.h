// The precompiled-module file format (".olc"): the header bytes this firmware
// writes and accepts, the kinds of object entries, and the layout of the word
// that opens each raw code. The loader and the host compiler's writer both
// take the format from here.
//
// All lengths and counts in a file are unsigned variable-length integers in
// the code format's own encoding (7 bits a byte, most significant first).
#pragma once

#include <cstdint>

// Header: magic, version, features (sub-version in bits 0-1, native
// architecture in (byte >> 2) & 0x2F, bit 6 = architecture flags follow) and
// the small-integer width the producer assumed.
constexpr uint8_t OL_OLC_MAGIC = 'V';
// The magic of the upstream interpreter's files, refused with its own message.
constexpr uint8_t OL_OLC_MAGIC_OTHER = 'O';
constexpr uint8_t OL_OLC_VERSION = 6;
constexpr uint8_t OL_OLC_SUB_VERSION = 3;
constexpr uint8_t OL_OLC_FEATURE_SUB_VERSION_MASK = 0x03;
constexpr uint8_t OL_OLC_FEATURE_ARCH_SHIFT = 2;
constexpr uint8_t OL_OLC_FEATURE_ARCH_MASK = 0x2F;
constexpr uint8_t OL_OLC_FEATURE_ARCH_FLAGS = 0x40;
// This firmware's small integers are 31 bits wide; a producer may assume fewer.
constexpr uint8_t OL_OLC_SMALL_INT_BITS = 31;
constexpr uint8_t OL_OLC_HEADER_SIZE = 4;
// What the firmware writes: bytecode only, no architecture.
constexpr uint8_t OL_OLC_FEATURES = OL_OLC_SUB_VERSION;
// sys.implementation._olc: the version with the feature byte above it.
constexpr int OL_OLC_SYS_IMPL_VALUE = OL_OLC_VERSION | (OL_OLC_FEATURES << 8);
static_assert(OL_OLC_SYS_IMPL_VALUE == 774);

// A string-table entry v: odd = static string v >> 1, even = v >> 1 bytes of
// text follow (then one skipped terminating byte).
constexpr uint32_t OL_OLC_QSTR_STATIC_BIT = 1;

// Object-table entries: one kind byte; the kinds from STR on are followed by a
// length and their payload.
enum ol_persistent_obj_kind_t : uint8_t {
    OL_PERSISTENT_OBJ_FUN_TABLE = 0,  // native code only; refused
    OL_PERSISTENT_OBJ_NONE = 1,
    OL_PERSISTENT_OBJ_FALSE = 2,
    OL_PERSISTENT_OBJ_TRUE = 3,
    OL_PERSISTENT_OBJ_ELLIPSIS = 4,
    OL_PERSISTENT_OBJ_STR = 5,      // UTF-8 text, one skipped terminating byte
    OL_PERSISTENT_OBJ_BYTES = 6,    // bytes, one skipped terminating byte
    OL_PERSISTENT_OBJ_INT = 7,      // decimal text
    OL_PERSISTENT_OBJ_FLOAT = 8,    // decimal text
    OL_PERSISTENT_OBJ_COMPLEX = 9,  // decimal text, maybe with a j suffix
    OL_PERSISTENT_OBJ_TUPLE = 10,   // that many entries
    OL_PERSISTENT_OBJ_LAST = OL_PERSISTENT_OBJ_TUPLE,
};

// Kinds whose payload is text or bytes with a terminating byte after it.
constexpr bool ol_persistent_obj_has_terminator(uint8_t kind) {
    return kind == OL_PERSISTENT_OBJ_STR || kind == OL_PERSISTENT_OBJ_BYTES;
}

// The word before each raw code: code kind in bits 0-1 (0 = bytecode), bit 2
// = a count of children and the children follow the code, the rest is the
// length of the code bytes.
constexpr uint32_t OL_OLC_RC_KIND_MASK = 0x03;
constexpr uint32_t OL_OLC_RC_KIND_BYTECODE = 0;
constexpr uint32_t OL_OLC_RC_HAS_CHILDREN = 0x04;
constexpr unsigned OL_OLC_RC_LEN_SHIFT = 3;

// The tables are indexed by 16-bit numbers; a file may not hold more.
constexpr uint32_t OL_OLC_MAX_TABLE_ENTRIES = 0xFFFF;

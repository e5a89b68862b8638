// The object word and the type record: every Python value is one 32-bit word
// (small int, interned string, immediate, packed float, or a pointer to a record
// whose first word is its type), and every type is a constant record whose
// behaviour lives in a compact table of slots. Also the generic operations that
// all other code calls on objects it knows nothing about.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "py/misc.h"
#include "py/qstr.h"

// ---------------------------------------------------------------------------
// The object word.

// A distinct type, so stray integer arithmetic on object words does not compile.
enum class ol_obj_t : uint32_t {};
// A constant object word placed in flash: the same encoding, but it can also be
// written as a pointer to a constant object, because turning a pointer into an
// ol_obj_t needs a reinterpret_cast, which a constant initialiser cannot hold.
union ol_rom_obj_t {
    ol_obj_t word;
    const void *ptr;
    constexpr ol_rom_obj_t() : word(ol_obj_t{}) {}
    constexpr ol_rom_obj_t(ol_obj_t w) : word(w) {}
    constexpr ol_rom_obj_t(const void *p) : ptr(p) {}
};

static_assert(sizeof(ol_obj_t) == 4 && sizeof(void *) == 4 && sizeof(ol_rom_obj_t) == 4);

constexpr uint32_t ol_obj_word(ol_obj_t o) { return static_cast<uint32_t>(o); }
constexpr ol_obj_t ol_obj_from_word(uint32_t w) { return static_cast<ol_obj_t>(w); }

// Not values: no object / unsupported / not found / exhausted iterator, and the
// load marker of subscription and store marker of attribute access.
constexpr ol_obj_t OL_OBJ_NULL = ol_obj_from_word(0);
constexpr ol_obj_t OL_OBJ_STOP_ITERATION = ol_obj_from_word(0);
constexpr ol_obj_t OL_OBJ_SENTINEL = ol_obj_from_word(4);

constexpr ol_obj_t ol_const_none = ol_obj_from_word(0x0e);
constexpr ol_obj_t ol_const_false = ol_obj_from_word(0x1e);
constexpr ol_obj_t ol_const_true = ol_obj_from_word(0x3e);

inline ol_obj_t ol_obj_from_ptr(const void *p) {
    return ol_obj_from_word(reinterpret_cast<uintptr_t>(p));
}
// The accessors below check the word's kind in the checked builds: one
// called on a word of another kind is a programming error that would read
// garbage, so it stops there instead.
template <typename T = void>
inline T *ol_obj_to_ptr(ol_obj_t o) {
    OL_ASSERT((ol_obj_word(o) & 3) == 0);
    return reinterpret_cast<T *>(static_cast<uintptr_t>(ol_obj_word(o)));
}

// Small integers: bit 0 set, 31-bit two's complement value above it.
constexpr ol_int_t OL_SMALL_INT_MIN = -(1 << 30);
constexpr ol_int_t OL_SMALL_INT_MAX = (1 << 30) - 1;
constexpr bool ol_obj_is_small_int(ol_obj_t o) { return (ol_obj_word(o) & 1) != 0; }
constexpr ol_int_t ol_obj_small_int_value(ol_obj_t o) {
    OL_ASSERT(ol_obj_is_small_int(o));
    return static_cast<ol_int_t>(ol_obj_word(o)) >> 1;
}
constexpr ol_obj_t ol_obj_new_small_int(ol_int_t v) {
    return ol_obj_from_word((static_cast<uint32_t>(v) << 1) | 1);
}
constexpr bool ol_small_int_fits(int64_t v) {
    return v >= OL_SMALL_INT_MIN && v <= OL_SMALL_INT_MAX;
}

// Interned strings: (q << 4) | 6 with the top nine bits clear.
constexpr bool ol_obj_is_qstr(ol_obj_t o) { return (ol_obj_word(o) & 0xff80000f) == 6; }
constexpr qstr ol_obj_qstr_value(ol_obj_t o) {
    OL_ASSERT(ol_obj_is_qstr(o));
    return ol_obj_word(o) >> 4;
}
constexpr ol_obj_t ol_obj_new_qstr(qstr q) { return ol_obj_from_word((q << 4) | 6); }

// None, False and True: low nibble 0xe.
constexpr bool ol_obj_is_immediate_obj(ol_obj_t o) { return (ol_obj_word(o) & 0xf) == 0xe; }
constexpr bool ol_obj_is_bool(ol_obj_t o) { return o == ol_const_false || o == ol_const_true; }
constexpr ol_obj_t ol_obj_new_bool(bool b) { return b ? ol_const_true : ol_const_false; }

// Floats: the remaining words with low bits 10.
constexpr bool ol_obj_is_float(ol_obj_t o) {
    return (ol_obj_word(o) & 3) == 2 && (ol_obj_word(o) & 0xff800007) != 6;
}
constexpr bool ol_obj_is_obj(ol_obj_t o) { return (ol_obj_word(o) & 3) == 0; }

// Float packing: the exponent is rotated so that no float word has the top nine
// bits clear with low bits 110, and every NaN is the one canonical quiet NaN.
// The two lowest mantissa bits cannot be held and are rebuilt from the next two.
constexpr uint32_t OL_FLOAT_NAN_WORD = 0x00400002;
constexpr ol_obj_t ol_obj_new_float(ol_float_t f) {
    if (f != f) {
        return ol_obj_from_word(OL_FLOAT_NAN_WORD);
    }
    uint32_t bits = std::bit_cast<uint32_t>(f);
    return ol_obj_from_word(((bits & ~3u) | 2u) + 0x80800000u);
}
constexpr ol_float_t ol_obj_float_get(ol_obj_t o) {
    OL_ASSERT(ol_obj_is_float(o));
    uint32_t t = ol_obj_word(o) + 0x7f800000u;
    return std::bit_cast<ol_float_t>((t & ~3u) | ((t >> 2) & 3u));
}

static_assert(ol_obj_word(ol_obj_new_float(1.0f)) == 0xc0000002);
static_assert(ol_obj_word(ol_obj_new_float(0.0f)) == 0x80800002);
static_assert(ol_obj_word(ol_obj_new_float(-0.0f)) == 0x00800002);
static_assert(ol_obj_word(ol_obj_new_float(__builtin_inff())) == 0x00000002);
static_assert(ol_obj_word(ol_obj_new_float(-__builtin_inff())) == 0x80000002);
static_assert(ol_obj_word(ol_obj_new_float(__builtin_nanf(""))) == OL_FLOAT_NAN_WORD);
static_assert(ol_obj_float_get(ol_obj_new_float(1.0f)) == 1.0f);
static_assert(ol_obj_is_float(ol_obj_new_float(0.0f)) && !ol_obj_is_qstr(ol_obj_new_float(0.0f)));
static_assert(ol_obj_is_qstr(ol_obj_new_qstr(OL_QSTR_index)));
static_assert(!ol_obj_is_float(ol_const_none) && !ol_obj_is_float(ol_obj_new_qstr(1)));
static_assert(ol_obj_small_int_value(ol_obj_new_small_int(OL_SMALL_INT_MIN)) == OL_SMALL_INT_MIN);

// ---------------------------------------------------------------------------
// Operators, print kinds and the records that the slots exchange.

enum ol_unary_op_t : uint8_t {
    OL_UNARY_OP_POSITIVE, OL_UNARY_OP_NEGATIVE, OL_UNARY_OP_INVERT, OL_UNARY_OP_NOT,
    OL_UNARY_OP_BOOL, OL_UNARY_OP_LEN, OL_UNARY_OP_HASH, OL_UNARY_OP_ABS,
    OL_UNARY_OP_INT_MAYBE, OL_UNARY_OP_FLOAT_MAYBE, OL_UNARY_OP_COMPLEX_MAYBE,
    OL_UNARY_OP_SIZEOF,
    OL_UNARY_OP_NUM_RUNTIME,
};

enum ol_binary_op_t : uint8_t {
    OL_BINARY_OP_LESS, OL_BINARY_OP_MORE, OL_BINARY_OP_EQUAL, OL_BINARY_OP_LESS_EQUAL,
    OL_BINARY_OP_MORE_EQUAL, OL_BINARY_OP_NOT_EQUAL, OL_BINARY_OP_IN, OL_BINARY_OP_IS,
    OL_BINARY_OP_EXCEPTION_MATCH,
    OL_BINARY_OP_INPLACE_OR, OL_BINARY_OP_INPLACE_XOR, OL_BINARY_OP_INPLACE_AND,
    OL_BINARY_OP_INPLACE_LSHIFT, OL_BINARY_OP_INPLACE_RSHIFT, OL_BINARY_OP_INPLACE_ADD,
    OL_BINARY_OP_INPLACE_SUBTRACT, OL_BINARY_OP_INPLACE_MULTIPLY,
    OL_BINARY_OP_INPLACE_MAT_MULTIPLY, OL_BINARY_OP_INPLACE_FLOOR_DIVIDE,
    OL_BINARY_OP_INPLACE_TRUE_DIVIDE, OL_BINARY_OP_INPLACE_MODULO, OL_BINARY_OP_INPLACE_POWER,
    OL_BINARY_OP_OR, OL_BINARY_OP_XOR, OL_BINARY_OP_AND, OL_BINARY_OP_LSHIFT,
    OL_BINARY_OP_RSHIFT, OL_BINARY_OP_ADD, OL_BINARY_OP_SUBTRACT, OL_BINARY_OP_MULTIPLY,
    OL_BINARY_OP_MAT_MULTIPLY, OL_BINARY_OP_FLOOR_DIVIDE, OL_BINARY_OP_TRUE_DIVIDE,
    OL_BINARY_OP_MODULO, OL_BINARY_OP_POWER,
    OL_BINARY_OP_DIVMOD, OL_BINARY_OP_CONTAINS,
    OL_BINARY_OP_REVERSE_OR, OL_BINARY_OP_REVERSE_XOR, OL_BINARY_OP_REVERSE_AND,
    OL_BINARY_OP_REVERSE_LSHIFT, OL_BINARY_OP_REVERSE_RSHIFT, OL_BINARY_OP_REVERSE_ADD,
    OL_BINARY_OP_REVERSE_SUBTRACT, OL_BINARY_OP_REVERSE_MULTIPLY,
    OL_BINARY_OP_REVERSE_MAT_MULTIPLY, OL_BINARY_OP_REVERSE_FLOOR_DIVIDE,
    OL_BINARY_OP_REVERSE_TRUE_DIVIDE, OL_BINARY_OP_REVERSE_MODULO, OL_BINARY_OP_REVERSE_POWER,
    OL_BINARY_OP_NOT_IN, OL_BINARY_OP_IS_NOT,
};
static_assert(OL_BINARY_OP_ADD - OL_BINARY_OP_INPLACE_ADD == 13);
static_assert(OL_BINARY_OP_REVERSE_ADD - OL_BINARY_OP_ADD == 15);
static_assert(OL_BINARY_OP_IS_NOT == 51);

enum ol_print_kind_t : uint8_t {
    PRINT_STR = 0,
    PRINT_REPR = 1,
    PRINT_EXC = 2,
    PRINT_JSON = 3,
    PRINT_RAW = 4,
    PRINT_EXC_SUBCLASS = 0x80,
};

struct ol_print_t {
    void *data;
    void (*print_strn)(void *data, const char *str, size_t len);
};

// The sink handed over with PRINT_JSON: the container printers take their
// separators from it.
struct ol_print_ext_t {
    ol_print_t base;
    const char *item_separator;
    const char *key_separator;
};

// Buffer access flags of ol_get_buffer.
constexpr ol_uint_t OL_BUFFER_READ = 1;
constexpr ol_uint_t OL_BUFFER_WRITE = 2;
constexpr ol_uint_t OL_BUFFER_RW = 3;
constexpr ol_uint_t OL_BUFFER_RAISE_IF_UNSUPPORTED = 4;

struct ol_buffer_info_t {
    void *buf;
    size_t len;
    int typecode;
};

struct ol_obj_type_t;

struct ol_obj_base_t {
    const ol_obj_type_t *type;
};

// Caller storage in which simple iterators are built without a heap allocation.
struct ol_obj_iter_buf_t {
    ol_obj_base_t base;
    ol_obj_t buf[3];
};

typedef ol_obj_t (*ol_fun_0_t)();
typedef ol_obj_t (*ol_fun_1_t)(ol_obj_t);
typedef ol_obj_t (*ol_fun_2_t)(ol_obj_t, ol_obj_t);
typedef ol_obj_t (*ol_fun_3_t)(ol_obj_t, ol_obj_t, ol_obj_t);

typedef ol_obj_t (*ol_make_new_fun_t)(const ol_obj_type_t *type, size_t n_args, size_t n_kw,
                                      const ol_obj_t *args);
typedef void (*ol_print_fun_t)(const ol_print_t *print, ol_obj_t o, ol_print_kind_t kind);
typedef ol_obj_t (*ol_call_fun_t)(ol_obj_t fun, size_t n_args, size_t n_kw, const ol_obj_t *args);
typedef ol_obj_t (*ol_unary_op_fun_t)(ol_unary_op_t op, ol_obj_t arg);
typedef ol_obj_t (*ol_binary_op_fun_t)(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);
typedef void (*ol_attr_fun_t)(ol_obj_t self_in, qstr attr, ol_obj_t *dest);
typedef ol_obj_t (*ol_subscr_fun_t)(ol_obj_t self_in, ol_obj_t index, ol_obj_t value);
typedef ol_obj_t (*ol_getiter_fun_t)(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf);
typedef ol_obj_t (*ol_iternext_fun_t)(ol_obj_t self_in);
typedef ol_int_t (*ol_buffer_fun_t)(ol_obj_t obj, ol_buffer_info_t *bufinfo, ol_uint_t flags);

struct ol_getiter_iternext_custom_t {
    ol_getiter_fun_t getiter;
    ol_iternext_fun_t iternext;
};

// ---------------------------------------------------------------------------
// The type record.

enum ol_type_slot_kind_t : uint8_t {
    OL_SLOT_make_new, OL_SLOT_print, OL_SLOT_call, OL_SLOT_unary_op, OL_SLOT_binary_op,
    OL_SLOT_attr, OL_SLOT_subscr, OL_SLOT_iter, OL_SLOT_buffer, OL_SLOT_protocol,
    OL_SLOT_parent, OL_SLOT_locals_dict,
    OL_SLOT_COUNT,
    // The iter slot holds one of three things, named by the iteration flags; a
    // definition names the one it gives.
    OL_SLOT_getiter = OL_SLOT_iter,
    OL_SLOT_iternext = OL_SLOT_iter,
    OL_SLOT_iter_custom = OL_SLOT_iter,
};

struct ol_obj_dict_t;

// One slot value. The union keeps each function's own type, so that constant
// type records need no casts and stay compile-time data.
union ol_type_slot_t {
    const void *ptr;
    ol_make_new_fun_t make_new;
    ol_print_fun_t print;
    ol_call_fun_t call;
    ol_unary_op_fun_t unary_op;
    ol_binary_op_fun_t binary_op;
    ol_attr_fun_t attr;
    ol_subscr_fun_t subscr;
    ol_getiter_fun_t getiter;
    ol_iternext_fun_t iternext;
    const ol_getiter_iternext_custom_t *iter_custom;
    ol_buffer_fun_t buffer;
    const void *protocol;
    const void *parent;
    const ol_obj_dict_t *locals_dict;
};

// The 1-based positions of the present slots; 0 = absent.
struct ol_type_slot_indices_t {
    uint8_t make_new, print, call, unary_op, binary_op, attr, subscr, iter, buffer,
        protocol, parent, locals_dict;
    constexpr uint8_t &at(ol_type_slot_kind_t k) {
        uint8_t *all[] = {&make_new, &print,  &call,   &unary_op, &binary_op, &attr,
                          &subscr,   &iter,   &buffer, &protocol, &parent,    &locals_dict};
        return *all[k];
    }
    constexpr uint8_t get(ol_type_slot_kind_t k) const {
        switch (k) {
            case OL_SLOT_make_new: return make_new;
            case OL_SLOT_print: return print;
            case OL_SLOT_call: return call;
            case OL_SLOT_unary_op: return unary_op;
            case OL_SLOT_binary_op: return binary_op;
            case OL_SLOT_attr: return attr;
            case OL_SLOT_subscr: return subscr;
            case OL_SLOT_iter: return iter;
            case OL_SLOT_buffer: return buffer;
            case OL_SLOT_protocol: return protocol;
            case OL_SLOT_parent: return parent;
            case OL_SLOT_locals_dict: return locals_dict;
            default: return 0;
        }
    }
};

// Not constexpr: calling it during constant evaluation stops the compilation.
void ol_type_slot_listed_twice();

// Computes the index bytes from the slot kinds in the order a definition lists
// them; a kind listed twice is a compile-time error.
consteval ol_type_slot_indices_t ol_type_slot_indices(std::initializer_list<ol_type_slot_kind_t> kinds) {
    ol_type_slot_indices_t r{};
    uint8_t n = 1;
    for (ol_type_slot_kind_t k : kinds) {
        if (r.at(k) != 0) {
            ol_type_slot_listed_twice();
        }
        r.at(k) = n++;
    }
    return r;
}

struct ol_obj_type_t {
    ol_obj_base_t base;
    uint16_t flags;
    uint16_t name;
    ol_type_slot_indices_t slot_index;
    ol_type_slot_t slots[];
};
static_assert(sizeof(ol_obj_type_t) == 20);

// Type flags.
constexpr uint16_t OL_TYPE_FLAG_NONE = 0x0000;
constexpr uint16_t OL_TYPE_FLAG_SUBCLASSED = 0x0001;
constexpr uint16_t OL_TYPE_FLAG_SPECIAL_ACCESSORS = 0x0002;
constexpr uint16_t OL_TYPE_FLAG_EQ_IRREFLEXIVE = 0x0004;
constexpr uint16_t OL_TYPE_FLAG_EQ_ANY_TYPE = 0x0008;
constexpr uint16_t OL_TYPE_FLAG_HAS_NE = 0x0010;
constexpr uint16_t OL_TYPE_FLAG_BINDS_SELF = 0x0020;
constexpr uint16_t OL_TYPE_FLAG_NATIVE_FUN = 0x0040;
constexpr uint16_t OL_TYPE_FLAG_ITER_NEXT = 0x0080;
constexpr uint16_t OL_TYPE_FLAG_ITER_CUSTOM = 0x0100;
constexpr uint16_t OL_TYPE_FLAG_ITER_STREAM = 0x0180;
constexpr uint16_t OL_TYPE_FLAG_INSTANCE = 0x0200;
constexpr uint16_t OL_TYPE_FLAG_STACK_SLICE = 0x0400;
constexpr uint16_t OL_TYPE_FLAG_JSON = 0x0800;

// Slot access: absent slots read as null.
inline bool ol_type_has_slot(const ol_obj_type_t *t, ol_type_slot_kind_t k) {
    return t->slot_index.get(k) != 0;
}
inline ol_type_slot_t ol_type_get_slot(const ol_obj_type_t *t, ol_type_slot_kind_t k) {
    uint8_t i = t->slot_index.get(k);
    return i ? t->slots[i - 1] : ol_type_slot_t{nullptr};
}
#define OL_TYPE_HAS_SLOT(t, f) ((t)->slot_index.f != 0)
#define OL_TYPE_GET_SLOT(t, f) ((t)->slots[(t)->slot_index.f - 1].f)
#define OL_TYPE_GET_SLOT_OR_NULL(t, f) (OL_TYPE_HAS_SLOT(t, f) ? OL_TYPE_GET_SLOT(t, f) : nullptr)

// Constant type records. Each slot is given as a (kind, value) pair; the macro
// derives the index bytes and the compact slot array from the same list:
//   OL_DEFINE_CONST_OBJ_TYPE(ol_type_bool, OL_QSTR_bool, 0x0808,
//       make_new, bool_make_new, print, bool_print);
#define OL_SLOT_VALUE_(kind, value) ol_type_slot_t{.kind = (value)}
#define OL_SLOT_KIND_(kind, value) OL_SLOT_##kind
#define OL_PAIRS_1_(m, k, v) m(k, v)
#define OL_PAIRS_2_(m, k, v, ...) m(k, v), OL_PAIRS_1_(m, __VA_ARGS__)
#define OL_PAIRS_3_(m, k, v, ...) m(k, v), OL_PAIRS_2_(m, __VA_ARGS__)
#define OL_PAIRS_4_(m, k, v, ...) m(k, v), OL_PAIRS_3_(m, __VA_ARGS__)
#define OL_PAIRS_5_(m, k, v, ...) m(k, v), OL_PAIRS_4_(m, __VA_ARGS__)
#define OL_PAIRS_6_(m, k, v, ...) m(k, v), OL_PAIRS_5_(m, __VA_ARGS__)
#define OL_PAIRS_7_(m, k, v, ...) m(k, v), OL_PAIRS_6_(m, __VA_ARGS__)
#define OL_PAIRS_8_(m, k, v, ...) m(k, v), OL_PAIRS_7_(m, __VA_ARGS__)
#define OL_PAIRS_9_(m, k, v, ...) m(k, v), OL_PAIRS_8_(m, __VA_ARGS__)
#define OL_PAIRS_10_(m, k, v, ...) m(k, v), OL_PAIRS_9_(m, __VA_ARGS__)
#define OL_PAIRS_11_(m, k, v, ...) m(k, v), OL_PAIRS_10_(m, __VA_ARGS__)
#define OL_PAIRS_12_(m, k, v, ...) m(k, v), OL_PAIRS_11_(m, __VA_ARGS__)
#define OL_PAIRS_PICK_(_1, _1b, _2, _2b, _3, _3b, _4, _4b, _5, _5b, _6, _6b, _7, _7b, _8, _8b, \
                       _9, _9b, _10, _10b, _11, _11b, _12, _12b, NAME, ...)                    \
    NAME
#define OL_PAIRS_(m, ...)                                                                      \
    OL_PAIRS_PICK_(__VA_ARGS__, OL_PAIRS_12_, _, OL_PAIRS_11_, _, OL_PAIRS_10_, _, OL_PAIRS_9_, \
                   _, OL_PAIRS_8_, _, OL_PAIRS_7_, _, OL_PAIRS_6_, _, OL_PAIRS_5_, _,           \
                   OL_PAIRS_4_, _, OL_PAIRS_3_, _, OL_PAIRS_2_, _, OL_PAIRS_1_, _)             \
    (m, __VA_ARGS__)

#define OL_DEFINE_CONST_OBJ_TYPE(var, type_name, type_flags, ...)                  \
    constexpr ol_obj_type_t var = {                                                \
        {&ol_type_type}, (type_flags), (type_name),                                \
        ol_type_slot_indices({OL_PAIRS_(OL_SLOT_KIND_, __VA_ARGS__)}),             \
        {OL_PAIRS_(OL_SLOT_VALUE_, __VA_ARGS__)}}
// A type with no slots at all.
#define OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(var, type_name, type_flags) \
    constexpr ol_obj_type_t var = {{&ol_type_type}, (type_flags), (type_name), {}, {}}

// ---------------------------------------------------------------------------
// Core type records and constant objects.

extern const ol_obj_type_t ol_type_type;
extern const ol_obj_type_t ol_type_object;
extern const ol_obj_type_t ol_type_NoneType;
extern const ol_obj_type_t ol_type_bool;
extern const ol_obj_type_t ol_type_int;
extern const ol_obj_type_t ol_type_str;
extern const ol_obj_type_t ol_type_bytes;
extern const ol_obj_type_t ol_type_float;
extern const ol_obj_type_t ol_type_complex;
extern const ol_obj_type_t ol_type_tuple;
extern const ol_obj_type_t ol_type_list;
extern const ol_obj_type_t ol_type_slice;
extern const ol_obj_type_t ol_type_singleton;

// Ellipsis and NotImplemented.
struct ol_obj_singleton_t {
    ol_obj_base_t base;
    qstr name;
};
extern const ol_obj_singleton_t ol_const_ellipsis_obj;
extern const ol_obj_singleton_t ol_const_notimplemented_obj;
inline ol_obj_t ol_const_ellipsis() { return ol_obj_from_ptr(&ol_const_ellipsis_obj); }
inline ol_obj_t ol_const_notimplemented() { return ol_obj_from_ptr(&ol_const_notimplemented_obj); }

// ---------------------------------------------------------------------------
// Generic operations.

const ol_obj_type_t *ol_obj_get_type(ol_obj_t o);
const char *ol_obj_get_type_str(ol_obj_t o);
qstr ol_obj_get_type_qstr(ol_obj_t o);
inline bool ol_obj_is_type(ol_obj_t o, const ol_obj_type_t *t) {
    return ol_obj_is_obj(o) && o != OL_OBJ_NULL && ol_obj_to_ptr<ol_obj_base_t>(o)->type == t;
}
// A str in either form: interned, or a heap object of exactly type str.
inline bool ol_obj_is_str(ol_obj_t o) { return ol_obj_is_qstr(o) || ol_obj_is_type(o, &ol_type_str); }
inline bool ol_obj_is_int(ol_obj_t o) { return ol_obj_is_small_int(o) || ol_obj_is_type(o, &ol_type_int); }

ol_obj_t ol_obj_id(ol_obj_t o);
bool ol_obj_is_callable(ol_obj_t o);
ol_obj_t ol_identity(ol_obj_t o);

void *ol_obj_malloc_helper(size_t num_bytes, const ol_obj_type_t *type);
void *ol_obj_malloc_with_finaliser_helper(size_t num_bytes, const ol_obj_type_t *type);

bool ol_obj_is_true(ol_obj_t o);
ol_obj_t ol_obj_equal_not_equal(ol_binary_op_t op, ol_obj_t o1, ol_obj_t o2);
bool ol_obj_equal(ol_obj_t o1, ol_obj_t o2);

bool ol_obj_get_int_maybe(ol_obj_t arg, ol_int_t *value);
ol_int_t ol_obj_get_int(ol_obj_t arg);
ol_int_t ol_obj_get_int_truncated(ol_obj_t arg);
bool ol_obj_get_float_maybe(ol_obj_t arg, ol_float_t *value);
ol_float_t ol_obj_get_float(ol_obj_t arg);
ol_obj_t ol_obj_new_complex(ol_float_t real, ol_float_t imag);
bool ol_obj_get_complex_maybe(ol_obj_t arg, ol_float_t *real, ol_float_t *imag);
void ol_obj_get_complex(ol_obj_t arg, ol_float_t *real, ol_float_t *imag);

void ol_obj_get_array(ol_obj_t o, size_t *len, ol_obj_t **items);
void ol_obj_get_array_fixed_n(ol_obj_t o, size_t len, ol_obj_t **items);
size_t ol_get_index(const ol_obj_type_t *type, size_t len, ol_obj_t index, bool is_slice);

ol_obj_t ol_obj_len_maybe(ol_obj_t o);
ol_obj_t ol_obj_len(ol_obj_t o);
ol_obj_t ol_obj_subscr(ol_obj_t base, ol_obj_t index, ol_obj_t value);
ol_obj_t ol_obj_generic_subscript_getiter(ol_obj_t obj, ol_obj_iter_buf_t *iter_buf);

bool ol_get_buffer(ol_obj_t obj, ol_buffer_info_t *bufinfo, ol_uint_t flags);
void ol_get_buffer_raise(ol_obj_t obj, ol_buffer_info_t *bufinfo, ol_uint_t flags);

const void *ol_proto_get(uint16_t name, ol_obj_t obj);
const void *ol_proto_get_or_throw(uint16_t name, ol_obj_t obj);

// Python's rounding towards minus infinity; inline for the interpreter's
// small-int fast paths.
inline ol_int_t ol_small_int_modulo(ol_int_t dividend, ol_int_t divisor) {
    ol_int_t r = dividend % divisor;
    if (r != 0 && ((r < 0) != (divisor < 0))) {
        r += divisor;
    }
    return r;
}

inline ol_int_t ol_small_int_floor_divide(ol_int_t num, ol_int_t denom) {
    if (num >= 0 && denom < 0) {
        num += -denom - 1;
    } else if (num < 0 && denom > 0) {
        num += 1 - denom;
    }
    return num / denom;
}

// The hash of an object as a small int, as the unary hash operation defines it
// for the types of this layer; other types answer through their unary_op slot.
ol_obj_t ol_obj_hash(ol_obj_t o);

// Printing objects.
void ol_obj_print_helper(const ol_print_t *print, ol_obj_t o, ol_print_kind_t kind);
void ol_obj_print(ol_obj_t o, ol_print_kind_t kind);

// Hooks that later layers provide; the defaults do nothing.
// Raises RuntimeError "maximum recursion depth exceeded" when the machine stack is
// nearly full.
void ol_stack_check();
// Runs queued background work (USB, display refresh) during long printouts.
void ol_handle_pending_background();
// True while a keyboard interrupt waits to be raised: printing stops silently.
// A port obligation (py/port_obligations.h).
bool ol_hal_is_interrupted();

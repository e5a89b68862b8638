// Generic object operations: type lookup, identity, truth, equality, numeric
// conversions, length, subscription, buffers, protocols and printing. Each
// works through the type slots, so later types plug in without changes here.
#include "py/obj.h"
#include "py/gc.h"
#include "py/objpolyiter.h"
#include "py/objtype.h"

#include "py/objint.h"
#include "py/print.h"
#include "py/runtime.h"

// Words that are neither pointers, small ints nor floats: bits 4..3 pick the type.
static const ol_obj_type_t *const immediate_types[4] = {
    &ol_type_str, &ol_type_NoneType, &ol_type_str, &ol_type_bool};

// Sorts the word by its low bits, cheapest test first. Bit 0 marks a small int and low bits 00 a
// pointer whose record starts with its type. Of the words ending in 10, those with the top nine
// bits clear and low bits 110 are interned strings or constants, and the rest are floats.
// OL_OBJ_NULL and OL_OBJ_SENTINEL also end in 00 and would be followed as pointers, so callers
// must rule them out first.
const ol_obj_type_t *ol_obj_get_type(ol_obj_t o) {
    uint32_t w = ol_obj_word(o);
    if (w & 1) {
        return &ol_type_int;
    }
    if ((w & 3) == 0) {
        return ol_obj_to_ptr<ol_obj_base_t>(o)->type;
    }
    if ((w & 0xff800007) == 6) {
        // None is 0x0e, giving index 1; False 0x1e and True 0x3e both give 3. An interned string
        // has bit 3 clear, while bit 4 is the lowest bit of its number, so it lands on 0 or 2;
        // that is why str is listed twice.
        return immediate_types[(w >> 3) & 3];
    }
    return &ol_type_float;
}

qstr ol_obj_get_type_qstr(ol_obj_t o) { return ol_obj_get_type(o)->name; }

const char *ol_obj_get_type_str(ol_obj_t o) { return qstr_str(ol_obj_get_type_qstr(o)); }

// The identity is the object word itself, so the small int 5 has the id 11 and None has 14.
ol_obj_t ol_obj_id(ol_obj_t o) {
    // Words and addresses are unsigned: those beyond the small range become
    // integer objects.
    return ol_obj_new_int_from_uint(ol_obj_word(o));
}

bool ol_obj_is_callable(ol_obj_t o) {
    const ol_obj_type_t *type = ol_obj_get_type(o);
    if (!OL_TYPE_HAS_SLOT(type, call)) {
        return false;
    }
    // Every run-time class has the instance caller; only __call__ makes its
    // instances callable.
    if (OL_TYPE_GET_SLOT(type, call) == ol_obj_instance_call) {
        return ol_obj_instance_is_callable(o);
    }
    return true;
}

ol_obj_t ol_identity(ol_obj_t o) { return o; }

// Straight to the heap: the most frequent allocation skips the front end's
// flag translation. An object is never empty, so null is always a failure.
void *ol_obj_malloc_helper(size_t num_bytes, const ol_obj_type_t *type) {
    ol_obj_base_t *base = static_cast<ol_obj_base_t *>(gc_alloc(num_bytes, 0));
    if (base == nullptr) {
        m_malloc_fail(num_bytes);
    }
    // Only the type word is filled in here; the remaining fields are left to the caller.
    base->type = type;
    return base;
}

void *ol_obj_malloc_with_finaliser_helper(size_t num_bytes, const ol_obj_type_t *type) {
    // OL_MALLOC_RAISE makes the allocator raise on failure, so the result is used without a null
    // test.
    ol_obj_base_t *base = static_cast<ol_obj_base_t *>(
        m_malloc_helper(num_bytes, OL_MALLOC_RAISE | OL_MALLOC_SCAN | OL_MALLOC_FINALISER));
    base->type = type;
    return base;
}

// Asks in order: the constants, small ints, the type's own truth operation, then its length. An
// object that answers none of these is true.
bool ol_obj_is_true(ol_obj_t o) {
    if (o == ol_const_false || o == ol_const_none) {
        return false;
    }
    if (o == ol_const_true) {
        return true;
    }
    if (ol_obj_is_small_int(o)) {
        return ol_obj_small_int_value(o) != 0;
    }
    const ol_obj_type_t *type = ol_obj_get_type(o);
    if (OL_TYPE_HAS_SLOT(type, unary_op)) {
        ol_obj_t result = OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_BOOL, o);
        if (result != OL_OBJ_NULL) {
            // The slot has to answer with ol_const_true itself; any other non-null object counts
            // as false.
            return result == ol_const_true;
        }
    }
    ol_obj_t len = ol_obj_len_maybe(o);
    if (len != OL_OBJ_NULL) {
        // Compares whole words: a zero length has to be the small int 0, which is the word 1.
        return len != ol_obj_new_small_int(0);
    }
    return true;
}

bool ol_obj_str_equal(ol_obj_t a, ol_obj_t b);

// Returns an object, not a C++ bool, because a type's slot may answer == with any value and that
// value is handed on as it is. The left operand's type is asked first, then the right one's with
// the operands exchanged, and identity decides if neither answers.
ol_obj_t ol_obj_equal_not_equal(ol_binary_op_t op, ol_obj_t o1, ol_obj_t o2) {
    // For != the two results trade places, so the code below can reason about equality alone and
    // still return the right constant.
    ol_obj_t local_true = op == OL_BINARY_OP_NOT_EQUAL ? ol_const_false : ol_const_true;
    ol_obj_t local_false = op == OL_BINARY_OP_NOT_EQUAL ? ol_const_true : ol_const_false;
    int pass_number = 0;
    // Identical words are equal without asking the type, except for types flagged as irreflexive,
    // whose values may differ from themselves as NaN does. Small ints are tested first to save the
    // type lookup.
    if (o1 == o2 && (ol_obj_is_small_int(o1) ||
                     !(ol_obj_get_type(o1)->flags & OL_TYPE_FLAG_EQ_IRREFLEXIVE))) {
        return local_true;
    }
    if (ol_obj_is_str(o1)) {
        if (ol_obj_is_str(o2)) {
            return ol_obj_str_equal(o1, o2) ? local_true : local_false;
        }
        // A str has nothing to say about another type, so its own pass is skipped. The jump enters
        // the loop at the exchange, and the other operand's type gets the single remaining pass.
        goto skip_one_pass;
    }
    if (ol_obj_is_small_int(o1)) {
        if (ol_obj_is_small_int(o2)) {
            // Equal small ints have equal words and were answered above, so two that get here must
            // differ.
            return local_false;
        }
        goto skip_one_pass;
    }
    for (;;) {
        {
            const ol_obj_type_t *type = ol_obj_get_type(o1);
            // A slot sees an operand of a foreign type only if its type is flagged
            // OL_TYPE_FLAG_EQ_ANY_TYPE; otherwise both types must match exactly.
            if (OL_TYPE_HAS_SLOT(type, binary_op) &&
                ((type->flags & OL_TYPE_FLAG_EQ_ANY_TYPE) || ol_obj_get_type(o2) == type)) {
                ol_binary_op_fun_t fun = OL_TYPE_GET_SLOT(type, binary_op);
                // A type with its own != is asked that first. If it answers null, the == answer
                // below is negated instead.
                if (op == OL_BINARY_OP_NOT_EQUAL && (type->flags & OL_TYPE_FLAG_HAS_NE)) {
                    ol_obj_t r = fun(OL_BINARY_OP_NOT_EQUAL, o1, o2);
                    if (r != OL_OBJ_NULL) {
                        return r;
                    }
                }
                ol_obj_t r = fun(OL_BINARY_OP_EQUAL, o1, o2);
                if (r != OL_OBJ_NULL) {
                    if (op == OL_BINARY_OP_EQUAL) {
                        return r;
                    }
                    // The exchanged constants do the negation: for !=, a true r selects
                    // local_true, which holds False.
                    return ol_obj_is_true(r) ? local_true : local_false;
                }
            }
        }
    skip_one_pass:
        // Ends the loop after both operands have had their turn, or at once after the second pass
        // when the first was skipped.
        if (++pass_number >= 2) {
            break;
        }
        ol_obj_t temp = o1;
        o1 = o2;
        o2 = temp;
    }
    // No type gave an answer, so distinct objects are unequal. The exchange of operands does not
    // matter to this test.
    return o1 == o2 ? local_true : local_false;
}

bool ol_obj_equal(ol_obj_t o1, ol_obj_t o2) {
    return ol_obj_is_true(ol_obj_equal_not_equal(OL_BINARY_OP_EQUAL, o1, o2));
}

// The integer value of an int object, or false if it does not fit a machine word.
bool ol_obj_int_get_checked_maybe(ol_obj_t o, ol_int_t *value);

// Returns false only if the argument is no int at all. An int too large for a machine word raises
// OverflowError, so the "maybe" conversions built on this can raise too.
static bool int_value_of(ol_obj_t arg, ol_int_t *value) {
    if (ol_obj_is_small_int(arg)) {
        *value = ol_obj_small_int_value(arg);
        return true;
    }
    if (ol_obj_is_type(arg, &ol_type_int)) {
        if (!ol_obj_int_get_checked_maybe(arg, value)) {
            ol_raise_msg(&ol_type_OverflowError, OL_ERROR_TEXT("overflow converting long int to machine word"));
        }
        return true;
    }
    return false;
}

// Accepts bools as 0 and 1, then ints, then whatever a type offers through its unary_op slot. The
// value is written only when the result is true.
bool ol_obj_get_int_maybe(ol_obj_t arg, ol_int_t *value) {
    if (arg == ol_const_false) {
        *value = 0;
        return true;
    }
    if (arg == ol_const_true) {
        *value = 1;
        return true;
    }
    if (int_value_of(arg, value)) {
        return true;
    }
    const ol_obj_type_t *type = ol_obj_get_type(arg);
    if (!OL_TYPE_HAS_SLOT(type, unary_op)) {
        return false;
    }
    ol_obj_t r = OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_INT_MAYBE, arg);
    if (r == OL_OBJ_NULL) {
        return false;
    }
    // The slot's answer must itself be an int. It is not converted a second time, so a slot that
    // returns a bool or another convertible object is refused.
    return int_value_of(r, value);
}

ol_int_t ol_obj_get_int(ol_obj_t arg) {
    ol_int_t value;
    if (!ol_obj_get_int_maybe(arg, &value)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert %s to int"), ol_obj_get_type_str(arg));
    }
    return value;
}

// Big integers reduced to their low 32 bits; provided by the integer type.
ol_int_t ol_obj_int_get_truncated(ol_obj_t o);

// Int objects of any size are reduced instead of raising OverflowError. Small ints are not heap
// records, so they fail this type test and go through the ordinary conversion, as do other types.
ol_int_t ol_obj_get_int_truncated(ol_obj_t arg) {
    if (ol_obj_is_type(arg, &ol_type_int)) {
        return ol_obj_int_get_truncated(arg);
    }
    return ol_obj_get_int(arg);
}

// The nearest float of an int object; provided by the integer type.
ol_float_t ol_obj_int_as_float(ol_obj_t o);

bool ol_obj_get_float_maybe(ol_obj_t arg, ol_float_t *value) {
    if (arg == ol_const_false) {
        *value = 0;
    } else if (arg == ol_const_true) {
        *value = 1;
    } else if (ol_obj_is_small_int(arg)) {
        *value = static_cast<ol_float_t>(ol_obj_small_int_value(arg));
    } else if (ol_obj_is_float(arg)) {
        *value = ol_obj_float_get(arg);
    } else if (ol_obj_is_type(arg, &ol_type_int)) {
        *value = ol_obj_int_as_float(arg);
    } else {
        const ol_obj_type_t *type = ol_obj_get_type(arg);
        if (!OL_TYPE_HAS_SLOT(type, unary_op)) {
            return false;
        }
        ol_obj_t r = OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_FLOAT_MAYBE, arg);
        // Only a float is accepted from the slot; an int answer counts as not convertible.
        if (r == OL_OBJ_NULL || !ol_obj_is_float(r)) {
            return false;
        }
        *value = ol_obj_float_get(r);
    }
    return true;
}

ol_float_t ol_obj_get_float(ol_obj_t arg) {
    ol_float_t value;
    if (!ol_obj_get_float_maybe(arg, &value)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert %s to float"), ol_obj_get_type_str(arg));
    }
    return value;
}

// The parts of a complex object; provided by the complex type.
void ol_obj_complex_get(ol_obj_t o, ol_float_t *real, ol_float_t *imag);

// Everything that converts to a float is taken first, with an imaginary part of 0. Only then are
// complex objects and the type's own conversion tried.
bool ol_obj_get_complex_maybe(ol_obj_t arg, ol_float_t *real, ol_float_t *imag) {
    if (ol_obj_get_float_maybe(arg, real)) {
        *imag = 0;
        return true;
    }
    if (ol_obj_is_type(arg, &ol_type_complex)) {
        ol_obj_complex_get(arg, real, imag);
        return true;
    }
    const ol_obj_type_t *type = ol_obj_get_type(arg);
    if (OL_TYPE_HAS_SLOT(type, unary_op)) {
        ol_obj_t r = OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_COMPLEX_MAYBE, arg);
        // A null answer needs no test of its own, because ol_obj_is_type is false for OL_OBJ_NULL.
        if (ol_obj_is_type(r, &ol_type_complex)) {
            ol_obj_complex_get(r, real, imag);
            return true;
        }
    }
    return false;
}

void ol_obj_get_complex(ol_obj_t arg, ol_float_t *real, ol_float_t *imag) {
    if (!ol_obj_get_complex_maybe(arg, real, imag)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert %s to complex"), ol_obj_get_type_str(arg));
    }
}

// The items of a tuple or list; provided by the container types.
bool ol_obj_tuple_or_list_items(ol_obj_t o, size_t *len, ol_obj_t **items);

void ol_obj_get_array(ol_obj_t o, size_t *len, ol_obj_t **items) {
    if (!ol_obj_tuple_or_list_items(o, len, items)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("object '%s' isn't a tuple or list"), ol_obj_get_type_str(o));
    }
}

// A wrong type raises TypeError and a wrong length ValueError, so after a normal return the caller
// may read exactly len items.
void ol_obj_get_array_fixed_n(ol_obj_t o, size_t len, ol_obj_t **items) {
    size_t seq_len;
    ol_obj_get_array(o, &seq_len, items);
    if (seq_len != len) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("requested length %d but object has length %d"),
                                 static_cast<int>(len), static_cast<int>(seq_len));
    }
}

// Raises IndexError "%q out of range" for the argument name; the argument
// validators own the message.
[[noreturn]] void ol_arg_raise_out_of_range(qstr arg_name);

// Turns a Python index into an offset. An element index must end up in 0 to len - 1 or IndexError
// is raised; a slice bound is clamped to 0 to len. With length 5, -1 becomes 4 in both cases,
// while 9 raises as an index and becomes 5 as a slice bound.
size_t ol_get_index(const ol_obj_type_t *type, size_t len, ol_obj_t index, bool is_slice) {
    ol_int_t i;
    if (ol_obj_is_small_int(index)) {
        i = ol_obj_small_int_value(index);
    } else if (!ol_obj_get_int_maybe(index, &i)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("%q indices must be integers, not %s"),
                                static_cast<qstr>(type->name), ol_obj_get_type_str(index));
    }
    if (i < 0) {
        // The length is added just once: with length 5, -7 becomes -2, which is still negative and
        // is then clamped to 0 or refused.
        i += static_cast<ol_int_t>(len);
    }
    if (is_slice) {
        if (i < 0) {
            i = 0;
        } else if (static_cast<size_t>(i) > len) {
            i = static_cast<ol_int_t>(len);
        }
    } else if (i < 0 || static_cast<size_t>(i) >= len) {
        ol_arg_raise_out_of_range(OL_QSTR_index);
    }
    return static_cast<size_t>(i);
}

// The length of a bytes object, read directly from its record.
size_t ol_obj_bytes_len(ol_obj_t o);

// Null means that the object has no length, either because the type lacks the slot or because the
// slot does not support the operation. Callers use this to probe without raising.
ol_obj_t ol_obj_len_maybe(ol_obj_t o) {
    if (ol_obj_is_type(o, &ol_type_bytes)) {
        return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_bytes_len(o)));
    }
    const ol_obj_type_t *type = ol_obj_get_type(o);
    if (!OL_TYPE_HAS_SLOT(type, unary_op)) {
        return OL_OBJ_NULL;
    }
    return OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_LEN, o);
}

ol_obj_t ol_obj_len(ol_obj_t o) {
    ol_obj_t len = ol_obj_len_maybe(o);
    if (len == OL_OBJ_NULL) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("object of type '%s' has no len()"), ol_obj_get_type_str(o));
    }
    return len;
}

// One entry serves three operations, chosen by value: OL_OBJ_SENTINEL loads, OL_OBJ_NULL deletes
// and anything else is stored. A slot reports an unsupported operation by returning null, so a
// successful store or deletion must return some non-null object.
ol_obj_t ol_obj_subscr(ol_obj_t base, ol_obj_t index, ol_obj_t value) {
    const ol_obj_type_t *type = ol_obj_get_type(base);
    if (OL_TYPE_HAS_SLOT(type, subscr)) {
        ol_obj_t ret = OL_TYPE_GET_SLOT(type, subscr)(base, index, value);
        if (ret != OL_OBJ_NULL) {
            return ret;
        }
    }
    if (value == OL_OBJ_SENTINEL) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%s' object isn't subscriptable"), ol_obj_get_type_str(base));
    } else if (value == OL_OBJ_NULL) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%s' object doesn't support item deletion"),
                                ol_obj_get_type_str(base));
    } else {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%s' object doesn't support item assignment"),
                                ol_obj_get_type_str(base));
    }
}

// The polymorphic iterator over an index-only sequence, built in the caller's
// storage: {type, iternext, object, current index}.
static ol_obj_t generic_subscript_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *self = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    ol_obj_t obj = self->buf[1];
    ol_int_t cur = ol_obj_small_int_value(self->buf[2]);
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    // The length is asked again on each step, so a sequence that grows or shrinks during the loop
    // is followed.
    ol_obj_t len = OL_TYPE_HAS_SLOT(type, unary_op) ? OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_LEN, obj)
                                                    : OL_OBJ_NULL;
    if (len == OL_OBJ_NULL || cur >= ol_obj_small_int_value(len)) {
        return OL_OBJ_STOP_ITERATION;
    }
    // The subscr slot is used without a test, so this iterator may only be built over types that
    // have one. A null item would be the same word as OL_OBJ_STOP_ITERATION and end the loop.
    ol_obj_t item = OL_TYPE_GET_SLOT(type, subscr)(obj, ol_obj_new_small_int(cur), OL_OBJ_SENTINEL);
    // The index advances only after the item was fetched, so an exception from the slot leaves the
    // position unchanged.
    self->buf[2] = ol_obj_new_small_int(cur + 1);
    return item;
}

// The polymorphic iterator type: its instances carry their own next-function.
static ol_obj_t polymorph_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *self = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    ol_iternext_fun_t fun = reinterpret_cast<ol_iternext_fun_t>(ol_obj_word(self->buf[0]));
    return fun(self_in);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_polymorph_iter, OL_QSTR_iterator, OL_TYPE_FLAG_ITER_NEXT,
                         iternext, polymorph_iternext);

// Needs no heap: the iterator is the caller's buffer itself, so that buffer must stay in place for
// as long as the iterator is used.
ol_obj_t ol_obj_generic_subscript_getiter(ol_obj_t obj, ol_obj_iter_buf_t *iter_buf) {
    iter_buf->base.type = &ol_type_polymorph_iter;
    // The function address is stored as a raw word and read back the same way. It is not an object
    // pointer, and its low bits may be anything, so ol_obj_to_ptr must not be used on it.
    iter_buf->buf[0] = ol_obj_from_word(reinterpret_cast<uintptr_t>(&generic_subscript_iternext));
    iter_buf->buf[1] = obj;
    iter_buf->buf[2] = ol_obj_new_small_int(0);
    return ol_obj_from_ptr(iter_buf);
}

bool ol_get_buffer(ol_obj_t obj, ol_buffer_info_t *bufinfo, ol_uint_t flags) {
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    // The slot gets only the read and write bits, since raising is decided here, and it reports
    // success with 0. A type without the slot and a slot that refuses the access are treated
    // alike.
    if (OL_TYPE_HAS_SLOT(type, buffer) && OL_TYPE_GET_SLOT(type, buffer)(obj, bufinfo, flags & OL_BUFFER_RW) == 0) {
        return true;
    }
    if (flags & OL_BUFFER_RAISE_IF_UNSUPPORTED) {
        ol_raise_TypeError(OL_ERROR_TEXT("object with buffer protocol required"));
    }
    return false;
}

void ol_get_buffer_raise(ol_obj_t obj, ol_buffer_info_t *bufinfo, ol_uint_t flags) {
    // The result can be ignored because the added flag turns failure into an exception.
    ol_get_buffer(obj, bufinfo, flags | OL_BUFFER_RAISE_IF_UNSUPPORTED);
}

// Finds a type's protocol table and checks that it is the one asked for. Each table must begin
// with its 16-bit protocol name, and that match is what lets the caller cast the pointer to the
// right structure.
const void *ol_proto_get(uint16_t name, ol_obj_t obj) {
    const ol_obj_type_t *type = ol_obj_get_type(obj);
    if (!OL_TYPE_HAS_SLOT(type, protocol)) {
        return nullptr;
    }
    const void *proto = OL_TYPE_GET_SLOT(type, protocol);
    if (*static_cast<const uint16_t *>(proto) != name) {
        return nullptr;
    }
    return proto;
}

const void *ol_proto_get_or_throw(uint16_t name, ol_obj_t obj) {
    const void *proto = ol_proto_get(name, obj);
    if (proto == nullptr) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' object does not support '%q'"),
                                ol_obj_get_type_qstr(obj), static_cast<qstr>(name));
    }
    return proto;
}

// The hash of a str or bytes object: its cached hash, or the text's hash.
ol_obj_t ol_obj_str_hash(ol_obj_t o);

// Values that compare equal must hash alike, so False and True give the hashes of 0 and 1, and a
// small int is its own hash.
ol_obj_t ol_obj_hash(ol_obj_t o) {
    if (ol_obj_is_small_int(o)) {
        return o;
    }
    if (ol_obj_is_qstr(o)) {
        return ol_obj_new_small_int(qstr_hash(ol_obj_qstr_value(o)));
    }
    if (o == ol_const_false) {
        return ol_obj_new_small_int(0);
    }
    if (o == ol_const_true) {
        return ol_obj_new_small_int(1);
    }
    if (ol_obj_is_type(o, &ol_type_str) || ol_obj_is_type(o, &ol_type_bytes)) {
        return ol_obj_str_hash(o);
    }
    const ol_obj_type_t *type = ol_obj_get_type(o);
    if (!OL_TYPE_HAS_SLOT(type, unary_op)) {
        // Without a slot the object word serves as the hash. Making it a small int drops the top
        // bit, which can cause a collision but no wrong match.
        return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_word(o)));
    }
    // The slot's answer is passed on unchanged, so a null for an unhashable object is left to the
    // caller.
    return OL_TYPE_GET_SLOT(type, unary_op)(OL_UNARY_OP_HASH, o);
}

void ol_obj_print_helper(const ol_print_t *print, ol_obj_t o, ol_print_kind_t kind) {
    // Printing a nested container can come back here for its items, so the stack is checked on
    // each entry.
    ol_stack_check();
    ol_handle_pending_background();
    // Long printouts pass through here object by object, which gives background work a regular
    // turn. With an interrupt waiting, the rest of the output is dropped and nothing is raised at
    // this point.
    if (ol_hal_is_interrupted()) {
        return;
    }
    // Must come before the type lookup, which would follow the null word as a pointer.
    if (o == OL_OBJ_NULL) {
        ol_print_str(print, "(nil)");
        return;
    }
    const ol_obj_type_t *type = ol_obj_get_type(o);
    // JSON output is limited to flagged types, and the flag is tested on each call, so an
    // unsuitable item raises even after part of its container has been written.
    if (kind == PRINT_JSON && !(type->flags & OL_TYPE_FLAG_JSON)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert %q to %q"), static_cast<qstr>(type->name),
                                static_cast<qstr>(OL_QSTR_json));
    }
    if (OL_TYPE_HAS_SLOT(type, print)) {
        OL_TYPE_GET_SLOT(type, print)(print, o, kind);
    } else {
        ol_printf(print, "<%q>", static_cast<qstr>(type->name));
    }
}

void ol_obj_print(ol_obj_t o, ol_print_kind_t kind) { ol_obj_print_helper(&ol_sys_stdout_print, o, kind); }

// The stack check of code from a precompiled file. The interpreter keeps
// words on its value stack that are not objects: the null of a method call
// without self or of a missing default, the raw fields of a for loop's
// iterator built on the stack, and the markers of a finally block being run
// (the resume destination is a code address). Code that hands such a word to
// an operation as an object would crash the interpreter, so each slot's kind
// is followed through every path of the code (falls, jumps, exception
// handlers, unwinding of break, continue and return through finally), and an
// instruction may only take the kinds it can handle. Along the way the depths
// must stay inside the frame and the locals named must exist: the shipped
// interpreter relies on both. It checks handler counts at run time.
#include "py/bcverify.h"

#include <cstring>

#include "py/bc.h"

namespace {

enum kind_t : byte {
    K_UNSET = 0,
    K_VALUE,   // any object
    K_EXC,     // the exception object a handler starts with
    K_NONE,    // the None that precedes a finally or with handler
    K_NULL,    // null
    K_MAYBE,   // an object or null
    K_MARKER,  // what a finally or with handler starts with: opaque
    K_ITER0,   // the four slots of an iterator on the stack, bottom first
    K_ITER1,
    K_ITER2,
    K_ITER3,
};

bool is_value(byte k) { return k == K_VALUE || k == K_EXC || k == K_NONE; }
bool is_plain(byte k) { return is_value(k) || k == K_NULL || k == K_MAYBE; }

// The kind a slot has when paths with kinds a and b meet; K_UNSET if they
// cannot meet.
byte merge_kind(byte a, byte b) {
    if (a == b) {
        return a;
    }
    if (is_value(a) && is_value(b)) {
        return K_VALUE;
    }
    if (is_plain(a) && is_plain(b)) {
        return K_MAYBE;
    }
    // A handler's marker meets the None or the exception of another path,
    // both of which the end of the handler takes as the marker.
    if ((a == K_MARKER && (b == K_NONE || b == K_EXC)) || (b == K_MARKER && (a == K_NONE || a == K_EXC))) {
        return K_MARKER;
    }
    return K_UNSET;
}

struct handler_t {
    uint32_t handler;    // bytecode offset of the handler
    uint16_t val_depth;  // stack depth the handler starts from
    bool is_finally;     // finally or with: unwinding runs it
};

struct state_t {
    bool set;
    uint16_t depth;
    uint16_t n_exc;
    byte *kinds;
    handler_t *exc;
};

struct checker_t {
    const byte *bytecode;
    const byte *end;
    size_t n_state;
    // The slots the value stack may take: those below the frame's locals (the
    // highest local any instruction names), so that no stack word, of which
    // some are not objects, is ever read as a local.
    size_t stack_slots;
    size_t n_exc_max;
    uint32_t *targets;  // sorted offsets that other paths reach
    size_t n_targets;
    state_t *states;    // one per target
    // Per target that is a handler: the state its END_FINALLY leaves, where
    // an unwinding that ran the handler carries on.
    state_t *after;
    byte *scratch_kinds;
    handler_t *scratch_exc;
    bool changed;
    // The state of the instruction being checked, and the number of markers
    // in each prefix of its kinds (cur_marks[i]: in kinds[0..i)).
    state_t cur;
    uint16_t *cur_marks;
};

state_t *state_at(checker_t *c, size_t offset) {
    size_t lo = 0, hi = c->n_targets;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (c->targets[mid] < offset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < c->n_targets && c->targets[lo] == offset ? &c->states[lo] : nullptr;
}

bool merge_into(checker_t *c, state_t *s, const byte *kinds, size_t depth, const handler_t *exc, size_t n_exc);

// Merges depth kinds and the given handlers into the state at target.
bool flow_to(checker_t *c, size_t target, const byte *kinds, size_t depth, const handler_t *exc, size_t n_exc) {
    state_t *s = state_at(c, target);
    return s != nullptr && merge_into(c, s, kinds, depth, exc, n_exc);
}

// The interpreter keeps a finally handler's marker in two words when an
// unwinding entered it (the destination or value below the count), so the
// words a state takes are its depth plus its markers; they must fit the
// frame's slots, which is all the interpreter's shipped build relies on.
bool fits_frame(const checker_t *c, const byte *kinds, size_t depth) {
    if (2 * depth <= c->stack_slots) {
        return true;  // even a stack of markers fits
    }
    size_t words = depth;
    for (size_t i = 0; i < depth; i++) {
        words += kinds[i] == K_MARKER;
    }
    return words <= c->stack_slots;
}

// The marker counts of the current state's kinds, after it was replaced.
void count_cur_marks(checker_t *c) {
    c->cur_marks[0] = 0;
    for (size_t i = 0; i < c->cur.depth; i++) {
        c->cur_marks[i + 1] = static_cast<uint16_t>(c->cur_marks[i] + (c->cur.kinds[i] == K_MARKER));
    }
}

bool merge_into(checker_t *c, state_t *s, const byte *kinds, size_t depth, const handler_t *exc, size_t n_exc) {
    if (!fits_frame(c, kinds, depth)) {
        return false;
    }
    if (!s->set) {
        s->kinds = m_new<byte>(depth + 1);
        s->exc = m_new<handler_t>(n_exc + 1);
        std::memcpy(s->kinds, kinds, depth);
        std::memcpy(s->exc, exc, n_exc * sizeof(handler_t));
        s->depth = static_cast<uint16_t>(depth);
        s->n_exc = static_cast<uint16_t>(n_exc);
        s->set = true;
        c->changed = true;
        return true;
    }
    if (s->depth != depth || s->n_exc != n_exc || std::memcmp(s->exc, exc, n_exc * sizeof(handler_t)) != 0) {
        return false;
    }
    for (size_t i = 0; i < depth; i++) {
        byte k = merge_kind(s->kinds[i], kinds[i]);
        if (k == K_UNSET) {
            return false;
        }
        if (k != s->kinds[i]) {
            s->kinds[i] = k;
            c->changed = true;
        }
    }
    return true;
}

// An exception at the instruction at offset goes to the newest handler not
// already running, which starts from its own depth with the exception (or,
// for finally, a marker) pushed.
bool flow_exception(checker_t *c, size_t offset, const state_t *s) {
    size_t i = s->n_exc;
    while (i > 0 && s->exc[i - 1].handler <= offset) {
        i--;
    }
    if (i == 0) {
        return true;  // leaves the frame
    }
    const handler_t *h = &s->exc[i - 1];
    if (s->depth < h->val_depth) {
        return false;
    }
    byte saved = s->kinds[h->val_depth];
    s->kinds[h->val_depth] = h->is_finally ? K_MARKER : K_EXC;
    bool ok = flow_to(c, h->handler, s->kinds, h->val_depth + 1, s->exc, i);
    s->kinds[h->val_depth] = saved;
    return ok;
}

// The top n kinds, newest last.
byte *top(state_t *s, size_t n) { return s->kinds + s->depth - n; }

bool take(state_t *s, size_t n, bool (*ok)(byte)) {
    if (s->depth < n) {
        return false;
    }
    const byte *t = top(s, n);
    for (size_t i = 0; i < n; i++) {
        if (!ok(t[i])) {
            return false;
        }
    }
    s->depth = static_cast<uint16_t>(s->depth - n);
    return true;
}

// Instructions change only the top of the current state's kinds (a rotation
// moves no marker), so one step of the prefix counts follows each push.
bool push(checker_t *c, byte k) {
    size_t d = c->cur.depth;
    if (d >= c->stack_slots) {
        return false;
    }
    c->cur.kinds[d] = k;
    c->cur_marks[d + 1] = static_cast<uint16_t>(c->cur_marks[d] + (k == K_MARKER));
    c->cur.depth = static_cast<uint16_t>(d + 1);
    return d + 1 + c->cur_marks[d + 1] <= c->stack_slots;
}

// A local of the frame: the interpreter reads and writes the slot unchecked.
bool is_local(const checker_t *c, size_t n) { return n < c->n_state; }

bool push_values(checker_t *c, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (!push(c, K_VALUE)) {
            return false;
        }
    }
    return true;
}

// The four slots a for loop iterates: an iterator the interpreter built on
// the stack, or null and an iterator object (two more slots unused).
bool is_iter_group(const byte *k) {
    if (k[0] == K_ITER0 && k[1] == K_ITER1 && k[2] == K_ITER2 && k[3] == K_ITER3) {
        return true;
    }
    return k[0] == K_NULL && is_value(k[1]) && is_plain(k[2]) && is_plain(k[3]);
}

// A call's operands: function (and self) below the positional arguments and
// the keyword pairs; with star arguments one more slot on top, and a key may
// be null (a ** argument).
bool take_call(state_t *s, ol_uint_t operand, bool is_method, bool is_var) {
    size_t n_pos = operand & 0xff, n_kw = (operand >> 8) & 0xff;
    size_t n = (is_method ? 2 : 1) + n_pos + 2 * n_kw + (is_var ? 1 : 0);
    if (s->depth < n) {
        return false;
    }
    const byte *t = top(s, n);
    for (size_t i = 0; i < n; i++) {
        bool may_be_null = (is_method && i == 1);
        size_t pair_at = (is_method ? 2 : 1) + n_pos;
        if (is_var && i >= pair_at && i < pair_at + 2 * n_kw && (i - pair_at) % 2 == 0) {
            may_be_null = true;
        }
        if (!(may_be_null ? is_plain(t[i]) : is_value(t[i]))) {
            return false;
        }
    }
    s->depth = static_cast<uint16_t>(s->depth - n);
    return true;
}

bool is_not_marker(byte k) { return k != K_MARKER; }
bool is_end_of_handler(byte k) { return k == K_MARKER || k == K_NONE || k == K_EXC; }

// Break and continue out of blocks: the handlers unwound and the iterator
// dropped as the interpreter does it, then the destination. A finally or
// with handler still ahead runs on the way, from the depth it was set up at
// (nothing may lie above it), and the unwinding carries on from what its
// END_FINALLY leaves; one whose code is running is cancelled, so its marker
// must be all that lies above its depth.
bool unwind(checker_t *c, size_t next, size_t dest, unsigned count_byte) {
    state_t s = c->cur;
    s.kinds = c->scratch_kinds;
    s.exc = c->scratch_exc;
    std::memcpy(s.kinds, c->cur.kinds, c->cur.depth);
    std::memcpy(s.exc, c->cur.exc, c->cur.n_exc * sizeof(handler_t));
    for (unsigned n = count_byte & 0x7f; n > 0; n--) {
        if (s.n_exc == 0) {
            return false;
        }
        const handler_t h = s.exc[s.n_exc - 1];
        if (h.is_finally && h.handler >= next) {
            if (s.depth != h.val_depth) {
                return false;
            }
            s.kinds[h.val_depth] = K_MARKER;
            if (!flow_to(c, h.handler, s.kinds, h.val_depth + 1, s.exc, s.n_exc)) {
                return false;
            }
            state_t *after = state_at(c, h.handler) - c->states + c->after;
            if (!after->set) {
                return true;  // known in a later round
            }
            if (after->n_exc + 1 != s.n_exc || std::memcmp(after->exc, s.exc, after->n_exc * sizeof(handler_t)) != 0) {
                return false;
            }
            std::memcpy(s.kinds, after->kinds, after->depth);
            s.depth = after->depth;
            s.n_exc = after->n_exc;
            continue;
        }
        if (h.is_finally) {
            if (s.depth != h.val_depth + 1 || s.kinds[h.val_depth] != K_MARKER) {
                return false;
            }
            s.depth = h.val_depth;
        }
        s.n_exc--;
    }
    if (count_byte & 0x80) {
        if (s.depth < 4 || !is_iter_group(top(&s, 4))) {
            return false;
        }
        s.depth = static_cast<uint16_t>(s.depth - 4);
    }
    return flow_exception(c, next - 1, &s) && flow_to(c, dest, s.kinds, s.depth, s.exc, s.n_exc);
}

// Return runs the finally handlers still ahead, each from its own depth.
bool flow_return(checker_t *c, size_t next) {
    for (size_t i = c->cur.n_exc; i > 0; i--) {
        const handler_t *h = &c->cur.exc[i - 1];
        if (h->is_finally && h->handler >= next) {
            if (c->cur.depth < h->val_depth) {
                return false;
            }
            byte saved = c->cur.kinds[h->val_depth];
            c->cur.kinds[h->val_depth] = K_MARKER;
            bool ok = flow_to(c, h->handler, c->cur.kinds, h->val_depth + 1, c->cur.exc, i);
            c->cur.kinds[h->val_depth] = saved;
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

// Room above the current level for a handler's start: one word, or two for a
// finally handler that an unwinding enters.
bool has_handler_room(const checker_t *c, const state_t *s, bool is_finally) {
    return s->depth + c->cur_marks[s->depth] + 1u + is_finally <= c->stack_slots;
}

// One instruction at p: its exception path, its jumps, and the state it
// leaves for the next one. *falls is cleared when control never falls
// through.
bool step(checker_t *c, const byte *ip, bool *falls) {
    const size_t p = static_cast<size_t>(ip - c->bytecode);
    state_t *s = &c->cur;
    byte op = *ip++;
    *falls = true;
    // Most instructions can raise; the few that pop a handler first raise
    // after popping it, and are handled below.
    if (op != OL_BC_END_FINALLY && op != OL_BC_POP_EXCEPT_JUMP && op != OL_BC_UNWIND_JUMP &&
        !flow_exception(c, p, s)) {
        return false;
    }
    if (op >= OL_BC_LOAD_CONST_SMALL_INT_MULTI && op < OL_BC_LOAD_CONST_SMALL_INT_MULTI + 64) {
        return push(c, K_VALUE);
    }
    if (op >= OL_BC_LOAD_FAST_MULTI && op < OL_BC_LOAD_FAST_MULTI + OL_BC_FAST_MULTI_NUM) {
        return is_local(c, op - OL_BC_LOAD_FAST_MULTI) && push(c, K_VALUE);
    }
    if (op >= OL_BC_STORE_FAST_MULTI && op < OL_BC_STORE_FAST_MULTI + OL_BC_FAST_MULTI_NUM) {
        return is_local(c, op - OL_BC_STORE_FAST_MULTI) && take(s, 1, is_value);
    }
    if (op >= OL_BC_UNARY_OP_MULTI && op < OL_BC_UNARY_OP_MULTI + OL_BC_UNARY_OP_MULTI_NUM) {
        return take(s, 1, is_value) && push(c, K_VALUE);
    }
    if (op >= OL_BC_BINARY_OP_MULTI && op < OL_BC_BINARY_OP_MULTI + OL_BC_BINARY_OP_MULTI_NUM) {
        return take(s, 2, is_value) && push(c, K_VALUE);
    }
    const ol_bc_opcode_info_t *info = ol_bc_opcode_info(op);
    ol_uint_t u = 0;
    size_t target = 0;
    switch (info->format) {
        case OL_BC_FORMAT_QSTR:
        case OL_BC_FORMAT_CONST:
        case OL_BC_FORMAT_UINT:
        case OL_BC_FORMAT_CHILD:
        case OL_BC_FORMAT_CHILD_BYTE:
            u = ol_decode_uint(&ip);
            break;
        case OL_BC_FORMAT_SINT:
            ol_decode_sint(&ip);
            break;
        case OL_BC_FORMAT_SLABEL:
        case OL_BC_FORMAT_SLABEL_BYTE: {
            ol_int_t off = ol_decode_slabel(&ip);
            target = static_cast<size_t>(ip - c->bytecode + off);
            break;
        }
        case OL_BC_FORMAT_ULABEL: {
            ol_uint_t off = ol_decode_ulabel(&ip);
            target = static_cast<size_t>(ip - c->bytecode) + off;
            break;
        }
        case OL_BC_FORMAT_NONE:
            break;
    }
    const size_t next = static_cast<size_t>(ip - c->bytecode) + (info->format == OL_BC_FORMAT_CHILD_BYTE ||
                                                                  info->format == OL_BC_FORMAT_SLABEL_BYTE);
    switch (op) {
        case OL_BC_LOAD_FAST_N:
        case OL_BC_LOAD_DEREF:
            return is_local(c, u) && push(c, K_VALUE);
        case OL_BC_STORE_FAST_N:
        case OL_BC_STORE_DEREF:
            return is_local(c, u) && take(s, 1, is_value);
        case OL_BC_DELETE_FAST:
        case OL_BC_DELETE_DEREF:
            return is_local(c, u);
        case OL_BC_LOAD_CONST_FALSE:
        case OL_BC_LOAD_CONST_TRUE:
        case OL_BC_LOAD_BUILD_CLASS:
        case OL_BC_LOAD_CONST_STRING:
        case OL_BC_LOAD_NAME:
        case OL_BC_LOAD_GLOBAL:
        case OL_BC_LOAD_CONST_SMALL_INT:
        case OL_BC_LOAD_CONST_OBJ:
        case OL_BC_BUILD_MAP:
        case OL_BC_MAKE_FUNCTION:
            return push(c, K_VALUE);
        case OL_BC_LOAD_CONST_NONE:
            return push(c, K_NONE);
        case OL_BC_LOAD_NULL:
            return push(c, K_NULL);
        case OL_BC_DELETE_NAME:
        case OL_BC_DELETE_GLOBAL:
            return true;
        case OL_BC_STORE_NAME:
        case OL_BC_STORE_GLOBAL:
        case OL_BC_IMPORT_STAR:
            return take(s, 1, is_value);
        case OL_BC_LOAD_ATTR:
        case OL_BC_GET_ITER:
        case OL_BC_YIELD_VALUE:
            return take(s, 1, is_value) && push(c, K_VALUE);
        case OL_BC_LOAD_METHOD:
            return take(s, 1, is_value) && push(c, K_VALUE) && push(c, K_MAYBE);
        case OL_BC_LOAD_SUPER_METHOD:
            return take(s, 3, is_value) && push(c, K_VALUE) && push(c, K_MAYBE);
        case OL_BC_STORE_ATTR:  // value (null deletes), then the object
            return s->depth >= 2 && is_plain(top(s, 2)[0]) && is_value(top(s, 2)[1]) && take(s, 2, is_plain);
        case OL_BC_STORE_SUBSCR:  // value (null deletes), object, index
            return s->depth >= 3 && is_plain(top(s, 3)[0]) && take(s, 2, is_value) && take(s, 1, is_plain);
        case OL_BC_LOAD_SUBSCR:
        case OL_BC_IMPORT_NAME:
        case OL_BC_YIELD_FROM:
            return take(s, 2, is_value) && push(c, K_VALUE);
        case OL_BC_IMPORT_FROM:
            return s->depth >= 1 && is_value(top(s, 1)[0]) && push(c, K_VALUE);
        case OL_BC_STORE_MAP:
            return s->depth >= 3 && is_value(top(s, 3)[0]) && take(s, 2, is_value);
        case OL_BC_DUP_TOP:
            return s->depth >= 1 && is_plain(top(s, 1)[0]) && push(c, top(s, 1)[0]);
        case OL_BC_DUP_TOP_TWO: {
            if (s->depth < 2 || !is_plain(top(s, 2)[0]) || !is_plain(top(s, 2)[1])) {
                return false;
            }
            byte a = top(s, 2)[0], b = top(s, 2)[1];
            return push(c, a) && push(c, b);
        }
        case OL_BC_POP_TOP:
            return take(s, 1, is_not_marker);
        case OL_BC_ROT_TWO:
        case OL_BC_ROT_THREE: {
            size_t n = op == OL_BC_ROT_TWO ? 2 : 3;
            if (s->depth < n) {
                return false;
            }
            byte *t = top(s, n);
            for (size_t i = 0; i < n; i++) {
                if (!is_plain(t[i])) {
                    return false;
                }
            }
            // TOS moves down n - 1 places.
            byte tos = t[n - 1];
            std::memmove(t + 1, t, n - 1);
            t[0] = tos;
            return true;
        }
        case OL_BC_MAKE_CLOSURE:
            return take(s, *ip, is_value) && push(c, K_VALUE);
        case OL_BC_MAKE_CLOSURE_DEFARGS:
            return take(s, *ip, is_value) && take(s, 2, is_plain) && push(c, K_VALUE);
        case OL_BC_MAKE_FUNCTION_DEFARGS:
            return take(s, 2, is_plain) && push(c, K_VALUE);
        case OL_BC_BUILD_TUPLE:
        case OL_BC_BUILD_LIST:
        case OL_BC_BUILD_SET:
            return take(s, u, is_value) && push(c, K_VALUE);
        case OL_BC_BUILD_SLICE:
            return (u == 2 || u == 3) && take(s, u, is_value) && push(c, K_VALUE);
        case OL_BC_STORE_COMP: {
            size_t depth = u >> 2, n_pop = (u & 3) == 1 ? 2 : 1;
            if ((u & 3) == 3 || s->depth < depth + 1 || s->depth < n_pop || !is_value(top(s, depth + 1)[0])) {
                return false;
            }
            const byte *t = top(s, depth + 1);
            for (size_t i = 0; i <= depth; i++) {
                if (t[i] == K_MARKER) {
                    return false;
                }
            }
            return take(s, n_pop, is_value);
        }
        case OL_BC_UNPACK_SEQUENCE:
            return take(s, 1, is_value) && push_values(c, u);
        case OL_BC_UNPACK_EX:
            return take(s, 1, is_value) && push_values(c, (u & 0xff) + ((u >> 8) & 0xff) + 1);
        case OL_BC_CALL_FUNCTION:
        case OL_BC_CALL_FUNCTION_VAR_KW:
        case OL_BC_CALL_METHOD:
        case OL_BC_CALL_METHOD_VAR_KW:
            return take_call(s, u, op == OL_BC_CALL_METHOD || op == OL_BC_CALL_METHOD_VAR_KW,
                             op == OL_BC_CALL_FUNCTION_VAR_KW || op == OL_BC_CALL_METHOD_VAR_KW) &&
                   push(c, K_VALUE);
        case OL_BC_RETURN_VALUE:
            *falls = false;
            return s->depth >= 1 && is_value(top(s, 1)[0]) && flow_return(c, next);
        case OL_BC_RAISE_LAST:
            *falls = false;
            return true;
        case OL_BC_RAISE_OBJ:
            *falls = false;
            return take(s, 1, is_value);
        case OL_BC_RAISE_FROM:
            *falls = false;
            return take(s, 2, is_value);
        case OL_BC_GET_ITER_STACK:
            return take(s, 1, is_value) && push(c, K_ITER0) && push(c, K_ITER1) && push(c, K_ITER2) &&
                   push(c, K_ITER3);
        case OL_BC_WITH_CLEANUP:
            // __exit__, its self (maybe null) and the handler's start, which
            // become what the end of the handler takes.
            if (s->depth < 3 || !is_value(top(s, 3)[0]) || !is_plain(top(s, 3)[1]) ||
                !is_end_of_handler(top(s, 3)[2])) {
                return false;
            }
            s->depth = static_cast<uint16_t>(s->depth - 3);
            return push(c, K_MARKER);
        case OL_BC_END_FINALLY: {
            if (!take(s, 1, is_end_of_handler) || s->n_exc == 0) {
                return false;
            }
            s->n_exc--;
            state_t *h = state_at(c, s->exc[s->n_exc].handler);
            return h != nullptr && merge_into(c, h - c->states + c->after, s->kinds, s->depth, s->exc, s->n_exc) &&
                   flow_exception(c, p, s);
        }
        case OL_BC_JUMP:
            *falls = false;
            return flow_to(c, target, s->kinds, s->depth, s->exc, s->n_exc);
        case OL_BC_POP_JUMP_IF_TRUE:
        case OL_BC_POP_JUMP_IF_FALSE:
            return take(s, 1, is_value) && flow_to(c, target, s->kinds, s->depth, s->exc, s->n_exc);
        case OL_BC_JUMP_IF_TRUE_OR_POP:
        case OL_BC_JUMP_IF_FALSE_OR_POP:
            return s->depth >= 1 && is_value(top(s, 1)[0]) &&
                   flow_to(c, target, s->kinds, s->depth, s->exc, s->n_exc) && take(s, 1, is_value);
        case OL_BC_SETUP_EXCEPT:
        case OL_BC_SETUP_FINALLY:
            // The handler's start (the exception, or a marker of up to two
            // words) goes above this level.
            if (s->n_exc >= c->n_exc_max || !has_handler_room(c, s, op == OL_BC_SETUP_FINALLY)) {
                return false;
            }
            s->exc[s->n_exc++] = {static_cast<uint32_t>(target), s->depth, op == OL_BC_SETUP_FINALLY};
            return true;
        case OL_BC_SETUP_WITH:
            // The manager becomes __exit__ and its self (maybe null); the
            // handler starts above them; __enter__'s result goes on top.
            if (s->n_exc >= c->n_exc_max || !take(s, 1, is_value) || !push(c, K_VALUE) || !push(c, K_MAYBE) ||
                !has_handler_room(c, s, true)) {
                return false;
            }
            s->exc[s->n_exc++] = {static_cast<uint32_t>(target), s->depth, true};
            return push(c, K_VALUE);
        case OL_BC_POP_EXCEPT_JUMP:
            *falls = false;
            if (s->n_exc == 0) {
                return false;
            }
            s->n_exc--;
            return flow_exception(c, p, s) && flow_to(c, target, s->kinds, s->depth, s->exc, s->n_exc);
        case OL_BC_FOR_ITER:
            if (s->depth < 4 || !is_iter_group(top(s, 4)) ||
                !flow_to(c, target, s->kinds, s->depth - 4, s->exc, s->n_exc)) {
                return false;
            }
            return push(c, K_VALUE);
        case OL_BC_UNWIND_JUMP:
            *falls = false;
            return unwind(c, next, target, *ip);
        default:
            return false;
    }
}

}  // namespace

bool ol_bc_verify_stack_kinds(const byte *bytecode, const byte *end, size_t n_state, size_t n_exc_max) {
    checker_t c = {};
    c.bytecode = bytecode;
    c.end = end;
    c.n_state = n_state;
    c.n_exc_max = n_exc_max;
    // Every place a jump, a handler or a loop's end leads to, in order.
    size_t n_bytes = static_cast<size_t>(end - bytecode);
    c.targets = m_new<uint32_t>(n_bytes + 1);
    size_t local_span = 0;  // one past the highest local named
    for (const byte *ip = bytecode; ip < end; ip += ol_bc_opcode_size(ip)) {
        const ol_bc_opcode_info_t *info = ol_bc_opcode_info(*ip);
        const byte *p = ip + 1;
        size_t local = SIZE_MAX;
        if (*ip >= OL_BC_LOAD_FAST_MULTI && *ip < OL_BC_LOAD_FAST_MULTI + OL_BC_FAST_MULTI_NUM) {
            local = *ip - OL_BC_LOAD_FAST_MULTI;
        } else if (*ip >= OL_BC_STORE_FAST_MULTI && *ip < OL_BC_STORE_FAST_MULTI + OL_BC_FAST_MULTI_NUM) {
            local = *ip - OL_BC_STORE_FAST_MULTI;
        } else if (*ip == OL_BC_LOAD_FAST_N || *ip == OL_BC_STORE_FAST_N || *ip == OL_BC_DELETE_FAST ||
                   *ip == OL_BC_LOAD_DEREF || *ip == OL_BC_STORE_DEREF || *ip == OL_BC_DELETE_DEREF) {
            const byte *q = p;
            local = ol_decode_uint(&q);
        }
        if (local != SIZE_MAX && local >= local_span) {
            local_span = local < n_state ? local + 1 : n_state + 1;
        }
        size_t t;
        if (info->format == OL_BC_FORMAT_SLABEL || info->format == OL_BC_FORMAT_SLABEL_BYTE) {
            ol_int_t off = ol_decode_slabel(&p);
            t = static_cast<size_t>(p - bytecode + off);
        } else if (info->format == OL_BC_FORMAT_ULABEL) {
            ol_uint_t off = ol_decode_ulabel(&p);
            t = static_cast<size_t>(p - bytecode) + off;
        } else {
            continue;
        }
        c.targets[c.n_targets++] = static_cast<uint32_t>(t);
    }
    // Sort (insertion: targets come mostly in order) and drop repeats.
    for (size_t i = 1; i < c.n_targets; i++) {
        uint32_t v = c.targets[i];
        size_t j = i;
        for (; j > 0 && c.targets[j - 1] > v; j--) {
            c.targets[j] = c.targets[j - 1];
        }
        c.targets[j] = v;
    }
    size_t n_unique = 0;
    for (size_t i = 0; i < c.n_targets; i++) {
        if (n_unique == 0 || c.targets[n_unique - 1] != c.targets[i]) {
            c.targets[n_unique++] = c.targets[i];
        }
    }
    c.n_targets = n_unique;
    if (local_span > n_state) {
        m_del(c.targets);
        return false;
    }
    c.stack_slots = n_state - local_span;
    c.states = static_cast<state_t *>(m_malloc0(sizeof(state_t) * (n_unique + 1)));
    c.after = static_cast<state_t *>(m_malloc0(sizeof(state_t) * (n_unique + 1)));
    c.cur.kinds = m_new<byte>(n_state + 1);
    c.cur_marks = m_new<uint16_t>(n_state + 2);
    c.cur_marks[0] = 0;
    c.cur.exc = m_new<handler_t>(n_exc_max + 1);
    c.scratch_kinds = m_new<byte>(n_state + 1);
    c.scratch_exc = m_new<handler_t>(n_exc_max + 1);

    bool ok = true;
    // Repeated until no state changes; every change moves a slot up a short
    // ladder of kinds, so a few rounds settle it.
    for (int round = 0; ok && round < 64; round++) {
        c.changed = false;
        bool reachable = true;
        c.cur.depth = 0;
        c.cur.n_exc = 0;
        for (const byte *ip = bytecode; ok && ip < end; ip += ol_bc_opcode_size(ip)) {
            size_t offset = static_cast<size_t>(ip - bytecode);
            state_t *s = state_at(&c, offset);
            if (s != nullptr) {
                if (reachable) {
                    ok = flow_to(&c, offset, c.cur.kinds, c.cur.depth, c.cur.exc, c.cur.n_exc);
                }
                if (ok && s->set) {
                    std::memcpy(c.cur.kinds, s->kinds, s->depth);
                    std::memcpy(c.cur.exc, s->exc, s->n_exc * sizeof(handler_t));
                    c.cur.depth = s->depth;
                    c.cur.n_exc = s->n_exc;
                    count_cur_marks(&c);
                    reachable = true;
                }
            }
            if (!ok || !reachable) {
                continue;
            }
            bool falls;
            ok = step(&c, ip, &falls);
            reachable = falls;
        }
        if (!c.changed) {
            break;
        }
        if (round == 63) {
            ok = false;
        }
    }
    for (size_t i = 0; i < c.n_targets; i++) {
        m_del(c.states[i].kinds);
        m_del(c.states[i].exc);
        m_del(c.after[i].kinds);
        m_del(c.after[i].exc);
    }
    m_del(c.states);
    m_del(c.after);
    m_del(c.scratch_kinds);
    m_del(c.scratch_exc);
    m_del(c.targets);
    m_del(c.cur.kinds);
    m_del(c.cur_marks);
    m_del(c.cur.exc);
    return ok;
}

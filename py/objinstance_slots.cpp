// The type slots of run-time classes: each asks the class for the special
// method of its operation, and a sentinel answer hands the operation to the
// instance's native part. Classes thus need no special path in the interpreter.
#include "py/objtype.h"

#include "py/objexcept.h"
#include "py/objint.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// The slots below share one pattern: lookup asks the class for a special method, a null answer
// means the operation is unsupported or gets a default, a found method goes through call_member,
// and the sentinel leads here for the built-in part of the instance. It may be used only after a
// sentinel, which proves that the class has a native base and so that subobj[0] exists. If the
// base has not been initialised yet, the call raises instead of handing out the placeholder.
static ol_obj_t native_of(ol_obj_t self_in) {
    ol_obj_t native = ol_obj_to_ptr<ol_obj_instance_t>(self_in)->subobj[0];
    ol_obj_assert_native_inited(native);
    return native;
}

static void lookup(ol_obj_t self, qstr attr, ol_type_slot_kind_t slot, ol_obj_t *dest) {
    // The class lookup leaves dest alone on a miss, so stale values would be taken for a found
    // method.
    dest[0] = OL_OBJ_NULL;
    dest[1] = OL_OBJ_NULL;
    class_lookup_data data = {self, attr, slot, dest, false};
    ol_obj_class_lookup(&data, ol_obj_get_type(self));
}

static ol_obj_t call_member(const ol_obj_t *member, size_t n_args, const ol_obj_t *args) {
    if (member[1] == OL_OBJ_NULL) {
        return ol_call_function_n_kw(member[0], n_args, 0, args);
    }
    return ol_call_method_self_n_kw(member[0], member[1], n_args, 0, args);
}

static void instance_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t kind) {
    ol_obj_t member[2];
    lookup(self_in, kind == PRINT_STR ? OL_QSTR___str__ : OL_QSTR___repr__, OL_SLOT_print, member);
    // str() falls back to __repr__; the reverse does not happen.
    if (member[0] == OL_OBJ_NULL && kind == PRINT_STR) {
        lookup(self_in, OL_QSTR___repr__, OL_SLOT_print, member);
    }
    if (member[0] == OL_OBJ_SENTINEL) {
        ol_obj_t native = native_of(self_in);
        // The native exception knows just its built-in type, so the name of the derived class is
        // printed here first, and the added flag tells the native printer that it prints for a
        // subclass.
        if (ol_obj_is_native_exception_instance(native)) {
            if (kind == PRINT_REPR || kind == PRINT_EXC) {
                ol_printf(print, "%q", static_cast<qstr>(ol_obj_get_type(self_in)->name));
            }
            kind = static_cast<ol_print_kind_t>(kind | PRINT_EXC_SUBCLASS);
        }
        ol_obj_print_helper(print, native, kind);
        return;
    }
    if (member[0] != OL_OBJ_NULL) {
        // The method's result is printed as str, so a returned string appears without quotes even
        // for repr.
        ol_obj_print_helper(print, call_member(member, 0, nullptr), PRINT_STR);
        return;
    }
    ol_printf(print, "<%q object at %p>", static_cast<qstr>(ol_obj_get_type(self_in)->name), ol_obj_to_ptr(self_in));
}

ol_obj_t ol_obj_instance_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    // A __call__ that is itself an instance (of this very class, say) is
    // called through here again without a byte-code frame's depth check.
    ol_stack_check();
    ol_obj_t member[2];
    lookup(self_in, OL_QSTR___call__, OL_SLOT_call, member);
    if (member[0] == OL_OBJ_NULL) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("'%q' object isn't callable"),
                                static_cast<qstr>(ol_obj_get_type(self_in)->name));
    }
    // The built-in base is callable itself, so the call goes to the native part with the arguments
    // unchanged.
    if (member[0] == OL_OBJ_SENTINEL) {
        return ol_call_function_n_kw(native_of(self_in), n_args, n_kw, args);
    }
    if (member[1] == OL_OBJ_NULL) {
        return ol_call_function_n_kw(member[0], n_args, n_kw, args);
    }
    return ol_call_method_self_n_kw(member[0], member[1], n_args, n_kw, args);
}

bool ol_obj_instance_is_callable(ol_obj_t self_in) {
    ol_obj_t member[2];
    lookup(self_in, OL_QSTR___call__, OL_SLOT_call, member);
    // A sentinel counts as callable too, matching the two ways in which ol_obj_instance_call
    // succeeds.
    return member[0] != OL_OBJ_NULL;
}

static ol_obj_t instance_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    qstr name = ol_unary_op_method_name[op];
    // The operator has no special method. Null tells the caller that this type does not support
    // it.
    if (name == 0) {
        return OL_OBJ_NULL;
    }
    ol_obj_t member[2];
    lookup(self_in, name, OL_SLOT_unary_op, member);
    if (member[0] == OL_OBJ_SENTINEL) {
        return ol_unary_op(op, native_of(self_in));
    }
    if (member[0] == OL_OBJ_NULL) {
        // For operators other than hash a missing method is left to the caller; hash has a default
        // of its own.
        if (op != OL_UNARY_OP_HASH) {
            return OL_OBJ_NULL;
        }
        // Equality without a hash of its own makes instances unhashable.
        lookup(self_in, OL_QSTR___eq__, OL_SLOT_NONE, member);
        if (member[0] != OL_OBJ_NULL) {
            return OL_OBJ_NULL;
        }
        // The default hash comes from the object's own word, so it follows identity: two instances
        // with equal contents may differ.
        return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_word(self_in)));
    }
    ol_obj_t ret = call_member(member, 0, nullptr);
    switch (op) {
        // A user's __hash__ may return a large integer, which is truncated before being wrapped as
        // a small int.
        case OL_UNARY_OP_HASH: return ol_obj_new_small_int(ol_obj_get_int_truncated(ret));
        case OL_UNARY_OP_INT_MAYBE:
            if (!ol_obj_is_int(ret)) {
                ol_raise_TypeError(nullptr);
            }
            return ret;
        default: return ret;
    }
}

static ol_obj_t instance_binary_op(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in) {
    qstr name = ol_binary_op_method_name[op];
    if (name == 0) {
        return OL_OBJ_NULL;
    }
    ol_obj_t member[2];
    lookup(lhs_in, name, OL_SLOT_binary_op, member);
    if (member[0] == OL_OBJ_SENTINEL) {
        ol_obj_t native = native_of(lhs_in);
        // In a reversed call the instance is the right operand but arrives as lhs_in. For `3 - x`,
        // with x an int subclass holding 5, rhs_in is 3 and the call computes 3 - 5 = -2. The
        // subtraction relies on reverse operators being numbered 15 above their forward ones.
        if (op >= OL_BINARY_OP_REVERSE_OR && op <= OL_BINARY_OP_REVERSE_POWER) {
            // The runtime knows only the forward operators: swap back.
            return ol_binary_op(static_cast<ol_binary_op_t>(op - 15), rhs_in, native);
        }
        ol_obj_t ret = ol_binary_op(op, native, rhs_in);
        // An in-place operator that mutated the native part keeps the instance;
        // a plain operator (or a small int or interned str that merely came back
        // unchanged, as in `x + 0`) yields the base type's value, as in Python.
        bool inplace = op >= OL_BINARY_OP_INPLACE_OR && op <= OL_BINARY_OP_INPLACE_POWER;
        // For a list subclass, `x += [1]` makes the list return itself, so x stays the instance.
        // `x + [1]` yields a new plain list, which is returned as it is.
        return inplace && ret == native && ol_obj_is_obj(native) ? lhs_in : ret;
    }
    if (member[0] == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    ol_obj_t ret = call_member(member, 1, &rhs_in);
    // NotImplemented is treated like a missing method, so the caller can go on to its other
    // options.
    if (ret == ol_const_notimplemented()) {
        return OL_OBJ_NULL;
    }
    // The `in` operator yields a bool whatever __contains__ returned: a result of 3 becomes True.
    if (op == OL_BINARY_OP_CONTAINS) {
        return ol_obj_new_bool(ol_obj_is_true(ret));
    }
    return ret;
}

static ol_obj_t instance_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    // value also encodes the request: the sentinel loads, null deletes, and anything else is
    // stored.
    qstr name = value == OL_OBJ_SENTINEL ? OL_QSTR___getitem__
                : value == OL_OBJ_NULL   ? OL_QSTR___delitem__
                                         : OL_QSTR___setitem__;
    ol_obj_t member[2];
    lookup(self_in, name, OL_SLOT_subscr, member);
    if (member[0] == OL_OBJ_SENTINEL) {
        // FIXME: handed the native part rather than the instance until the
        // built-in subscription slots find their native part themselves.
        ol_obj_t native = native_of(self_in);
        return OL_TYPE_GET_SLOT(ol_obj_get_type(native), subscr)(native, index, value);
    }
    if (member[0] == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    ol_obj_t args[2] = {index, value};
    // Loading and deleting pass just the index; storing passes index and value.
    ol_obj_t ret = call_member(member, value == OL_OBJ_SENTINEL || value == OL_OBJ_NULL ? 1 : 2, args);
    // Results of __setitem__ and __delitem__ are ignored. None is returned for them, since null
    // would mean unsupported.
    return value == OL_OBJ_SENTINEL ? ret : ol_const_none;
}

ol_obj_t ol_obj_instance_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    ol_obj_t member[2];
    lookup(self_in, OL_QSTR___iter__, OL_SLOT_iter, member);
    if (member[0] == OL_OBJ_NULL) {
        return OL_OBJ_NULL;
    }
    if (member[0] == OL_OBJ_SENTINEL) {
        // iter_buf is passed on for the native part's iterator; a user's __iter__ returns an
        // object of its own and does not use it.
        return ol_getiter(native_of(self_in), iter_buf);
    }
    return call_member(member, 0, nullptr);
}

static ol_int_t instance_get_buffer(ol_obj_t self_in, ol_buffer_info_t *bufinfo, ol_uint_t flags) {
    ol_obj_t member[2];
    lookup(self_in, OL_QSTR_, OL_SLOT_buffer, member);
    // Only a built-in base can provide a buffer, so a miss or an ordinary member found by the
    // lookup both fail. The result is 0 for success and 1 for failure, the reverse of what
    // ol_get_buffer returns.
    if (member[0] != OL_OBJ_SENTINEL) {
        return 1;
    }
    return ol_get_buffer(native_of(self_in), bufinfo, flags) ? 0 : 1;
}

// The functions find the class from the arguments of each call and keep no state here, so this
// constant table can be shared between run-time classes.
const ol_type_slot_t ol_instance_slots[9] = {
    {.make_new = ol_obj_instance_make_new}, {.print = instance_print},
    {.call = ol_obj_instance_call},         {.unary_op = instance_unary_op},
    {.binary_op = instance_binary_op},      {.attr = ol_obj_instance_attr},
    {.subscr = instance_subscr},            {.getiter = ol_obj_instance_getiter},
    {.buffer = instance_get_buffer},
};

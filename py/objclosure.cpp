// Closures (a function with the cells of its enclosing scopes), cells, and
// bound methods with their identity: equal and hashing alike when both the
// method and self words match.
#include <cstring>

#include "py/objfun.h"
#include "py/pystack.h"
#include "py/runtime.h"
#include "py/runtime_call.h"

// ---------------------------------------------------------------------------
// Closures: the cells become the first positional arguments.

// Combined argument arrays up to this size are built on the machine stack.
constexpr size_t CLOSURE_STACK_ARGS = 5;

// Calls the wrapped function with the closed-over cells placed before the caller's arguments. Each
// keyword argument takes two words, name and value. With 2 cells, 1 positional and 1 keyword
// argument, n_given is 3 and n_total is 5, which still fits the local array; the function sees 3
// positional arguments and 1 keyword.
static ol_obj_t closure_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_closure_t *self = ol_obj_to_ptr<const ol_obj_closure_t>(self_in);
    size_t n_given = n_args + 2 * n_kw;
    size_t n_total = self->n_closed + n_given;
    ol_obj_t stack_args[CLOSURE_STACK_ARGS];
    ol_obj_t *all = n_total <= CLOSURE_STACK_ARGS ? stack_args : m_new<ol_obj_t>(n_total);
    ol_copy_words(all, self->closed, self->n_closed);
    ol_copy_words(all + self->n_closed, args, n_given);
    // Only the positional count grows by the number of cells; the keyword pairs keep their place
    // at the end.
    ol_obj_t ret = ol_call_function_direct(self->fun, self->n_closed + n_args, n_kw, all);
    // Only an array taken from the heap is given back; the local one ends with the call.
    if (all != stack_args) {
        m_del(all);
    }
    return ret;
}

// Attribute requests go to the wrapped function's own type and name that function as the object,
// so the closure shows its function's attributes. A type without an attr slot leaves dest as it
// was.
static void closure_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    ol_obj_t fun = ol_obj_to_ptr<const ol_obj_closure_t>(self_in)->fun;
    const ol_obj_type_t *type = ol_obj_get_type(fun);
    if (OL_TYPE_HAS_SLOT(type, attr)) {
        OL_TYPE_GET_SLOT(type, attr)(fun, attr, dest);
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_closure, OL_QSTR_closure, OL_TYPE_FLAG_BINDS_SELF,
                         call, closure_call,
                         attr, closure_attr);

// The words are copied into space allocated directly behind the record, so the caller's array need
// not outlive this call. Copying a cell's word shares the cell itself, and a later change to its
// content is seen through the closure.
ol_obj_t ol_obj_new_closure(ol_obj_t fun, size_t n_closed, const ol_obj_t *closed) {
    ol_obj_closure_t *o = static_cast<ol_obj_closure_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_closure_t) + n_closed * sizeof(ol_obj_t), &ol_type_closure));
    o->fun = fun;
    o->n_closed = n_closed;
    if (n_closed > 0) {
        std::memcpy(o->closed, closed, n_closed * sizeof(ol_obj_t));
    }
    return ol_obj_from_ptr(o);
}

// ---------------------------------------------------------------------------
// Cells.

OL_DEFINE_CONST_OBJ_TYPE_NO_SLOTS(ol_type_cell, OL_QSTR_, OL_TYPE_FLAG_NONE);

// A cell is one heap record around a single word, so that several holders of the cell see the same
// current value.
ol_obj_t ol_obj_new_cell(ol_obj_t obj) {
    ol_obj_cell_t *o = static_cast<ol_obj_cell_t *>(ol_obj_malloc_helper(sizeof(ol_obj_cell_t), &ol_type_cell));
    o->obj = obj;
    return ol_obj_from_ptr(o);
}

// ---------------------------------------------------------------------------
// Bound methods.

ol_obj_t ol_call_method_self_n_kw(ol_obj_t meth, ol_obj_t self, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    size_t n_given = n_args + 2 * n_kw;
    // One word more than was given, for self in front. The block is released after the call, once
    // the arguments are no longer needed.
    ol_obj_t *all = static_cast<ol_obj_t *>(ol_pystack_alloc((n_given + 1) * sizeof(ol_obj_t)));
    all[0] = self;
    ol_copy_words(all + 1, args, n_given);
    ol_obj_t ret = ol_call_function_direct(meth, n_args + 1, n_kw, all);
    ol_pystack_free(all);
    return ret;
}

// Unpacks the pair and leaves the building of the argument list to ol_call_method_self_n_kw.
static ol_obj_t bound_meth_call(ol_obj_t self_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_bound_meth_t *self = ol_obj_to_ptr<const ol_obj_bound_meth_t>(self_in);
    return ol_call_method_self_n_kw(self->meth, self->self, n_args, n_kw, args);
}

static ol_obj_t bound_meth_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    if (op != OL_UNARY_OP_HASH) {
        return OL_OBJ_NULL;
    }
    const ol_obj_bound_meth_t *self = ol_obj_to_ptr<const ol_obj_bound_meth_t>(self_in);
    // Built from the same two words that bound_meth_binary_op compares, so equal bound methods
    // always hash alike.
    return ol_obj_new_small_int(static_cast<ol_int_t>(ol_obj_word(self->meth) ^ ol_obj_word(self->self)));
}

// Compares identity, not value: the same method bound to two distinct but equal lists gives
// unequal bound methods. Anything but an equality test against another bound method is declined
// with null.
static ol_obj_t bound_meth_binary_op(ol_binary_op_t op, ol_obj_t lhs_in, ol_obj_t rhs_in) {
    if (op != OL_BINARY_OP_EQUAL || !ol_obj_is_type(rhs_in, &ol_type_bound_meth)) {
        return OL_OBJ_NULL;
    }
    const ol_obj_bound_meth_t *lhs = ol_obj_to_ptr<const ol_obj_bound_meth_t>(lhs_in);
    const ol_obj_bound_meth_t *rhs = ol_obj_to_ptr<const ol_obj_bound_meth_t>(rhs_in);
    return ol_obj_new_bool(lhs->meth == rhs->meth && lhs->self == rhs->self);
}

// Loads are looked up on the underlying method object, not on the object it is bound to. Other
// requests return with dest unchanged, which reports them as not handled.
static void bound_meth_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] != OL_OBJ_NULL) {
        return;
    }
    ol_load_method_maybe(ol_obj_to_ptr<const ol_obj_bound_meth_t>(self_in)->meth, attr, dest);
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_bound_meth, OL_QSTR_bound_method, OL_TYPE_FLAG_NONE,
                         call, bound_meth_call,
                         unary_op, bound_meth_unary_op,
                         binary_op, bound_meth_binary_op,
                         attr, bound_meth_attr);

ol_obj_t ol_obj_new_bound_meth(ol_obj_t meth, ol_obj_t self) {
    ol_obj_bound_meth_t *o =
        static_cast<ol_obj_bound_meth_t *>(ol_obj_malloc_helper(sizeof(ol_obj_bound_meth_t), &ol_type_bound_meth));
    o->meth = meth;
    o->self = self;
    return ol_obj_from_ptr(o);
}

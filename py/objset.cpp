// The set and frozenset types: construction, the subset tests, the set
// operators and their in-place forms, every method, printing in table order
// and allocation-free iteration.
#include "py/objset.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objpolyiter.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/stackctrl.h"

// Implements both set types on one kind of hash table, with the type pointer telling them apart.
// Most operations come down to ol_set_lookup with a lookup kind that finds, adds, removes or
// toggles, and set_apply runs such a lookup for each element of an iterable. Methods and operators
// share the same helpers: set_binary_op mostly picks one and decides whether the left side is
// changed or a new object is returned. A new result takes the type of the left operand.
static ol_obj_set_t *as_set(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_set_t>(o); }

// as_set does no checking of its own, so an operand of unknown type has to pass this test, or be
// converted to a set, before as_set is applied to it.
static bool is_set_or_frozenset(ol_obj_t o) {
    return ol_obj_is_type(o, &ol_type_set) || ol_obj_is_type(o, &ol_type_frozenset);
}

// n is the room to reserve, not a number of elements; the new set is empty.
static ol_obj_t new_empty_set(const ol_obj_type_t *type, size_t n) {
    ol_obj_set_t *o = static_cast<ol_obj_set_t *>(ol_obj_malloc_helper(sizeof(ol_obj_set_t), type));
    ol_set_init(&o->set, n);
    return ol_obj_from_ptr(o);
}

// Equal items collapse into one element, so the set can end up smaller than n.
ol_obj_t ol_obj_new_set(size_t n, ol_obj_t *items) {
    ol_obj_t set = new_empty_set(&ol_type_set, n);
    for (size_t i = 0; i < n; i++) {
        ol_set_lookup(&as_set(set)->set, items[i], OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return set;
}

void ol_obj_set_store(ol_obj_t self_in, ol_obj_t item) {
    ol_set_lookup(&as_set(self_in)->set, item, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
}

// Adds, removes or toggles every element of an iterable.
static void set_apply(ol_obj_t self_in, ol_obj_t other, ol_map_lookup_kind_t kind) {
    ol_obj_iter_buf_t iter_buf;
    // The iterator storage is on the stack, so iterators that fit into it need no heap object.
    ol_obj_t iter = ol_getiter(other, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        // The set is reached through self_in on each round rather than through a pointer kept
        // across the loop, since both iterating and adding can allocate.
        ol_set_lookup(&as_set(self_in)->set, item, kind);
    }
}

static ol_obj_t set_make_new(const ol_obj_type_t *type, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 1, false);
    // The object is filled as an ordinary set and gets the requested type only at the end, so a
    // frozenset carries its type only once its elements are complete. With no argument the result
    // is simply empty.
    ol_obj_t set = new_empty_set(&ol_type_set, 0);
    if (n_args == 1) {
        set_apply(set, args[0], OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    as_set(set)->base.type = type;
    return set;
}

// Copies the table slot by slot instead of inserting each element again. Both tables have the same
// size, so each element stays in a slot where a lookup will find it, and no element has to be
// hashed or compared.
static ol_obj_t set_copy(ol_obj_t self_in) {
    ol_obj_set_t *self = as_set(self_in);
    ol_obj_t copy = new_empty_set(self->base.type, self->set.alloc);
    // The allocation above may move objects, so the pointer is derived from self_in again before
    // the table is read.
    self = as_set(self_in);
    // A set without room may have a null table, which must not be passed to memcpy even for zero
    // bytes.
    if (self->set.alloc > 0) {
        std::memcpy(as_set(copy)->set.table, self->set.table, self->set.alloc * sizeof(ol_obj_t));
    }
    // The raw copy bypasses the lookup that normally keeps the count, so the count is carried over
    // by hand.
    as_set(copy)->set.used = self->set.used;
    return copy;
}
OL_DEFINE_CONST_FUN_OBJ_1(set_copy_obj, set_copy);

static ol_obj_t set_add(ol_obj_t self_in, ol_obj_t item) {
    ol_obj_set_store(self_in, item);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_add_obj, set_add);

static ol_obj_t set_clear(ol_obj_t self_in) {
    ol_set_clear(&as_set(self_in)->set);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(set_clear_obj, set_clear);

// Ignores the result of the lookup, so a missing item is no error; set_remove differs only in
// that.
static ol_obj_t set_discard(ol_obj_t self_in, ol_obj_t item) {
    ol_set_lookup(&as_set(self_in)->set, item, OL_MAP_LOOKUP_REMOVE_IF_FOUND);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_discard_obj, set_discard);

static ol_obj_t set_remove(ol_obj_t self_in, ol_obj_t item) {
    // The lookup returns null when there was nothing to remove, so one search both removes the
    // item and detects a missing one.
    if (ol_set_lookup(&as_set(self_in)->set, item, OL_MAP_LOOKUP_REMOVE_IF_FOUND) == OL_OBJ_NULL) {
        ol_raise_type_arg(&ol_type_KeyError, item);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_remove_obj, set_remove);

static ol_obj_t set_pop(ol_obj_t self_in) {
    // Takes the first element in table order, so which one comes out depends on the layout of the
    // table and not on insertion order. Null means that the set was empty.
    ol_obj_t item = ol_set_remove_first(&as_set(self_in)->set);
    if (item == OL_OBJ_NULL) {
        ol_raise_msg_varg(&ol_type_KeyError, OL_ERROR_TEXT("pop from empty %q"), static_cast<qstr>(OL_QSTR_set));
    }
    return item;
}
OL_DEFINE_CONST_FUN_OBJ_1(set_pop_obj, set_pop);

// args[0] is the set itself and the others are iterables; with no others the call changes nothing.
static ol_obj_t set_update(size_t n_args, const ol_obj_t *args) {
    for (size_t i = 1; i < n_args; i++) {
        set_apply(args[0], args[i], OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_VAR(set_update_obj, 1, set_update);

// difference and difference_update: a copy (or self) without the elements of
// each other argument.
static ol_obj_t set_diff_int(size_t n_args, const ol_obj_t *args, bool update) {
    // Works on the set itself or on a copy; everything after this line is the same for both forms.
    ol_obj_t self = update ? args[0] : set_copy(args[0]);
    for (size_t i = 1; i < n_args; i++) {
        // A set minus itself is empty. In the updating form set_apply would be removing elements
        // from the very table it iterates over, so this case is settled by identity. For the
        // copying form it is merely a shortcut, and only the copy is cleared.
        if (args[i] == args[0]) {
            ol_set_clear(&as_set(self)->set);
        } else {
            set_apply(self, args[i], OL_MAP_LOOKUP_REMOVE_IF_FOUND);
        }
    }
    return self;
}

static ol_obj_t set_difference(size_t n_args, const ol_obj_t *args) { return set_diff_int(n_args, args, false); }
OL_DEFINE_CONST_FUN_OBJ_VAR(set_difference_obj, 1, set_difference);

static ol_obj_t set_difference_update(size_t n_args, const ol_obj_t *args) {
    set_diff_int(n_args, args, true);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_VAR(set_difference_update_obj, 1, set_difference_update);

// Goes through other and keeps what self contains, so other can be any iterable and needs no table
// of its own. The elements stored are the objects from other, not the equal ones from self. The
// result is collected in a separate set, so self stays intact for the lookups until the loop is
// done.
static ol_obj_t set_intersect_int(ol_obj_t self_in, ol_obj_t other, bool update) {
    // The intersection of a set with itself changes nothing, so the updating form has no work and
    // the other form needs only a copy.
    if (self_in == other) {
        return update ? ol_const_none : set_copy(self_in);
    }
    ol_obj_t out = new_empty_set(as_set(self_in)->base.type, 0);
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(other, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        if (ol_set_lookup(&as_set(self_in)->set, item, OL_MAP_LOOKUP) != OL_OBJ_NULL) {
            ol_obj_set_store(out, item);
        }
    }
    if (!update) {
        return out;
    }
    // Take over the new table and free the old one.
    ol_set_t old = as_set(self_in)->set;
    // From here until out is reset, both objects refer to the same table.
    as_set(self_in)->set = as_set(out)->set;
    // out must give up the table that self now owns, or two objects would hold the same one.
    as_set(out)->set = {0, 0, nullptr};
    // Freed last, when neither object points to the old table any more; the local copy holds the
    // only pointer needed for it.
    m_del(old.table);
    return ol_const_none;
}

static ol_obj_t set_intersection(ol_obj_t self_in, ol_obj_t other) { return set_intersect_int(self_in, other, false); }
OL_DEFINE_CONST_FUN_OBJ_2(set_intersection_obj, set_intersection);
static ol_obj_t set_intersection_update(ol_obj_t self_in, ol_obj_t other) {
    return set_intersect_int(self_in, other, true);
}
OL_DEFINE_CONST_FUN_OBJ_2(set_intersection_update_obj, set_intersection_update);

// Stops at the first common element, so an iterator passed as other may be left partly consumed.
static ol_obj_t set_isdisjoint(ol_obj_t self_in, ol_obj_t other) {
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(other, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        if (ol_set_lookup(&as_set(self_in)->set, item, OL_MAP_LOOKUP) != OL_OBJ_NULL) {
            return ol_const_false;
        }
    }
    return ol_const_true;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_isdisjoint_obj, set_isdisjoint);

// Whether every element of sub is in super; a proper test fails on equal
// sizes. Sides that are not sets are turned into temporary ones.
static bool set_issubset_int(ol_obj_t sub, ol_obj_t super, bool proper) {
    // These stay null for operands that are sets already, and so record which sides were created
    // here.
    ol_obj_t tmp_sub = OL_OBJ_NULL;
    ol_obj_t tmp_super = OL_OBJ_NULL;
    if (!is_set_or_frozenset(sub)) {
        // The address of the parameter serves as an argument array of length one; it is read
        // before the assignment replaces it.
        sub = tmp_sub = set_make_new(&ol_type_set, 1, 0, &sub);
    }
    if (!is_set_or_frozenset(super)) {
        super = tmp_super = set_make_new(&ol_type_set, 1, 0, &super);
    }
    bool result = true;
    // A subset of the same size is the whole set, so with equal counts a proper subset is
    // impossible and no element has to be compared: {1, 2} < {1, 2} is false at once. A larger sub
    // needs no special case, as the loop meets an element that super lacks.
    if (proper && as_set(sub)->set.used == as_set(super)->set.used) {
        result = false;
    } else {
        ol_obj_iter_buf_t iter_buf;
        ol_obj_t iter = ol_getiter(sub, &iter_buf);
        ol_obj_t item;
        while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
            if (ol_set_lookup(&as_set(super)->set, item, OL_MAP_LOOKUP) == OL_OBJ_NULL) {
                result = false;
                break;
            }
        }
    }
    // Only the temporary sets are emptied, as soon as the answer is known; sets that the caller
    // passed in are left alone.
    if (tmp_sub != OL_OBJ_NULL) {
        ol_set_clear(&as_set(tmp_sub)->set);
    }
    if (tmp_super != OL_OBJ_NULL) {
        ol_set_clear(&as_set(tmp_super)->set);
    }
    return result;
}

static ol_obj_t set_issubset(ol_obj_t self_in, ol_obj_t other) {
    return ol_obj_new_bool(set_issubset_int(self_in, other, false));
}
OL_DEFINE_CONST_FUN_OBJ_2(set_issubset_obj, set_issubset);
// Asks the subset question with the sides exchanged, so it is other that gets iterated and self
// that is searched.
static ol_obj_t set_issuperset(ol_obj_t self_in, ol_obj_t other) {
    return ol_obj_new_bool(set_issubset_int(other, self_in, false));
}
OL_DEFINE_CONST_FUN_OBJ_2(set_issuperset_obj, set_issuperset);

static ol_obj_t set_symmetric_difference_update(ol_obj_t self_in, ol_obj_t other) {
    set_apply(self_in, other, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND_OR_REMOVE_IF_FOUND);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_update_obj, set_symmetric_difference_update);
// For {1, 2} and {2, 3} the copy starts as {1, 2}, loses 2 because it is present, gains 3 because
// it is not, and ends as {1, 3}. The left operand is not touched.
static ol_obj_t set_symmetric_difference(ol_obj_t self_in, ol_obj_t other) {
    ol_obj_t copy = set_copy(self_in);
    set_symmetric_difference_update(copy, other);
    return copy;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_symmetric_difference_obj, set_symmetric_difference);

// Starts from a copy of the left side, so for elements equal on both sides the object from the
// left is the one that stays.
static ol_obj_t set_union(ol_obj_t self_in, ol_obj_t other) {
    ol_obj_t copy = set_copy(self_in);
    set_apply(copy, other, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
    return copy;
}
OL_DEFINE_CONST_FUN_OBJ_2(set_union_obj, set_union);

static ol_obj_t set_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs);

static ol_obj_t set_contains(ol_obj_t self_in, ol_obj_t item) {
    // Goes through the type's slot, so that the method and the in operator run the same code.
    return OL_TYPE_GET_SLOT(ol_obj_get_type(self_in), binary_op)(OL_BINARY_OP_CONTAINS, self_in, item);
}
OL_DEFINE_CONST_FUN_OBJ_2(set_contains_obj, set_contains);

// ---------------------------------------------------------------------------
// Slots.

static void set_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    ol_obj_set_t *self = as_set(self_in);
    bool frozen = self->base.type == &ol_type_frozenset;
    if (self->set.used == 0) {
        // An empty set cannot be printed as a pair of braces, since that is how an empty dict is
        // written.
        ol_print_str(print, frozen ? "frozenset()" : "set()");
        return;
    }
    ol_print_str(print, frozen ? "frozenset({" : "{");
    // A flag is needed because the position cannot tell the first element: slot 0 may be vacant.
    bool first = true;
    for (size_t pos = 0; pos < self->set.alloc; pos++) {
        // Table slots can be unused or left behind by a removal, and those must not be printed.
        if (!ol_set_slot_is_filled(&self->set, pos)) {
            continue;
        }
        if (!first) {
            ol_print_str(print, ", ");
        }
        first = false;
        ol_obj_print_helper(print, self->set.table[pos], PRINT_REPR);
    }
    ol_print_str(print, frozen ? "})" : "}");
}

static ol_obj_t set_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    ol_obj_set_t *self = as_set(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->set.used != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->set.used));
        case OL_UNARY_OP_HASH: {
            // A set can change after it has been used as a key, so it has no hash; null reports
            // the operation as unsupported.
            if (self->base.type != &ol_type_frozenset) {
                return OL_OBJ_NULL;
            }
            // Nested frozensets hash by recursion.
            ol_stack_check();
            uint32_t hash = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ol_type_frozenset));
            // The element hashes are added up, and a sum does not depend on order. Two equal
            // frozensets can have their elements in different slots, yet they must hash alike. An
            // order-dependent mix would break them as dict keys.
            for (size_t pos = 0; pos < as_set(self_in)->set.alloc; pos++) {
                if (ol_set_slot_is_filled(&as_set(self_in)->set, pos)) {
                    hash += static_cast<uint32_t>(
                        ol_obj_small_int_value(ol_unary_op(OL_UNARY_OP_HASH, as_set(self_in)->set.table[pos])));
                }
            }
            // Shifting up and back down drops the top bit and copies bit 30 into its place, so the
            // result fits a small integer. A hash of 0x40000000 becomes 0x80000000 and then, as a
            // signed value, -1073741824.
            return ol_obj_new_small_int(static_cast<ol_int_t>(hash << 1) >> 1);
        }
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t set_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    // Must come before the type check below, because here rhs is an element to look for and is
    // usually not a set.
    if (op == OL_BINARY_OP_CONTAINS) {
        return ol_obj_new_bool(ol_set_lookup(&as_set(lhs)->set, rhs, OL_MAP_LOOKUP) != OL_OBJ_NULL);
    }
    // The operators accept only sets on the right, while methods such as union take any iterable:
    // {1} | [2] is unsupported, {1}.union([2]) is not.
    if (!is_set_or_frozenset(rhs)) {
        return OL_OBJ_NULL;
    }
    // Only a plain set may be changed by the in-place operators. For a frozenset they build a new
    // object, so other references to the old one see no change.
    bool update = ol_obj_is_type(lhs, &ol_type_set);
    switch (op) {
        case OL_BINARY_OP_LESS: return ol_obj_new_bool(set_issubset_int(lhs, rhs, true));
        // Greater-than is the proper subset test with the sides exchanged.
        case OL_BINARY_OP_MORE: return ol_obj_new_bool(set_issubset_int(rhs, lhs, true));
        case OL_BINARY_OP_EQUAL:
            // With equal counts, a subset test in one direction is enough to prove equality. The
            // types are not compared here, so a set and a frozenset with the same elements come
            // out equal.
            if (as_set(lhs)->set.used != as_set(rhs)->set.used) {
                return ol_const_false;
            }
            return ol_obj_new_bool(set_issubset_int(lhs, rhs, false));
        case OL_BINARY_OP_LESS_EQUAL: return ol_obj_new_bool(set_issubset_int(lhs, rhs, false));
        case OL_BINARY_OP_MORE_EQUAL: return ol_obj_new_bool(set_issubset_int(rhs, lhs, false));
        case OL_BINARY_OP_OR: return set_union(lhs, rhs);
        case OL_BINARY_OP_XOR: return set_symmetric_difference(lhs, rhs);
        case OL_BINARY_OP_AND: return set_intersection(lhs, rhs);
        case OL_BINARY_OP_SUBTRACT: {
            ol_obj_t args[2] = {lhs, rhs};
            return set_difference(2, args);
        }
        case OL_BINARY_OP_INPLACE_OR:
            if (!update) {
                return set_union(lhs, rhs);
            }
            // The in-place forms change lhs and return it, so the variable stays bound to the same
            // object.
            set_apply(lhs, rhs, OL_MAP_LOOKUP_ADD_IF_NOT_FOUND);
            return lhs;
        case OL_BINARY_OP_INPLACE_XOR:
            if (!update) {
                return set_symmetric_difference(lhs, rhs);
            }
            set_symmetric_difference_update(lhs, rhs);
            return lhs;
        case OL_BINARY_OP_INPLACE_AND:
            if (!update) {
                return set_intersection(lhs, rhs);
            }
            set_intersection_update(lhs, rhs);
            return lhs;
        case OL_BINARY_OP_INPLACE_SUBTRACT: {
            ol_obj_t args[2] = {lhs, rhs};
            if (!update) {
                return set_difference(2, args);
            }
            // s -= s reaches the identity case in set_diff_int, since both array entries are then
            // the same object.
            set_diff_int(2, args, true);
            return lhs;
        }
        default: return OL_OBJ_NULL;
    }
}

// buf[1] holds the set and buf[2] the slot to look at next. With slots 1 and 3 of 4 filled, the
// first call returns slot 1 and stores 2, the second returns slot 3 and stores 4, and the third
// stops. The table and its size are read on each call, so the position is checked against the
// current size even if the set was resized in between.
static ol_obj_t set_it_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *it = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    ol_set_t *set = &as_set(it->buf[1])->set;
    for (size_t pos = static_cast<size_t>(ol_obj_small_int_value(it->buf[2])); pos < set->alloc; pos++) {
        if (ol_set_slot_is_filled(set, pos)) {
            it->buf[2] = ol_obj_new_small_int(static_cast<ol_int_t>(pos + 1));
            return set->table[pos];
        }
    }
    // Leaves the position at the end, so calling again also stops as long as the table has not
    // grown.
    it->buf[2] = ol_obj_new_small_int(static_cast<ol_int_t>(set->alloc));
    return OL_OBJ_STOP_ITERATION;
}

// All state fits into the caller's buffer, and the position is an immediate small integer, so
// starting a loop allocates nothing.
static ol_obj_t set_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    return ol_polymorph_iter_init(iter_buf, set_it_iternext, self_in, ol_obj_new_small_int(0));
}

constexpr ol_rom_map_elem_t set_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_add), OL_ROM_PTR(&set_add_obj)},
    {OL_ROM_QSTR(OL_QSTR_clear), OL_ROM_PTR(&set_clear_obj)},
    {OL_ROM_QSTR(OL_QSTR_copy), OL_ROM_PTR(&set_copy_obj)},
    {OL_ROM_QSTR(OL_QSTR_discard), OL_ROM_PTR(&set_discard_obj)},
    {OL_ROM_QSTR(OL_QSTR_difference), OL_ROM_PTR(&set_difference_obj)},
    {OL_ROM_QSTR(OL_QSTR_difference_update), OL_ROM_PTR(&set_difference_update_obj)},
    {OL_ROM_QSTR(OL_QSTR_intersection), OL_ROM_PTR(&set_intersection_obj)},
    {OL_ROM_QSTR(OL_QSTR_intersection_update), OL_ROM_PTR(&set_intersection_update_obj)},
    {OL_ROM_QSTR(OL_QSTR_isdisjoint), OL_ROM_PTR(&set_isdisjoint_obj)},
    {OL_ROM_QSTR(OL_QSTR_issubset), OL_ROM_PTR(&set_issubset_obj)},
    {OL_ROM_QSTR(OL_QSTR_issuperset), OL_ROM_PTR(&set_issuperset_obj)},
    {OL_ROM_QSTR(OL_QSTR_pop), OL_ROM_PTR(&set_pop_obj)},
    {OL_ROM_QSTR(OL_QSTR_remove), OL_ROM_PTR(&set_remove_obj)},
    {OL_ROM_QSTR(OL_QSTR_symmetric_difference), OL_ROM_PTR(&set_symmetric_difference_obj)},
    {OL_ROM_QSTR(OL_QSTR_symmetric_difference_update), OL_ROM_PTR(&set_symmetric_difference_update_obj)},
    {OL_ROM_QSTR(OL_QSTR_union), OL_ROM_PTR(&set_union_obj)},
    {OL_ROM_QSTR(OL_QSTR_update), OL_ROM_PTR(&set_update_obj)},
    {OL_ROM_QSTR(OL_QSTR___contains__), OL_ROM_PTR(&set_contains_obj)},
};
OL_DEFINE_CONST_DICT(set_locals_dict, set_locals_table);

// Leaves out the methods that change self, such as add, pop and the update forms. Those listed
// either only read or return a new object of the type of self, so they serve both types unchanged.
// A method that modifies its first argument must not be added here.
constexpr ol_rom_map_elem_t frozenset_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_copy), OL_ROM_PTR(&set_copy_obj)},
    {OL_ROM_QSTR(OL_QSTR_difference), OL_ROM_PTR(&set_difference_obj)},
    {OL_ROM_QSTR(OL_QSTR_intersection), OL_ROM_PTR(&set_intersection_obj)},
    {OL_ROM_QSTR(OL_QSTR_isdisjoint), OL_ROM_PTR(&set_isdisjoint_obj)},
    {OL_ROM_QSTR(OL_QSTR_issubset), OL_ROM_PTR(&set_issubset_obj)},
    {OL_ROM_QSTR(OL_QSTR_issuperset), OL_ROM_PTR(&set_issuperset_obj)},
    {OL_ROM_QSTR(OL_QSTR_symmetric_difference), OL_ROM_PTR(&set_symmetric_difference_obj)},
    {OL_ROM_QSTR(OL_QSTR_union), OL_ROM_PTR(&set_union_obj)},
    {OL_ROM_QSTR(OL_QSTR___contains__), OL_ROM_PTR(&set_contains_obj)},
};
OL_DEFINE_CONST_DICT(frozenset_locals_dict, frozenset_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_set, OL_QSTR_set, OL_TYPE_FLAG_NONE,
                         make_new, set_make_new,
                         print, set_print,
                         unary_op, set_unary_op,
                         binary_op, set_binary_op,
                         getiter, set_getiter,
                         locals_dict, &set_locals_dict);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_frozenset, OL_QSTR_frozenset, OL_TYPE_FLAG_EQ_ANY_TYPE,
                         make_new, set_make_new,
                         print, set_print,
                         unary_op, set_unary_op,
                         binary_op, set_binary_op,
                         getiter, set_getiter,
                         locals_dict, &frozenset_locals_dict);

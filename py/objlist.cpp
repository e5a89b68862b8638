// The list type: storage growth and shrinking, subscription with slices
// (assignment from the list itself included), operators, iteration, every
// method, and the in-place quicksort with key and reverse.
#include "py/objlist.h"

#include <cstring>

#include "py/argcheck.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objpolyiter.h"
#include "py/objslice.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/sequence.h"

// A list never has fewer than this many slots.
constexpr size_t LIST_MIN_ALLOC = 4;

static ol_obj_list_t *as_list(ol_obj_t o) { return ol_obj_to_ptr<ol_obj_list_t>(o); }

// Fills in a header whose memory the caller already has and allocates the item block separately. n
// counts live items, not just capacity: len is n from the start, and those slots stay null until
// the caller writes them. With n = 0 or n = 2 the block gets 4 slots, with n = 9 exactly 9.
void ol_obj_list_init(ol_obj_list_t *o, size_t n) {
    o->base.type = &ol_type_list;
    o->alloc = n < LIST_MIN_ALLOC ? LIST_MIN_ALLOC : n;
    o->len = n;
    // The heap hands out zeroed blocks, so the spare slots are null.
    o->items = m_new<ol_obj_t>(o->alloc);
}

ol_obj_t ol_obj_new_list(size_t n, const ol_obj_t *items) {
    ol_obj_list_t *o = static_cast<ol_obj_list_t *>(ol_obj_malloc_helper(sizeof(ol_obj_list_t), &ol_type_list));
    // items may point into an object that only the caller holds; it is read
    // after the last allocation here.
    ol_obj_list_init(o, n);
    // A null items leaves the n slots null; the + and * operators and slice loads use this to fill
    // the new list themselves.
    if (items != nullptr && n > 0) {
        std::memcpy(o->items, items, n * sizeof(ol_obj_t));
    }
    return ol_obj_from_ptr(o);
}

// Reallocates the item block to new_alloc slots and nulls the slots from
// `from` on. The list is unchanged if the heap cannot give the block.
static void list_resize(ol_obj_list_t *self, size_t new_alloc, size_t from) {
    // items and alloc change only once the new block exists. len is not touched, so the caller
    // must pass a new_alloc that still covers it, and must itself write any added slot below
    // `from`, since those are not nulled here.
    self->items = m_renew(self->items, new_alloc);
    self->alloc = new_alloc;
    if (from < new_alloc) {
        std::memset(self->items + from, 0, (new_alloc - from) * sizeof(ol_obj_t));
    }
}

ol_obj_t ol_obj_list_append(ol_obj_t self_in, ol_obj_t arg) {
    ol_obj_list_t *self = as_list(self_in);
    // A full block doubles, so the cost of copying is spread over many appends: 4 slots become 8
    // when the fifth item arrives. Nulling starts at len + 1 because slot len is about to be
    // written anyway.
    if (self->len >= self->alloc) {
        list_resize(self, self->alloc * 2, self->len + 1);
    }
    self->items[self->len++] = arg;
    return ol_const_none;
}

void ol_obj_list_get(ol_obj_t self_in, size_t *len, ol_obj_t **items) {
    ol_obj_list_t *self = as_list(self_in);
    *len = self->len;
    *items = self->items;
}

void ol_obj_list_set_len(ol_obj_t self_in, size_t len) { as_list(self_in)->len = len; }

void ol_obj_list_store(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    ol_obj_list_t *self = as_list(self_in);
    self->items[ol_get_index(&ol_type_list, self->len, index, false)] = value;
}

static ol_obj_t list_extend(ol_obj_t self_in, ol_obj_t arg_in) {
    ol_obj_list_t *self = as_list(self_in);
    // A plain list is copied as one block with a single growth step that leaves 4 spare slots. Any
    // other iterable goes through the iterator loop below.
    if (ol_obj_is_type(arg_in, &ol_type_list)) {
        ol_obj_list_t *arg = as_list(arg_in);
        // arg may be self: its length is read before the block grows.
        size_t arg_len = arg->len;
        if (self->alloc < self->len + arg_len) {
            list_resize(self, self->len + arg_len + 4, self->len + arg_len);
        }
        // arg->items is read only after the resize, which matters when a list extends itself. With
        // len 3 and alloc 4, the block grows to 10 slots, arg->items is already the new block, and
        // slots 0 to 2 are copied to 3 to 5. Source and target cannot overlap, as exactly len
        // items are copied.
        std::memcpy(self->items + self->len, arg->items, arg_len * sizeof(ol_obj_t));
        self->len += arg_len;
        return ol_const_none;
    }
    // iter_buf lends stack space to the iterator, so it has to outlive the loop. Items are
    // appended as they arrive: if the iterator raises halfway, those already taken stay in the
    // list.
    ol_obj_iter_buf_t iter_buf;
    ol_obj_t iter = ol_getiter(arg_in, &iter_buf);
    ol_obj_t item;
    while ((item = ol_iternext(iter)) != OL_OBJ_STOP_ITERATION) {
        ol_obj_list_append(self_in, item);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(list_extend_obj, list_extend);

// Removes the item at a normalised index and gives memory back when the list
// has fallen below half full.
static ol_obj_t list_pop_at(ol_obj_list_t *self, size_t index) {
    ol_obj_t item = self->items[index];
    // len drops first, so len - index is the number of items behind the removed one, and 0 for the
    // last. Popping index 1 of [a, b, c, d] sets len to 3, moves c and d down one slot and nulls
    // slot 3, so that the block no longer refers to d twice.
    self->len--;
    std::memmove(self->items + index, self->items + index + 1, (self->len - index) * sizeof(ol_obj_t));
    self->items[self->len] = OL_OBJ_NULL;
    // The strict comparison guarantees that half the block still holds every item, odd sizes
    // included: 9 slots with 4 items left become 4. Nothing needs nulling after the cut, hence
    // `from` equals the new size.
    if (self->alloc > LIST_MIN_ALLOC && 2 * self->len < self->alloc) {
        list_resize(self, self->alloc / 2, self->alloc / 2);
    }
    return item;
}

static ol_obj_t list_pop(size_t n_args, const ol_obj_t *args) {
    ol_obj_list_t *self = as_list(args[0]);
    // Without an argument the index is -1, which is resolved against len in the same way as an
    // index given by the user.
    ol_obj_t index = n_args == 1 ? ol_obj_new_small_int(-1) : args[1];
    return list_pop_at(self, ol_get_index(&ol_type_list, self->len, index, false));
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_pop_obj, 1, 2, list_pop);

void ol_obj_list_insert(ol_obj_t self_in, size_t index, ol_obj_t item) {
    ol_obj_list_t *self = as_list(self_in);
    // Appending a placeholder leaves growth to one place. The append may move the block, so
    // self->items is read only afterwards. len already counts the new slot, so len - 1 - index
    // items shift up, none when index was the old length.
    ol_obj_list_append(self_in, ol_const_none);
    std::memmove(self->items + index + 1, self->items + index, (self->len - 1 - index) * sizeof(ol_obj_t));
    self->items[index] = item;
}

static ol_obj_t list_insert(ol_obj_t self_in, ol_obj_t index_in, ol_obj_t item) {
    ol_obj_list_t *self = as_list(self_in);
    ol_int_t len = static_cast<ol_int_t>(self->len);
    ol_int_t index = ol_obj_get_int(index_in);
    // Positions out of range are clamped instead of raising. For a list of 3 items, -1 becomes 2,
    // -10 becomes 0, and 10 becomes 3, which appends.
    if (index < 0) {
        index += len;
        if (index < 0) {
            index = 0;
        }
    } else if (index > len) {
        index = len;
    }
    ol_obj_list_insert(self_in, static_cast<size_t>(index), item);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_3(list_insert_obj, list_insert);

static ol_obj_t list_index(size_t n_args, const ol_obj_t *args) {
    ol_obj_list_t *self = as_list(args[0]);
    return ol_seq_index_obj(self->items, self->len, n_args, args);
}
OL_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(list_index_obj, 2, 4, list_index);

ol_obj_t ol_obj_list_remove(ol_obj_t self_in, ol_obj_t value) {
    ol_obj_t args[2] = {self_in, value};
    // The search is that of list.index over the whole list, so the first equal item is the one
    // removed. list_pop_at then closes the gap and may shrink the block.
    ol_obj_t index = list_index(2, args);
    list_pop_at(as_list(self_in), static_cast<size_t>(ol_obj_small_int_value(index)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_2(list_remove_obj, ol_obj_list_remove);

ol_obj_t ol_obj_list_clear(ol_obj_t self_in) {
    ol_obj_list_t *self = as_list(self_in);
    // len must be 0 before the block is cut, because the new block may be smaller than the old
    // length. Nulling from slot 0 drops the references to all former items.
    self->len = 0;
    list_resize(self, LIST_MIN_ALLOC, 0);
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(list_clear_obj, ol_obj_list_clear);

static ol_obj_t list_append_fun(ol_obj_t self_in, ol_obj_t arg) { return ol_obj_list_append(self_in, arg); }
OL_DEFINE_CONST_FUN_OBJ_2(list_append_obj, list_append_fun);

static ol_obj_t list_copy(ol_obj_t self_in) {
    ol_obj_list_t *self = as_list(self_in);
    // The copy is shallow: it has its own block but refers to the same item objects. Its capacity
    // follows len, not the spare room of the source.
    return ol_obj_new_list(self->len, self->items);
}
OL_DEFINE_CONST_FUN_OBJ_1(list_copy_obj, list_copy);

static ol_obj_t list_count(ol_obj_t self_in, ol_obj_t value) {
    ol_obj_list_t *self = as_list(self_in);
    return ol_seq_count_obj(self->items, self->len, value);
}
OL_DEFINE_CONST_FUN_OBJ_2(list_count_obj, list_count);

static ol_obj_t list_reverse(ol_obj_t self_in) {
    ol_obj_list_t *self = as_list(self_in);
    // j is one past the right-hand item, and the test adds to i instead of subtracting from j, so
    // an empty list does not wrap the unsigned index. With 5 items the swaps are 0 with 4 and 1
    // with 3, and the middle one stays.
    for (size_t i = 0, j = self->len; i + 1 < j; i++, j--) {
        ol_obj_t t = self->items[i];
        self->items[i] = self->items[j - 1];
        self->items[j - 1] = t;
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(list_reverse_obj, list_reverse);

// ---------------------------------------------------------------------------
// Sorting: an unstable quicksort over the item block in place, recursing into
// the smaller side only.

struct list_sort_t {
    // Kept beside the items and len snapshots so that the live header can be compared with them
    // after each call into user code.
    ol_obj_list_t *list;
    ol_obj_t *items;  // head of the item block while the sort runs
    size_t len;
    // None means that the items are compared directly.
    ol_obj_t key;
    ol_obj_t target;  // what less() must answer to keep an element on its side
};

// The key and the comparison are user code: a list they resized or emptied
// would leave the sort working on a freed block.
static void sort_check_unchanged(const list_sort_t *s) {
    if (s->list->items != s->items || s->list->len != s->len) {
        ol_raise_ValueError(OL_ERROR_TEXT("list modified during sort"));
    }
}

static ol_obj_t sort_key(const list_sort_t *s, ol_obj_t item) {
    // Keys are not cached: the key function runs again each time an element is compared, so it can
    // be called many times for one item.
    if (s->key == ol_const_none) {
        return item;
    }
    ol_obj_t k = ol_call_function_1(s->key, item);
    sort_check_unchanged(s);
    return k;
}

// One comparison serves both directions. Ascending order has target True, so an element stays left
// of the pivot while it is less. Reverse has target False: with pivot 5, `7 < 5` is False and
// matches, so 7 stays on the left.
static bool sort_less_is_target(const list_sort_t *s, ol_obj_t a, ol_obj_t b) {
    bool r = ol_binary_op(OL_BINARY_OP_LESS, a, b) == s->target;
    sort_check_unchanged(s);
    return r;
}

// Sorts the inclusive range lo to hi around the last element as pivot. h climbs past elements that
// belong left, t descends past those that belong right, and the two where they stop are swapped
// until the scans meet. For [3, 1, 2] the pivot is 2: 3 and 1 are swapped, h stops at 1, and
// exchanging slots 1 and 2 gives [1, 2, 3]. Indexes are signed because h starts at lo - 1, which
// is -1 for the whole list.
static void sort_range(const list_sort_t *s, ol_int_t lo, ol_int_t hi) {
    ol_obj_t *items = s->items;
    while (lo < hi) {
        ol_stack_check();
        // The pivot's key is computed once per partition and held in v, while the pivot itself
        // stays at hi until the scans are over.
        ol_obj_t v = sort_key(s, items[hi]);
        ol_int_t h = lo - 1;
        ol_int_t t = hi;
        for (;;) {
            do {
                h++;
            } while (h < t && sort_less_is_target(s, sort_key(s, items[h]), v));
            do {
                t--;
            } while (h < t && sort_less_is_target(s, v, sort_key(s, items[t])));
            if (h >= t) {
                break;
            }
            ol_obj_t x = items[h];
            items[h] = items[t];
            items[t] = x;
        }
        // The scans have met, and slot h holds an element that may stand right of the pivot, or is
        // hi itself. The exchange puts the pivot between the two sides.
        ol_obj_t x = items[h];
        items[h] = items[hi];
        items[hi] = x;
        // Recursing into the smaller side and looping on the larger keeps the depth logarithmic in
        // the length, even when the pivots split badly.
        if (t - lo < hi - h - 1) {
            sort_range(s, lo, t);
            lo = h + 1;
        } else {
            sort_range(s, h + 1, hi);
            hi = t;
        }
    }
}

ol_obj_t ol_obj_list_sort(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    // These values index vals, so their order must match the rows of allowed.
    enum { ARG_key, ARG_reverse };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_key, OL_ARG_OBJ | OL_ARG_KW_ONLY, ol_arg_val_t(OL_ROM_WORD(ol_const_none))},
        {OL_QSTR_reverse, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[2];
    // args[0] is the list itself, so parsing starts one argument later.
    ol_arg_parse_all(n_args - 1, args + 1, kw_args, 2, allowed, vals);
    ol_obj_list_t *self = as_list(args[0]);
    // Lists of 0 or 1 items need no work, and their key function is never called.
    if (self->len > 1) {
        list_sort_t s = {self, self->items, self->len, vals[ARG_key].u_obj,
                         vals[ARG_reverse].u_bool ? ol_const_false : ol_const_true};
        sort_range(&s, 0, static_cast<ol_int_t>(self->len) - 1);
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(list_sort_obj, 1, ol_obj_list_sort);

// ---------------------------------------------------------------------------
// Slots.

static ol_obj_t list_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 0, 1, false);
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    // list(x) is an extend of an empty list, so it takes any iterable and gives a new list even
    // when x is already one.
    if (n_args == 1) {
        list_extend(list, args[0]);
    }
    return list;
}

static void list_print(const ol_print_t *print, ol_obj_t o_in, ol_print_kind_t kind) {
    const ol_obj_list_t *o = ol_obj_to_ptr<const ol_obj_list_t>(o_in);
    const char *item_separator = ", ";
    // For JSON, print must be the leading part of an ol_print_ext_t, which supplies the separator.
    // Every other kind becomes repr, so strings inside a list keep their quotes even under str().
    if (kind == PRINT_JSON) {
        item_separator = reinterpret_cast<const ol_print_ext_t *>(print)->item_separator;
    } else {
        kind = PRINT_REPR;
    }
    size_t separator_len = std::strlen(item_separator);
    print->print_strn(print->data, "[", 1);
    // len and items are read afresh: printing an item may change the list.
    for (size_t i = 0; i < o->len; i++) {
        if (i > 0 && separator_len != 0) {
            print->print_strn(print->data, item_separator, separator_len);
        }
        ol_obj_print_helper(print, o->items[i], kind);
    }
    print->print_strn(print->data, "]", 1);
}

static ol_obj_t list_unary_op(ol_unary_op_t op, ol_obj_t self_in) {
    const ol_obj_list_t *self = ol_obj_to_ptr<const ol_obj_list_t>(self_in);
    switch (op) {
        case OL_UNARY_OP_BOOL: return ol_obj_new_bool(self->len != 0);
        case OL_UNARY_OP_LEN: return ol_obj_new_small_int(static_cast<ol_int_t>(self->len));
        default: return OL_OBJ_NULL;
    }
}

static ol_obj_t list_multiply(ol_obj_list_t *self, ol_obj_t times_in) {
    ol_int_t times;
    // A factor that is not an integer yields null, the answer used here for an unsupported
    // operand. A negative factor counts as 0 and gives an empty list.
    if (!ol_obj_get_int_maybe(times_in, &times)) {
        return OL_OBJ_NULL;
    }
    if (times < 0) {
        times = 0;
    }
    size_t len = self->len;
    // Lengths are in items at this point: [1, 2] * 3 gives new_len 6.
    size_t new_len = ol_seq_multiply_len(len, static_cast<size_t>(times));
    // The block size must fit too, or the allocation would wrap.
    ol_seq_multiply_len(sizeof(ol_obj_t), new_len);
    ol_obj_t res = ol_obj_new_list(new_len, nullptr);
    ol_seq_multiply(self->items, sizeof(ol_obj_t), len, static_cast<size_t>(times), as_list(res)->items);
    return res;
}

static ol_obj_t list_binary_op(ol_binary_op_t op, ol_obj_t lhs, ol_obj_t rhs) {
    // lhs has to be the list for the reflected multiplication too, where the number is passed as
    // rhs.
    ol_obj_list_t *self = as_list(lhs);
    switch (op) {
        case OL_BINARY_OP_ADD: {
            // Unlike +=, which extends from any iterable, + accepts only another list.
            if (!ol_obj_is_type(rhs, &ol_type_list)) {
                return OL_OBJ_NULL;
            }
            size_t len = self->len;
            size_t rlen = as_list(rhs)->len;
            ol_obj_t res = ol_obj_new_list(len + rlen, nullptr);
            ol_obj_list_t *r = as_list(res);
            std::memcpy(r->items, self->items, len * sizeof(ol_obj_t));
            std::memcpy(r->items + len, as_list(rhs)->items, rlen * sizeof(ol_obj_t));
            return res;
        }
        // The same object is returned after being extended in place, so other references to the
        // list see the new items.
        case OL_BINARY_OP_INPLACE_ADD:
            list_extend(lhs, rhs);
            return lhs;
        case OL_BINARY_OP_MULTIPLY:
        case OL_BINARY_OP_REVERSE_MULTIPLY: return list_multiply(self, rhs);
        case OL_BINARY_OP_EQUAL:
        case OL_BINARY_OP_LESS:
        case OL_BINARY_OP_LESS_EQUAL:
        case OL_BINARY_OP_MORE:
        case OL_BINARY_OP_MORE_EQUAL: {
            // A list is simply unequal to any other type, but has no order relative to it, so the
            // ordering operators answer null.
            if (!ol_obj_is_type(rhs, &ol_type_list)) {
                return op == OL_BINARY_OP_EQUAL ? ol_const_false : OL_OBJ_NULL;
            }
            ol_obj_list_t *other = as_list(rhs);
            return ol_obj_new_bool(ol_seq_cmp_objs(op, self->items, self->len, other->items, other->len));
        }
        default: return OL_OBJ_NULL;
    }
}

// Slice store and delete (value null): step 1 only.
static void list_store_slice(ol_obj_t self_in, ol_obj_t slice, ol_obj_t value) {
    ol_obj_list_t *self = as_list(self_in);
    ol_bound_slice_t bound;
    if (!ol_seq_get_fast_slice_indexes(self->len, slice, &bound)) {
        ol_raise_NotImplementedError(nullptr);
    }
    size_t value_len;
    ol_obj_t *value_items;
    if (value == OL_OBJ_NULL) {
        value_len = 0;
        value_items = nullptr;
    } else {
        ol_obj_get_array(value, &value_len, &value_items);
    }
    ol_obj_t *copy = nullptr;
    if (value == self_in && value_len > 0) {
        // The items as they were before the assignment moves them.
        copy = m_new<ol_obj_t>(value_len);
        std::memcpy(copy, value_items, value_len * sizeof(ol_obj_t));
        value_items = copy;
    }
    size_t start = static_cast<size_t>(bound.start);
    size_t stop = static_cast<size_t>(bound.stop);
    size_t tail = self->len - stop;
    // Change in length, negative when the list shrinks. Assigning one item to the slice 1:4 of a
    // 5-item list gives 1 - 3 = -2.
    ol_int_t len_adj = static_cast<ol_int_t>(value_len) - static_cast<ol_int_t>(stop - start);
    if (len_adj <= 0) {
        // When shrinking, the new items fit into the replaced range, so they can be written before
        // the tail moves down. Replacing 1:4 of [a, b, c, d, e] with [x] writes x to slot 1, moves
        // e from slot 4 to slot 2 and nulls slots 3 and 4. The block keeps its size.
        if (value_len > 0) {
            std::memmove(self->items + start, value_items, value_len * sizeof(ol_obj_t));
        }
        std::memmove(self->items + start + value_len, self->items + stop, tail * sizeof(ol_obj_t));
        std::memset(self->items + self->len + len_adj, 0, static_cast<size_t>(-len_adj) * sizeof(ol_obj_t));
    } else {
        // When growing, the tail has to move up first, or the new items would overwrite it.
        // Replacing 1:2 of [a, b, c] with three items needs 5 slots: c moves from slot 2 to slot
        // 4, then slots 1 to 3 are filled. The block grows to exactly the size needed.
        size_t need = self->len + static_cast<size_t>(len_adj);
        if (self->alloc < need) {
            // A value that is a tuple or another list is held by the caller;
            // a copy of this list is held in copy.
            list_resize(self, need, need);
        }
        std::memmove(self->items + start + value_len, self->items + stop, tail * sizeof(ol_obj_t));
        std::memmove(self->items + start, value_items, value_len * sizeof(ol_obj_t));
    }
    self->len += len_adj;
    if (copy != nullptr) {
        m_del(copy);
    }
}

static ol_obj_t list_subscr(ol_obj_t self_in, ol_obj_t index, ol_obj_t value) {
    ol_obj_list_t *self = as_list(self_in);
    // l[i] with a small int in range; everything else, errors included, below.
    if (value == OL_OBJ_SENTINEL && ol_obj_is_small_int(index)) {
        ol_int_t i = ol_obj_small_int_value(index);
        // An index still negative after adding len turns into a huge unsigned number, so one
        // comparison rejects both ends. With 3 items, -1 becomes 2 and is served here, while -5
        // becomes -2 and falls through to the general path.
        size_t at = static_cast<size_t>(i < 0 ? i + static_cast<ol_int_t>(self->len) : i);
        if (at < self->len) {
            return self->items[at];
        }
    }
    bool is_slice = ol_obj_is_type(index, &ol_type_slice);
    // value selects the operation: null deletes, the sentinel loads, and anything else is stored.
    if (value == OL_OBJ_NULL) {
        if (is_slice) {
            list_store_slice(self_in, index, OL_OBJ_NULL);
        } else {
            list_pop_at(self, ol_get_index(&ol_type_list, self->len, index, false));
        }
        return ol_const_none;
    }
    if (value == OL_OBJ_SENTINEL) {
        if (!is_slice) {
            return self->items[ol_get_index(&ol_type_list, self->len, index, false)];
        }
        ol_bound_slice_t bound;
        // A slice with step 1 is copied as one block. For other steps the call answers false, and
        // the bounds it left in bound drive the item-by-item extraction below.
        if (ol_seq_get_fast_slice_indexes(self->len, index, &bound)) {
            size_t n = static_cast<size_t>(bound.stop - bound.start);
            ol_obj_t res = ol_obj_new_list(n, nullptr);
            std::memcpy(as_list(res)->items, self->items + bound.start, n * sizeof(ol_obj_t));
            return res;
        }
        ol_obj_t res = ol_seq_extract_slice(self->items, &bound);
        return res;
    }
    if (is_slice) {
        list_store_slice(self_in, index, value);
    } else {
        ol_obj_list_store(self_in, index, value);
    }
    return ol_const_none;
}

static ol_obj_t list_it_iternext(ol_obj_t self_in) {
    ol_obj_iter_buf_t *it = ol_obj_to_ptr<ol_obj_iter_buf_t>(self_in);
    ol_obj_list_t *list = as_list(it->buf[1]);
    ol_int_t cur = ol_obj_small_int_value(it->buf[2]);
    // The length is checked afresh at each step, so items appended during the loop are visited
    // too, and a list that got shorter ends it early. Removing an item already passed shifts the
    // rest down, and the next one is skipped.
    if (static_cast<size_t>(cur) >= list->len) {
        return OL_OBJ_STOP_ITERATION;
    }
    it->buf[2] = ol_obj_new_small_int(cur + 1);
    return list->items[cur];
}

static ol_obj_t list_getiter(ol_obj_t self_in, ol_obj_iter_buf_t *iter_buf) {
    // The iterator refers to the list itself, not to a copy of its items, and starts at index 0.
    // list_it_iternext finds them in buf[1] and buf[2].
    return ol_polymorph_iter_init(iter_buf, list_it_iternext, self_in, ol_obj_new_small_int(0));
}

constexpr ol_rom_map_elem_t list_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_append), OL_ROM_PTR(&list_append_obj)},
    {OL_ROM_QSTR(OL_QSTR_clear), OL_ROM_PTR(&list_clear_obj)},
    {OL_ROM_QSTR(OL_QSTR_copy), OL_ROM_PTR(&list_copy_obj)},
    {OL_ROM_QSTR(OL_QSTR_count), OL_ROM_PTR(&list_count_obj)},
    {OL_ROM_QSTR(OL_QSTR_extend), OL_ROM_PTR(&list_extend_obj)},
    {OL_ROM_QSTR(OL_QSTR_index), OL_ROM_PTR(&list_index_obj)},
    {OL_ROM_QSTR(OL_QSTR_insert), OL_ROM_PTR(&list_insert_obj)},
    {OL_ROM_QSTR(OL_QSTR_pop), OL_ROM_PTR(&list_pop_obj)},
    {OL_ROM_QSTR(OL_QSTR_remove), OL_ROM_PTR(&list_remove_obj)},
    {OL_ROM_QSTR(OL_QSTR_reverse), OL_ROM_PTR(&list_reverse_obj)},
    {OL_ROM_QSTR(OL_QSTR_sort), OL_ROM_PTR(&list_sort_obj)},
};
OL_DEFINE_CONST_DICT(list_locals_dict, list_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(ol_type_list, OL_QSTR_list, OL_TYPE_FLAG_JSON,
                         make_new, list_make_new,
                         print, list_print,
                         unary_op, list_unary_op,
                         binary_op, list_binary_op,
                         subscr, list_subscr,
                         getiter, list_getiter,
                         locals_dict, &list_locals_dict);

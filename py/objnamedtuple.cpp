// namedtuple(): builds a named-tuple type whose instances are tuples with
// named fields, with its constructor, printer and attribute handler; the
// other slots are the tuple's.
#include "py/objnamedtuple.h"

#include "py/objfun.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/objtuple.h"
#include "py/print.h"
#include "py/runtime.h"

// Makes a new type record for each namedtuple() call, with the interned field names stored behind
// its slots, and makes instances that are plain tuples tagged with that record. namedtuple_fun
// fills in the record; calling the resulting type enters namedtuple_make_new, which matches
// arguments to fields. Printing and attribute access go the other way, from an instance through
// its type pointer back to the names. Names from the program pass through string_qstr first, so
// that a field lookup is a comparison of numbers.
static qstr string_qstr(ol_obj_t s) {
    if (ol_obj_is_qstr(s)) {
        return ol_obj_qstr_value(s);
    }
    if (!ol_obj_is_type(s, &ol_type_str)) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("can't convert '%q' object to %q implicitly"),
                                ol_obj_get_type_qstr(s), static_cast<qstr>(OL_QSTR_str));
    }
    size_t len;
    const byte *data = ol_obj_str_get_data(s, &len);
    return qstr_from_strn(reinterpret_cast<const char *>(data), len);
}

// One allocation holds the record and its trailing names, so n_fields must be final here. The
// flags, name and slots are left for the caller to fill in.
ol_obj_namedtuple_type_t *ol_obj_new_namedtuple_base(size_t n_fields, const ol_obj_t *fields) {
    ol_obj_namedtuple_type_t *o = static_cast<ol_obj_namedtuple_type_t *>(
        ol_obj_malloc_helper(sizeof(ol_obj_namedtuple_type_t) + n_fields * sizeof(qstr), &ol_type_type));
    o->n_fields = n_fields;
    for (size_t i = 0; fields != nullptr && i < n_fields; i++) {
        o->fields[i] = string_qstr(fields[i]);
    }
    return o;
}

// Scans from the front, so the lowest index wins if a name occurs twice.
ol_int_t ol_obj_namedtuple_find_field(const ol_obj_namedtuple_type_t *type, qstr name) {
    for (size_t i = 0; i < type->n_fields; i++) {
        if (type->fields[i] == name) {
            return static_cast<ol_int_t>(i);
        }
    }
    return -1;
}

// Valid only for an object whose type is a named-tuple record: with another type, n_fields and
// fields would be read from memory that does not hold them.
static const ol_obj_namedtuple_type_t *nt_type_of(ol_obj_t o) {
    return reinterpret_cast<const ol_obj_namedtuple_type_t *>(ol_obj_get_type(o));
}

void ol_obj_namedtuple_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_namedtuple_type_t *type = nt_type_of(self_in);
    const ol_obj_tuple_t *self = ol_obj_to_ptr<const ol_obj_tuple_t>(self_in);
    ol_printf(print, "%q(", static_cast<qstr>(type->name));
    for (size_t i = 0; i < self->len; i++) {
        if (i > 0) {
            ol_print_str(print, ", ");
        }
        // Item i belongs to field i; namedtuple_make_new gives every non-empty instance exactly
        // n_fields items, which keeps this index inside the names.
        ol_printf(print, "%q=", type->fields[i]);
        ol_obj_print_helper(print, self->items[i], PRINT_REPR);
    }
    ol_print_str(print, ")");
}

void ol_obj_namedtuple_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    // A load arrives with dest[0] null. Anything else asks for a change, which is refused for
    // every name, field or not.
    if (dest[0] != OL_OBJ_NULL) {
        ol_raise_AttributeError(OL_ERROR_TEXT("can't set attribute"));
    }
    ol_int_t i = ol_obj_namedtuple_find_field(nt_type_of(self_in), attr);
    // For an unknown name dest stays null, which leaves the name unresolved here.
    if (i >= 0) {
        dest[0] = ol_obj_to_ptr<ol_obj_tuple_t>(self_in)->items[i];
    }
}

// Keywords follow the positional arguments as key and value pairs. With fields x and y, P(1, y=2)
// has n_args 1 and n_kw 1: items[0] gets 1, then the key at args[1] finds field 1, which gets
// args[2]. The total must equal n_fields and no field may be set twice, so no item can stay empty.
static ol_obj_t namedtuple_make_new(const ol_obj_type_t *type_in, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    const ol_obj_namedtuple_type_t *type = reinterpret_cast<const ol_obj_namedtuple_type_t *>(type_in);
    size_t n_fields = type->n_fields;
    if (n_args + n_kw != n_fields) {
        ol_raise_TypeError_varg(OL_ERROR_TEXT("function takes %d positional arguments but %d were given"),
                                static_cast<int>(n_fields), static_cast<int>(n_args + n_kw));
    }
    // The test for multiple values below relies on the items starting out null.
    ol_obj_t tuple = ol_obj_new_tuple(n_fields, nullptr);
    ol_obj_tuple_t *t = ol_obj_to_ptr<ol_obj_tuple_t>(tuple);
    for (size_t i = 0; i < n_args; i++) {
        t->items[i] = args[i];
    }
    for (size_t i = 0; i < n_kw; i++) {
        ol_obj_t key = args[n_args + 2 * i];
        qstr name = ol_obj_is_qstr(key) ? ol_obj_qstr_value(key) : string_qstr(key);
        ol_int_t field = ol_obj_namedtuple_find_field(type, name);
        if (field < 0) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("unexpected keyword argument '%q'"), name);
        }
        // P(1, x=2) passes the count check for two fields but is caught here, as the positional 1
        // already fills x.
        if (t->items[field] != OL_OBJ_NULL) {
            ol_raise_TypeError_varg(OL_ERROR_TEXT("function got multiple values for argument '%q'"), name);
        }
        t->items[field] = args[n_args + 2 * i + 1];
    }
    // n_fields = 0 gives the shared empty tuple, which keeps its own type.
    if (n_fields > 0) {
        t->base.type = type_in;
    }
    return tuple;
}

// Splits a field string on whitespace into a list of interned names.
static ol_obj_t split_fields(ol_obj_t s) {
    size_t len;
    const byte *data = ol_obj_str_get_data(s, &len);
    ol_obj_t list = ol_obj_new_list(0, nullptr);
    size_t i = 0;
    while (i < len) {
        // The text is read afresh after every allocation: it may move with s.
        data = ol_obj_str_get_data(s, &len);
        // Separators are the space and the characters from tab to carriage return. Each is skipped
        // singly, so a run of them, or one at either end, yields no empty name.
        if (data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r')) {
            i++;
            continue;
        }
        size_t start = i;
        while (i < len && !(data[i] == ' ' || (data[i] >= '\t' && data[i] <= '\r'))) {
            i++;
        }
        qstr q = qstr_from_strn(reinterpret_cast<const char *>(data + start), i - start);
        ol_obj_list_append(list, ol_obj_new_qstr(q));
    }
    return list;
}

static ol_obj_t namedtuple_fun(ol_obj_t name_in, ol_obj_t fields_in) {
    qstr name = string_qstr(name_in);
    if (ol_obj_is_str(fields_in)) {
        fields_in = split_fields(fields_in);
    }
    size_t n_fields;
    ol_obj_t *fields;
    ol_obj_get_array(fields_in, &n_fields, &fields);
    // The names are passed as null because converting them can allocate; the loop below fills them
    // in while fetching the array afresh.
    ol_obj_namedtuple_type_t *o = ol_obj_new_namedtuple_base(n_fields, nullptr);
    for (size_t i = 0; i < n_fields; i++) {
        // fields may point inside a tuple: it is fetched again from fields_in
        // after each interning, which may allocate.
        ol_obj_get_array(fields_in, &n_fields, &fields);
        o->fields[i] = string_qstr(fields[i]);
    }
    o->flags = OL_TYPE_FLAG_EQ_ANY_TYPE;
    o->name = static_cast<uint16_t>(name);
    // The slot numbers below must keep the order of ol_namedtuple_slot_index. Changing one without
    // the other would make a lookup of one slot return another's function.
    o->slot_index = ol_namedtuple_slot_index;
    o->slots[0].make_new = namedtuple_make_new;
    o->slots[1].print = ol_obj_namedtuple_print;
    o->slots[2].unary_op = ol_obj_tuple_unary_op;
    o->slots[3].binary_op = ol_obj_tuple_binary_op;
    o->slots[4].attr = ol_obj_namedtuple_attr;
    o->slots[5].subscr = ol_obj_tuple_subscr;
    o->slots[6].getiter = ol_obj_tuple_getiter;
    o->slots[7].parent = &ol_type_tuple;
    return ol_obj_from_ptr(o);
}
OL_DEFINE_CONST_FUN_OBJ_2(ol_namedtuple_obj, namedtuple_fun);

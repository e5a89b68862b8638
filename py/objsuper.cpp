// super(type, obj): attribute loads that search the parents of type and bind
// to obj, ending in object's own methods; and the method load of zero-argument
// super() calls, which asks a super record built on the machine stack.
#include "py/argcheck.h"
#include "py/objexcept.h"
#include "py/objfun.h"
#include "py/objtuple.h"
#include "py/objtype.h"
#include "py/print.h"
#include "py/runtime.h"

// Lets a class reach its parents' attributes on the same object. The record pairs the class whose
// parents are searched with the object to bind: super_make_new checks the pair and allocates the
// record, while ol_load_super_method builds a temporary one. Lookups go through super_attr, which
// tries the parents from left to right, then object, and finally resolves properties and
// descriptors.
struct ol_obj_super_t {
    ol_obj_base_t base;
    ol_obj_t type;
    ol_obj_t obj;
};

static ol_obj_t super_make_new(const ol_obj_type_t *, size_t n_args, size_t n_kw, const ol_obj_t *args) {
    ol_arg_check_num(n_args, n_kw, 2, 2, false);
    if (!ol_obj_is_type(args[0], &ol_type_type)) {
        ol_raise_TypeError(OL_ERROR_TEXT("first argument to super() must be type"));
    }
    const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_type_t>(args[0]);
    // The second argument may be an instance or a class. A class is tested as itself, which is
    // what class methods need.
    const ol_obj_type_t *of = ol_obj_is_type(args[1], &ol_type_type) ? ol_obj_to_ptr<const ol_obj_type_t>(args[1])
                                                                      : ol_obj_get_type(args[1]);
    // The second test covers a class used as an instance of its own type: for super(type, int),
    // int does not derive from type, but the type of int does.
    if (!ol_obj_is_subclass_fast(of, type) && !ol_obj_is_subclass_fast(ol_obj_get_type(args[1]), type)) {
        ol_raise_TypeError(nullptr);
    }
    ol_obj_super_t *o = static_cast<ol_obj_super_t *>(ol_obj_malloc_helper(sizeof(ol_obj_super_t), &ol_type_super));
    o->type = args[0];
    o->obj = args[1];
    return ol_obj_from_ptr(o);
}

static void super_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const ol_obj_super_t *self = ol_obj_to_ptr<const ol_obj_super_t>(self_in);
    ol_print_str(print, "<super: ");
    ol_obj_print_helper(print, self->type, PRINT_STR);
    ol_print_str(print, ", ");
    ol_obj_print_helper(print, self->obj, PRINT_STR);
    ol_print_str(print, ">");
}

static void super_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    if (dest[0] != OL_OBJ_NULL) {
        return;  // only loads
    }
    const ol_obj_super_t *self = ol_obj_to_ptr<const ol_obj_super_t>(self_in);
    const ol_obj_type_t *type = ol_obj_to_ptr<const ol_obj_type_t>(self->type);
    ol_obj_t obj = self->obj;
    bool is_type = ol_obj_is_type(obj, &ol_type_type);
    // Native types construct through make_new, so a search for __init__ also accepts that slot.
    // The lookup reports such a match with the sentinel handled below.
    class_lookup_data lookup = {obj, attr, attr == OL_QSTR___init__ ? OL_SLOT_make_new : OL_SLOT_NONE, dest, is_type};
    const void *parent = ol_type_get_slot(type, OL_SLOT_parent).parent;
    if (parent != nullptr) {
        // The parent slot holds either one type or a tuple of bases. Both begin with an object
        // header, so its type field tells them apart.
        if (static_cast<const ol_obj_base_t *>(parent)->type == &ol_type_tuple) {
            const ol_obj_tuple_t *bases = static_cast<const ol_obj_tuple_t *>(parent);
            for (size_t i = 0; i < bases->len && dest[0] == OL_OBJ_NULL; i++) {
                const ol_obj_type_t *base = ol_obj_to_ptr<const ol_obj_type_t>(bases->items[i]);
                // Leaving object for last keeps its methods from hiding those of a later base:
                // with bases A and B, B is asked before object.
                if (base != &ol_type_object) {
                    ol_obj_class_lookup(&lookup, base);
                }
            }
        } else if (parent != &ol_type_object) {
            ol_obj_class_lookup(&lookup, static_cast<const ol_obj_type_t *>(parent));
        }
    }
    // The match was a native constructor, not a method, so a wrapper bound to the object stands in
    // for __init__.
    if (dest[0] == OL_OBJ_SENTINEL) {
        dest[0] = ol_obj_from_ptr(&native_base_init_wrapper_obj);
        dest[1] = obj;
        return;
    }
    if (dest[0] == OL_OBJ_NULL) {
        // Slot matching is switched off so that object's __init__ is found by name, not as its
        // constructor.
        lookup.slot_offset = OL_SLOT_NONE;
        ol_obj_class_lookup(&lookup, &ol_type_object);
    }
    // Nothing is left to resolve if the name was not found, if the lookup already supplied a self
    // in dest[1], or if super was given a class.
    if (dest[0] == OL_OBJ_NULL || dest[1] != OL_OBJ_NULL || is_type) {
        return;
    }
    ol_obj_t member = dest[0];
    if (ol_obj_is_type(member, &ol_type_property)) {
        size_t n_proxy;
        const ol_obj_t *proxy = ol_obj_property_get(member, &n_proxy);
        if (proxy[0] == ol_const_none) {
            ol_raise_AttributeError(OL_ERROR_TEXT("unreadable attribute"));
        }
        dest[0] = ol_call_function_1(proxy[0], obj);
        return;
    }
    ol_obj_t get[4];
    ol_load_method_maybe(member, OL_QSTR___get__, get);
    if (get[0] != OL_OBJ_NULL) {
        // The first two entries hold the bound __get__; the object and its type follow as its two
        // arguments.
        get[2] = obj;
        get[3] = ol_obj_from_ptr(ol_obj_get_type(obj));
        dest[0] = ol_call_method_n_kw(2, 0, get);
    }
}

OL_DEFINE_CONST_OBJ_TYPE(ol_type_super, OL_QSTR_super, OL_TYPE_FLAG_NONE,
                         make_new, super_make_new,
                         print, super_print,
                         attr, super_attr);

// On entry dest[1] holds the class and dest[2] the object. Both are copied into the record before
// ol_load_method reuses dest for its result.
void ol_load_super_method(qstr attr, ol_obj_t *dest) {
    // The record lives only for this lookup; nothing keeps a pointer to it.
    ol_obj_super_t sup = {{&ol_type_super}, dest[1], dest[2]};
    if (!ol_obj_is_type(sup.type, &ol_type_type)) {
        ol_raise_TypeError(OL_ERROR_TEXT("first argument to super() must be type"));
    }
    ol_load_method(ol_obj_from_ptr(&sup), attr, dest);
}

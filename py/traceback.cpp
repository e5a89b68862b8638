// Rendering an uncaught exception: its context or cause chain oldest first,
// each with its traceback entries and final line, and the core of the
// traceback module's print_exception and format_exception.
#include "py/traceback.h"

#include "py/nlr.h"
#include "py/objexcept.h"
#include "py/objlist.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "py/vstr.h"

// Prints an exception by walking its chain recursively, so that the oldest one comes out first.
// ol_traceback_exception_core applies the caller's tb and chain arguments by editing the
// exception's own record, prints through ol_obj_print_exception_with_limit, and then puts the
// record back. print_chain chooses the linked exception and uses the marked flag in the records to
// stop at cycles, while print_entries writes the traceback lines. Formatting is the same path with
// a print sink that collects into a vstr.
static void print_entries(const ol_print_t *print, ol_obj_t exc, ol_int_t limit) {
    size_t n;
    size_t *values;
    ol_obj_exception_get_traceback(exc, &n, &values);
    // Without entries the heading is left out too, and count - 1 below cannot wrap around.
    if (n == 0) {
        return;
    }
    // Each entry is three words: file name, line number and block name, the last being 0 when
    // there is none.
    size_t count = n / 3;
    // Entries are stored innermost first and printed outermost first; a
    // positive limit keeps the outermost ones, a negative one the innermost.
    size_t first, last;
    // With 5 entries, limit 2 gives first 4 and last 3, the two outermost. Limit -2 gives first 1
    // and last 0, the two innermost.
    if (limit > 0) {
        first = count - 1;
        last = static_cast<size_t>(limit) >= count ? 0 : count - static_cast<size_t>(limit);
    } else if (limit < 0) {
        // Widened before the negation, which would overflow for the smallest 32-bit value.
        size_t keep = static_cast<size_t>(-static_cast<int64_t>(limit));
        first = (keep < count ? keep : count) - 1;
        last = 0;
    } else {
        first = count - 1;
        last = 0;
    }
    ol_cprintf(print, OL_ERROR_TEXT("Traceback (most recent call last):\r\n"));
    // The test sees i before the decrement and the body sees it after, so an unsigned i can go
    // down to entry 0 and stop.
    for (size_t i = first + 1; i-- > last;) {
        size_t *e = values + 3 * i;
        ol_cprintf(print, OL_ERROR_TEXT("  File \"%q\", line %d"), static_cast<qstr>(e[0]), static_cast<int>(e[1]));
        if (e[2] != 0) {
            ol_cprintf(print, OL_ERROR_TEXT(", in %q\r\n"), static_cast<qstr>(e[2]));
        } else {
            ol_print_str(print, "\r\n");
        }
    }
}

static void print_chain(const ol_print_t *print, ol_obj_t exc, ol_int_t limit) {
    if (ol_obj_is_exception_instance(exc)) {
        ol_obj_exception_t *n = ol_obj_exception_get_native(exc);
        ol_obj_t inner;
        ol_rom_error_text_t separator;
        // The context is preferred unless it is suppressed or absent; otherwise the cause is used.
        // A null cause becomes None, so the check below gets an object.
        if (!n->suppress_context && n->context != OL_OBJ_NULL) {
            inner = n->context;
            separator = OL_ERROR_TEXT("During handling of the above exception, another exception occurred:");
        } else {
            inner = n->cause == OL_OBJ_NULL ? ol_const_none : n->cause;
            separator = OL_ERROR_TEXT("The above exception was the direct cause of the following exception:");
        }
        if (ol_obj_is_exception_instance(inner)) {
            ol_obj_exception_t *ni = ol_obj_exception_get_native(inner);
            // A marked exception is already being printed further up the recursion. Skipping it
            // ends a cycle.
            if (!ni->marked) {
                ni->marked = true;
                print_chain(print, inner, limit);
                ni->marked = false;
                // Printed after the inner exception and before the outer one, so it stands between
                // the two.
                ol_printf(print, "\r\n%S\r\n\r\n", separator);
            }
        }
        print_entries(print, exc, limit);
    }
    ol_obj_print_helper(print, exc, PRINT_EXC);
    ol_print_str(print, "\r\n");
}

void ol_obj_print_exception_with_limit(const ol_print_t *print, ol_obj_t exc, ol_int_t limit) {
    // The exception being printed is part of the chain walk too, so that two
    // exceptions that are each other's context print once each.
    ol_obj_exception_t *self = ol_obj_is_exception_instance(exc) ? ol_obj_exception_get_native(exc) : nullptr;
    bool was_marked = self != nullptr && self->marked;
    if (self != nullptr) {
        self->marked = true;
    }
    print_chain(print, exc, limit);
    if (self != nullptr) {
        // Restores the earlier value instead of clearing it, as an enclosing walk may have set the
        // mark.
        self->marked = was_marked;
    }
}

void ol_obj_print_exception(const ol_print_t *print, ol_obj_t exc) {
    ol_obj_print_exception_with_limit(print, exc, 0);
}

// Puts the exception's record back when printing to a stream raises.
struct saved_exception_t {
    // Must stay the first member: the callback is registered with this node's address, and
    // restore_exception casts its pointer to the whole record.
    nlr_jump_callback_node_t node;
    ol_obj_exception_t *exc;
    ol_obj_t cause;
    ol_obj_t context;
    ol_obj_traceback_t *traceback;
};

static void restore_exception(void *ctx) {
    saved_exception_t *s = static_cast<saved_exception_t *>(ctx);
    s->exc->traceback = s->traceback;
    s->exc->context = s->context;
    s->exc->cause = s->cause;
}

void ol_traceback_exception_core(const ol_print_t *print, const ol_traceback_args_t *args) {
    // value wins when both are given.
    ol_obj_t exc = args->value != OL_OBJ_NULL ? args->value : args->exc;
    if (!ol_obj_is_exception_instance(exc)) {
        ol_raise_TypeError(OL_ERROR_TEXT("invalid exception"));
    }
    ol_int_t limit = 0;
    if (args->limit != OL_OBJ_NULL && args->limit != ol_const_none) {
        limit = ol_obj_get_int(args->limit);
    }
    ol_obj_exception_t *n = ol_obj_exception_get_native(exc);
    // Taken before the first change, so it holds the original fields.
    saved_exception_t saved = {{nullptr, nullptr}, n, n->cause, n->context, n->traceback};
    if (!args->chain) {
        n->cause = OL_OBJ_NULL;
        n->context = OL_OBJ_NULL;
    }
    if (args->tb != OL_OBJ_NULL) {
        // print_entries takes 0 as "no limit", so an explicit limit of 0 is expressed by an empty
        // traceback instead.
        bool limit_zero = args->limit != OL_OBJ_NULL && args->limit != ol_const_none && limit == 0;
        if (args->tb == ol_const_none || limit_zero) {
            n->traceback = const_cast<ol_obj_traceback_t *>(&ol_const_empty_traceback_obj);
        } else if (ol_obj_is_type(args->tb, &ol_type_traceback)) {
            n->traceback = ol_obj_to_ptr<ol_obj_traceback_t>(args->tb);
        } else {
            // The callback is not registered yet, so the record is put back by hand before
            // raising.
            restore_exception(&saved);
            ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q, not %q"), static_cast<qstr>(OL_QSTR_tb),
                                    static_cast<qstr>(OL_QSTR_traceback), ol_obj_get_type_qstr(args->tb));
        }
    }
    nlr_push_jump_callback(&saved.node, restore_exception);
    ol_obj_print_exception_with_limit(print, exc, limit);
    // Passing true runs restore_exception on the normal path as well; nothing else here undoes the
    // edits.
    nlr_pop_jump_callback(true);
}

static void vstr_print_strn(void *data, const char *str, size_t len) {
    vstr_add_strn(static_cast<vstr_t *>(data), str, len);
}

ol_obj_t ol_traceback_format_exception_core(const ol_traceback_args_t *args) {
    vstr_t vstr;
    vstr_init(&vstr, 64);
    ol_print_t print = {&vstr, vstr_print_strn};
    ol_traceback_exception_core(&print, args);
    ol_obj_t text = ol_obj_new_str(vstr.buf, vstr.len);
    // The whole text is one string in a one-element list, not one string per line.
    return ol_obj_new_list(1, &text);
}

// The traceback printer of uncaught exceptions and the core shared by the
// traceback module's print_exception and format_exception.
#pragma once

#include "py/obj.h"

// limit 0 prints every entry, limit > 0 the outermost limit entries, limit < 0
// the innermost -limit entries.
void ol_obj_print_exception_with_limit(const ol_print_t *print, ol_obj_t exc, ol_int_t limit);
void ol_obj_print_exception(const ol_print_t *print, ol_obj_t exc);

// The parsed arguments of print_exception and format_exception; value, tb
// and limit are null when not given.
struct ol_traceback_args_t {
    ol_obj_t exc;
    ol_obj_t value;
    ol_obj_t tb;
    ol_obj_t limit;
    bool chain;
};

// Prints to print with the module's rules for value, tb, limit and chain,
// leaving the exception's cause, context and traceback as they were.
void ol_traceback_exception_core(const ol_print_t *print, const ol_traceback_args_t *args);
// The same printed into a new one-element list holding the text.
ol_obj_t ol_traceback_format_exception_core(const ol_traceback_args_t *args);

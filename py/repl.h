// Helpers of the interactive prompt that need the interpreter: whether a
// statement typed so far needs more lines, and name completion.
#pragma once

#include <cstddef>

#include "py/print.h"

// text is the whole statement so far, its lines joined by "\n".
bool ol_repl_continue_with_input(const char *text);

// Completes the word that ends text[0..len). Returns the number of characters
// to add (stored in *completion, pointing at their text), 0 when there is
// nothing to add, or (size_t)-1 after printing the candidates to print.
size_t ol_repl_autocomplete(const char *text, size_t len, const ol_print_t *print, const char **completion);

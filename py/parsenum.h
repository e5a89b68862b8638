// Number literal parsers: integers of any base (handing long digit texts to the
// big-integer constructor) and single-precision decimals. With a lexer, a
// failure is raised as SyntaxError at the literal's line.
#pragma once

#include "py/lexer.h"
#include "py/obj.h"

ol_obj_t ol_parse_num_integer(const char *str, size_t len, int base, ol_lexer_t *lex);
ol_obj_t ol_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex,
                              ol_lexer_t *lex);

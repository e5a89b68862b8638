// Number literal parsers: integers of any base (handing long digit texts to the
// big-integer constructor) and single-precision decimals. With a lexer, a
// failure is raised as SyntaxError at the literal's line.
#pragma once

#include "py/lexer.h"
#include "py/obj.h"

ol_obj_t ol_parse_num_integer(const char *str, size_t len, int base, ol_lexer_t *lex);
ol_obj_t ol_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex,
                              ol_lexer_t *lex);
// mantissa * 10^exponent rounded to single precision, as decimal literals
// are; the float formatter takes its powers of ten from here so that its
// candidates and their re-parsed values agree.
ol_float_t ol_parse_num_scale(uint32_t mantissa, int32_t exponent);

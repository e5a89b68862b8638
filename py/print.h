// Print sinks and the interpreter's formatted print: ol_printf understands the
// C directives plus %q (interned string), %S (compressed message) and %b
// (boolean); the padding and integer printers serve %-formatting and format().
#pragma once

#include <cstdarg>
#include <cstring>

#include "py/obj.h"

// Flags of the padding and number printers; bits 9..16 carry a digit-group
// separator character.
constexpr unsigned PRINT_FLAG_LEFT = 0x001;
constexpr unsigned PRINT_FLAG_PLUS = 0x002;
constexpr unsigned PRINT_FLAG_SPACE = 0x004;
constexpr unsigned PRINT_FLAG_ALT = 0x008;
constexpr unsigned PRINT_FLAG_ZERO_AFTER_SIGN = 0x010;
constexpr unsigned PRINT_FLAG_PREFIX = 0x020;
constexpr unsigned PRINT_FLAG_OCTAL_LETTER = 0x040;
constexpr unsigned PRINT_FLAG_CENTER = 0x080;
constexpr unsigned PRINT_FLAG_FORCE_POINT = 0x100;
constexpr unsigned PRINT_FLAG_SEP_SHIFT = 9;
constexpr unsigned PRINT_FLAG_PERCENT = 0x20000;
constexpr unsigned ol_print_flag_sep(unsigned flags) { return (flags >> PRINT_FLAG_SEP_SHIFT) & 0xff; }

// Writes to the console (newline-converting on the board).
extern const ol_print_t ol_plat_print;
// Writes to sys.stdout.
extern const ol_print_t ol_sys_stdout_print;

// Inline so that the length of a literal is known when compiling.
inline int ol_print_str(const ol_print_t *print, const char *str) {
    size_t len = std::strlen(str);
    if (len) {
        print->print_strn(print->data, str, len);
    }
    return static_cast<int>(len);
}
int ol_print_strn(const ol_print_t *print, const char *str, size_t len, unsigned flags, char fill,
                  int width);
int ol_print_ol_int(const ol_print_t *print, ol_obj_t x, unsigned base, int base_char,
                    unsigned flags, char fill, int width, int prec);
int ol_print_float(const ol_print_t *print, ol_float_t f, char fmt, unsigned flags, char fill,
                   int width, int prec);

int ol_printf(const ol_print_t *print, const char *fmt, ...);
int ol_vprintf(const ol_print_t *print, const char *fmt, va_list args);
int ol_cprintf(const ol_print_t *print, ol_rom_error_text_t fmt, ...);
int ol_vcprintf(const ol_print_t *print, ol_rom_error_text_t fmt, va_list args);

// Formats a float as text with the given format char ('e', 'f', 'g' or upper
// case) and precision, with sign_char ('+', ' ' or 0) before non-negative
// numbers; returns the length written into buf (at most buf_size - 1, then NUL).
int ol_format_float(ol_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign_char);

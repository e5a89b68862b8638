// Float to text for the printers.
// FIXME: this is an interim conversion through the C library that picks the
// shortest of up to 9 significant digits that reads back to the same single;
// the firmware's own digit-search formatter replaces it together with the
// decimal parser it re-reads its candidates with.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "py/print.h"

int ol_format_float(ol_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign_char) {
    char spec[8];
    char *s = spec;
    *s++ = '%';
    if (sign_char == '+') {
        *s++ = '+';
    } else if (sign_char == ' ') {
        *s++ = ' ';
    }
    *s++ = '.';
    *s++ = '*';
    *s++ = fmt;
    *s = '\0';
    if (std::isnan(f) || std::isinf(f)) {
        const char *text = std::isnan(f) ? "nan" : (f < 0 ? "-inf" : "inf");
        if (fmt >= 'A' && fmt <= 'Z') {
            text = std::isnan(f) ? "NAN" : (f < 0 ? "-INF" : "INF");
        }
        int n = std::snprintf(buf, buf_size, "%s%s", (!std::signbit(f) && sign_char) ? (sign_char == '+' ? "+" : " ") : "", text);
        return n < static_cast<int>(buf_size) ? n : static_cast<int>(buf_size) - 1;
    }
    if (prec < 0) {
        prec = 6;
    }
    int n;
    if ((fmt == 'g' || fmt == 'G') && prec > 9) {
        // The shortest text that reads back to the same single.
        for (int p = 1; p <= 9; p++) {
            n = std::snprintf(buf, buf_size, spec, p, static_cast<double>(f));
            if (std::strtof(buf, nullptr) == f) {
                break;
            }
        }
    } else {
        n = std::snprintf(buf, buf_size, spec, prec, static_cast<double>(f));
    }
    return n < static_cast<int>(buf_size) ? n : static_cast<int>(buf_size) - 1;
}

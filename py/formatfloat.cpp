// Float to text. Single precision holds at most nine significant digits, so
// the formatter searches for the shortest digit string (up to nine) that reads
// back, through the literal parser, as the same float word; digits beyond the
// ninth are always printed as zeros.
#include <bit>
#include <cstring>

#include "py/obj.h"
#include "py/parsenum.h"
#include "py/print.h"

namespace {

enum format_mode_t : uint8_t { MODE_E = 1, MODE_G = 2, MODE_F = 4 };

// What stays fixed while the digit search tries candidate mantissas.
struct float_layout_t {
    char *buf;          // start of the whole text, for the returned length
    char *s;            // where the digits start
    int max_exp_zeros;  // G mode expands exponents below this into zeros
    format_mode_t mode;
    bool point_done;    // a leading "0." and zeros were already written
    char case_bit;
};

ol_float_t pow10(int e) { return ol_parse_num_scale(1, e); }

// f * 10^x in steps that stay inside the float range, so that subnormal and
// huge values still scale to their digits.
ol_float_t scale10(ol_float_t f, int x) {
    for (; x > 30; x -= 30) {
        f *= pow10(30);
    }
    for (; x < -30; x += 30) {
        f *= pow10(-30);
    }
    return f * pow10(x);
}

// Writes k digits of the mantissa with the point after digit dec, t zeros and
// the exponent; returns the length from buf.
int format_mantissa(const float_layout_t &l, uint32_t mantissa, uint32_t cap, int k, int t, int dec, int e) {
    char *s = l.s;
    bool point_done = l.point_done;
    if (mantissa != 0 && mantissa >= cap) {
        // Rounding carried into a new leading digit.
        if (l.mode == MODE_F) {
            k++;
            dec++;
        } else {
            mantissa /= 10;
            e++;
        }
    }
    if (l.mode == MODE_G && e != 0) {
        if (e >= -4 && e < 0) {
            *s++ = '0';
            *s++ = '.';
            for (int i = 0; i < -e - 1; i++) {
                *s++ = '0';
            }
            // The leading zeros take the room of trailing ones.
            for (int i = 0; i < -e && k > 1 && mantissa % 10 == 0; i++) {
                mantissa /= 10;
                k--;
            }
            point_done = true;
            e = 0;
        } else if (e > 0 && e < l.max_exp_zeros) {
            dec += e;
            e = 0;
            if (dec >= k) {
                t = dec - k + 1;
            }
        }
    }
    char digits[12];
    for (int i = k - 1; i >= 0; i--) {
        digits[i] = static_cast<char>('0' + mantissa % 10);
        mantissa /= 10;
    }
    for (int i = 0; i < k; i++) {
        *s++ = digits[i];
        if (!point_done && i == dec && dec + 1 < k) {
            *s++ = '.';
            point_done = true;
        }
    }
    for (int i = 0; i < t; i++) {
        if (!point_done && i == dec - k + 1) {
            *s++ = '.';
            point_done = true;
        }
        *s++ = '0';
    }
    if (l.mode == MODE_G && point_done) {
        while (s[-1] == '0') {
            s--;
        }
        if (s[-1] == '.') {
            s--;
        }
    }
    if (l.mode != MODE_F && (e != 0 || l.mode == MODE_E)) {
        *s++ = static_cast<char>('E' | l.case_bit);
        *s++ = e < 0 ? '-' : '+';
        int a = e < 0 ? -e : e;
        if (a > 99) {
            *s++ = static_cast<char>('0' + a / 100);
            a %= 100;
        }
        *s++ = static_cast<char>('0' + a / 10);
        *s++ = static_cast<char>('0' + a % 10);
    }
    *s = '\0';
    return static_cast<int>(s - l.buf);
}

// Equal as float objects hold them: the word cannot keep the two lowest bits.
bool same_float_word(ol_float_t a, ol_float_t b) {
    return (std::bit_cast<uint32_t>(a) & ~3u) == (std::bit_cast<uint32_t>(b) & ~3u);
}

ol_float_t reparse(const char *num, const char *end) {
    return ol_obj_float_get(ol_parse_num_decimal(num, static_cast<size_t>(end - num), false, false, nullptr));
}

ol_float_t abs_diff(ol_float_t a, ol_float_t b) { return a > b ? a - b : b - a; }

}  // namespace

int ol_format_float(ol_float_t f, char *buf, size_t buf_size, char fmt, int prec, char sign) {
    char *s = buf;
    if (__builtin_signbit(f) && !__builtin_isnan(f)) {
        *s++ = '-';
        f = -f;
    } else if (sign != '\0') {
        *s++ = sign;
    }
    const int S = static_cast<int>(buf_size) - 1;
    const char case_bit = static_cast<char>(fmt & 0x20);
    if (__builtin_isinf(f) || __builtin_isnan(f)) {
        const char *text = __builtin_isnan(f) ? "NAN" : "INF";
        for (int i = 0; i < 3; i++) {
            *s++ = static_cast<char>(text[i] | case_bit);
        }
        *s = '\0';
        return static_cast<int>(s - buf);
    }
    char lower = static_cast<char>(fmt | 0x20);
    format_mode_t mode = lower == 'f' ? MODE_F : lower == 'g' ? MODE_G : MODE_E;

    if (prec < 0) {
        prec = 6;
    }
    int max_exp_zeros;
    if (prec == 99) {
        // repr: nine digits, positive exponents written out up to 15.
        prec = 9;
        max_exp_zeros = 16;
    } else {
        max_exp_zeros = prec < S - 3 ? prec : S - 3;
    }

    int e = 0;
    if (f != 0) {
        int biased = static_cast<int>((std::bit_cast<uint32_t>(f) >> 23) & 0xff);
        e = static_cast<int>(static_cast<ol_float_t>(biased - 127) * 0.30103f);
        while (f < pow10(e)) {
            e--;
        }
        while (f >= pow10(e + 1)) {
            e++;
        }
    }

    int n;
    int z = 0;
    int lead = -1;  // zeros after a leading "0." in F mode, -1 for none
    if (mode == MODE_E) {
        n = prec + 1;
    } else if (mode == MODE_G) {
        n = prec == 0 ? 1 : prec;
    } else if (e < 1 || S >= prec + e + 2) {
        int p = prec < S - 2 ? prec : S - 3;
        if (e >= 0 || p <= 2 || e >= -2) {
            n = e >= 0 ? e + 1 + p : p + 1;
        } else {
            lead = (-e < p ? -e : p) - 2;
            n = p - lead;
        }
    } else {
        mode = MODE_G;
        n = prec + 1;
    }
    if (n > 9) {
        z = n - 9;
        n = 9;
        int room = mode == MODE_F ? S - n - 3 : S - n - 7;
        if (z > room) {
            z = room;
        }
    }

    const char *num = s;
    if (lead >= 0) {
        *s++ = '0';
        *s++ = '.';
        for (int i = 0; i < lead; i++) {
            *s++ = '0';
        }
    }
    const float_layout_t layout = {buf, s, max_exp_zeros, mode, lead >= 0, case_bit};

    for (int k = n < 6 ? n : 6;; k++) {
        int t = n + z - k;
        int dec = 0;
        int x;
        if (f == 0) {
            x = 0;
        } else if (mode == MODE_F && lead >= 0) {
            x = k + lead;
        } else if (mode == MODE_F && e < 0) {
            x = k - 1;
        } else {
            if (mode == MODE_F) {
                dec = e;
            }
            x = k - e - 1;
        }
        // Rounding at a coarser scale keeps the value within the integers a
        // float holds exactly.
        uint32_t mult = 1;
        int xs = x;
        if (k >= 7 && x >= 2) {
            mult = k == 7 || x == 2 ? 10 : 100;
            xs = k == 7 || x == 2 ? x - 1 : x - 2;
        }
        uint32_t cap = 1;
        for (int i = 0; i < k; i++) {
            cap *= 10;
        }
        uint32_t mantissa = mult * static_cast<uint32_t>(scale10(f, xs) + 0.5f);

        int len = format_mantissa(layout, mantissa, cap, k, t, dec, e);
        ol_float_t parsed = reparse(num, buf + len);
        if (same_float_word(parsed, f)) {
            return len;
        }
        uint32_t step = k <= 6 ? 1 : 1u << (3 * k - 18);
        uint32_t best = mantissa;
        ol_float_t best_err = abs_diff(parsed, f);
        for (int moves = 0;; moves++) {
            if (moves == 12) {
                return len;
            }
            if (parsed < f) {
                mantissa += step;
            } else {
                mantissa = mantissa > step ? mantissa - step : 0;
            }
            len = format_mantissa(layout, mantissa, cap, k, t, dec, e);
            parsed = reparse(num, buf + len);
            if (same_float_word(parsed, f)) {
                return len;
            }
            ol_float_t err = abs_diff(parsed, f);
            if (err < best_err || (err == best_err && mantissa % 10 == 0)) {
                best = mantissa;
                best_err = err;
            }
            if (step == 1) {
                break;
            }
            step /= 2;
        }
        if (k >= n) {
            if (best != mantissa) {
                len = format_mantissa(layout, best, cap, k, t, dec, e);
            }
            return len;
        }
    }
}

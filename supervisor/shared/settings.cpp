// The settings reader: a streaming scan of /settings.toml on the internal
// drive, one byte per read, from the start of the file on every lookup.
#include "supervisor/shared/settings.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "extmod/vfs_fat.h"
#include "py/olhal.h"
#include "py/objint.h"
#include "py/objstr.h"
#include "py/print.h"
#include "py/runtime.h"
#include "shared/fatfs/ff.h"
#include "supervisor/filesystem.h"

namespace {

// A byte reader over the open file; 0 and eof set at the end or on an error.
struct scanner_t {
    FIL fp;
    // Once set, get() returns 0 without reading the file again, so a loop that reaches the end
    // stops there. A read error sets it too and so looks like the end of the file.
    bool eof;
    // A NUL byte in the file also comes back as 0, so callers test eof, not the value, to detect
    // the end. Bytes are read as unsigned, so those from 0x80 up stay positive.
    int get() {
        unsigned char c;
        UINT n = 0;
        if (eof || f_read(&fp, &c, 1, &n) != FR_OK || n != 1) {
            eof = true;
            return 0;
        }
        return c;
    }
};

// The carriage return counts as blank so that a value on a line ending in CR LF reads the same as
// on one ending in LF.
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// Appends to vstr; a fixed buffer only counts once it is full.
void put_byte(vstr_t *vstr, char c) {
    // len may therefore exceed alloc, and only the first alloc bytes of buf hold text.
    // settings_get_buf_terminated relies on this count to detect a value that is too long.
    if (vstr->fixed_buf && vstr->len >= vstr->alloc) {
        vstr->len++;
        return;
    }
    vstr_add_byte(vstr, static_cast<byte>(c));
}

// Encodes as UTF-8: the first byte carries the length mark and the top bits, each further byte six
// more bits. For example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. read_quoted refuses
// values from 0x110000 up before calling, so four bytes are enough.
void put_code_point(vstr_t *vstr, uint32_t cp) {
    char out[4];
    size_t n;
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    for (size_t i = 0; i < n; i++) {
        put_byte(vstr, out[i]);
    }
}

// Starts from the byte already read and consumes the newline, so the next get() gives the first
// byte of the following line.
int skip_line(scanner_t *s, int c) {
    while (c != '\n' && !s->eof) {
        c = s->get();
    }
    return c;
}

// A quoted value after its opening quote.
settings_err_t read_quoted(scanner_t *s, vstr_t *vstr) {
    for (;;) {
        int c = s->get();
        if (s->eof || c == '\n') {
            return SETTINGS_ERR_BAD_VALUE;
        }
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            put_byte(vstr, static_cast<char>(c));
            continue;
        }
        c = s->get();
        // A backslash at the end of a line does not continue the string; a quoted value has to
        // close on the line where it began.
        if (s->eof || c == '\n') {
            return SETTINGS_ERR_BAD_VALUE;
        }
        switch (c) {
            case 'b': put_byte(vstr, 8); break;
            case 'f': put_byte(vstr, 12); break;
            case 'n': put_byte(vstr, 10); break;
            case 'r': put_byte(vstr, 13); break;
            case 't': put_byte(vstr, 9); break;
            case 'v': put_byte(vstr, 11); break;
            case 'u':
            case 'U': {
                // Exactly four or eight hex digits are required. Eight digits just fill the 32
                // bits of cp, so the range test can wait until all of them are in.
                int digits = c == 'u' ? 4 : 8;
                uint32_t cp = 0;
                for (int i = 0; i < digits; i++) {
                    int h = s->get();
                    int v = h >= '0' && h <= '9' ? h - '0'
                            : h >= 'a' && h <= 'f' ? h - 'a' + 10
                            : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                   : -1;
                    if (s->eof || v < 0) {
                        return SETTINGS_ERR_BAD_VALUE;
                    }
                    cp = (cp << 4) | static_cast<uint32_t>(v);
                }
                if (cp >= 0x110000) {
                    return SETTINGS_ERR_UNICODE;
                }
                put_code_point(vstr, cp);
                break;
            }
            // Any other character stands for itself and the backslash is dropped, which is how a
            // quote or a backslash gets into a string.
            default: put_byte(vstr, static_cast<char>(c)); break;
        }
    }
    // Only white space or a comment may follow on the line.
    for (;;) {
        int c = s->get();
        // The end of the file also ends the line, so the last line needs no newline. The text
        // after # stays unread because the lookup is over.
        if (s->eof || c == '\n' || c == '#') {
            return SETTINGS_OK;
        }
        if (!is_blank(c)) {
            return SETTINGS_ERR_BAD_VALUE;
        }
    }
}

// A bare value from its first byte c.
settings_err_t read_bare(scanner_t *s, int c, vstr_t *vstr) {
    if (s->eof || c == '\n') {
        return SETTINGS_ERR_BAD_VALUE;
    }
    // The value is appended, so the trimming below must stop here and leave alone whatever the
    // caller's vstr already held.
    size_t start = vstr->len;
    while (!s->eof && c != '\n' && c != '#') {
        put_byte(vstr, static_cast<char>(c));
        c = s->get();
    }
    // Trailing spaces, tabs and carriage returns go (only what was stored can
    // be looked at; a fixed buffer's overflow is counted only).
    while (vstr->len > start) {
        size_t stored = vstr->fixed_buf && vstr->len > vstr->alloc ? vstr->alloc : vstr->len;
        if (stored != vstr->len || !is_blank(vstr->buf[vstr->len - 1])) {
            break;
        }
        vstr->len--;
    }
    return SETTINGS_OK;
}

// Walks the file line by line with one byte of lookahead in c. The first line that has the key and
// an equals sign decides the result, even if its value is malformed; a later duplicate is not
// reached.
settings_err_t scan(scanner_t *s, const char *key, vstr_t *vstr, bool *quoted) {
    size_t key_len = std::strlen(key);
    for (;;) {
        int c = s->get();
        while (c == ' ' || c == '\t') {
            c = s->get();
        }
        if (s->eof || c == '[') {
            return SETTINGS_ERR_NOT_FOUND;  // keys after a table header are never found
        }
        size_t i = 0;
        while (i < key_len && !s->eof && c == key[i]) {
            c = s->get();
            i++;
        }
        if (i < key_len) {
            // c may already be the newline, as on an empty line. That line is then finished, and
            // skipping from a fresh byte would lose the next one.
            if (c != '\n') {
                skip_line(s, c);
            }
            continue;
        }
        while (c == ' ' || c == '\t') {
            c = s->get();
        }
        // The whole key matched, but the name in the file may be longer: looking for AB on the
        // line "ABC = 1" arrives here with c at C, and the line is passed over.
        if (c != '=') {
            if (c != '\n') {
                skip_line(s, c);
            }
            continue;
        }
        c = s->get();
        while (c == ' ' || c == '\t') {
            c = s->get();
        }
        *quoted = c == '"' && !s->eof;
        return *quoted ? read_quoted(s, vstr) : read_bare(s, c, vstr);
    }
}

void print_error(const char *key, settings_err_t result) {
    // A missing drive, file or key prints nothing; only a setting that was found but cannot be
    // used is reported.
    if (result != SETTINGS_ERR_UNICODE && result != SETTINGS_ERR_LENGTH && result != SETTINGS_ERR_BAD_VALUE) {
        return;
    }
    ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("An error occurred while retrieving '%s':\r\n"), key);
    if (result == SETTINGS_ERR_UNICODE) {
        ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("Invalid unicode escape"));
    } else if (result == SETTINGS_ERR_BAD_VALUE) {
        ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("Invalid format"));
    } else {
        ol_cprintf(&ol_plat_print, OL_ERROR_TEXT("Internal error"));
    }
    ol_print_str(&ol_plat_print, "\n");
}

// A bare value into a small fixed buffer, NUL-terminated.
settings_err_t get_bare(const char *key, char *buf, size_t size) {
    bool quoted;
    settings_err_t r = settings_get_buf_terminated(key, buf, size, &quoted);
    // The quotes decide the type: "5" in quotes is a string and is refused here, though its text
    // would parse as a number.
    if (r == SETTINGS_OK && quoted) {
        return SETTINGS_ERR_BAD_VALUE;
    }
    return r;
}

// Integers with automatic base: decimal, 0x hexadecimal, a leading 0 octal.
bool parse_int(const char *text, int32_t *value) {
    char *end;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long v = std::strtol(text, &end, 0);
    // Where long has 32 bits an overflow shows in errno; where it has 64 bits only the range
    // comparison catches it.
    if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        end++;
    }
    // Anything left over refuses the whole text: 0x1F gives 31 and 010 gives 8, but 1.5 stops at
    // the point and fails.
    if (*end != '\0') {
        return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

// Decimal floats: digits with an optional fraction and exponent.
bool parse_float(const char *text, float *value) {
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p++ == '-';
    }
    if (std::strcmp(p, "inf") == 0 || std::strcmp(p, "nan") == 0) {
        float v = p[0] == 'i' ? INFINITY : NAN;
        *value = negative ? -v : v;
        return true;
    }
    double v = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; p++, digits++) {
        v = v * 10 + (*p - '0');
    }
    if (*p == '.') {
        // For 1.5e-3, v is 1 after the integer loop, 1 + 5 * 0.1 = 1.5 after this one, and 0.0015
        // once the exponent is applied.
        double scale = 0.1;
        for (p++; *p >= '0' && *p <= '9'; p++, digits++, scale /= 10) {
            v += (*p - '0') * scale;
        }
    }
    // Digits on either side of the point are enough, so .5 and 5. pass while a lone point or sign
    // does not.
    if (digits == 0) {
        return false;
    }
    if (*p == 'e' || *p == 'E') {
        p++;
        bool eneg = false;
        if (*p == '+' || *p == '-') {
            eneg = *p++ == '-';
        }
        if (!(*p >= '0' && *p <= '9')) {
            return false;
        }
        int e = 0;
        for (; *p >= '0' && *p <= '9'; p++) {
            // Further digits are dropped once e reaches 10000, so it stays at or below 99999 and a
            // long exponent cannot overflow the int.
            e = e < 10000 ? e * 10 + (*p - '0') : e;
        }
        v *= std::pow(10.0, eneg ? -e : e);
    }
    if (*p != '\0') {
        return false;
    }
    *value = static_cast<float>(negative ? -v : v);
    return true;
}

}  // namespace

settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted) {
    *quoted = false;
    fs_user_mount_t *drive = filesystem_velmora();
    if (drive == nullptr) {
        return SETTINGS_ERR_OPEN;
    }
    static scanner_t s;  // a FIL is large for the main thread's stack
    // The scanner is static and keeps the end mark of the previous lookup; without this reset the
    // next scan would find nothing. Being shared, it serves one lookup at a time.
    s.eof = false;
    if (f_open(&drive->fatfs, &s.fp, "/settings.toml", FA_READ) != FR_OK) {
        return SETTINGS_ERR_OPEN;
    }
    settings_err_t r = scan(&s, key, vstr, quoted);
    f_close(&s.fp);
    return r;
}

settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr) {
    bool quoted;
    return settings_get_vstr(key, vstr, &quoted);
}

settings_err_t settings_get_buf_terminated(const char *key, char *buffer, size_t size, bool *quoted) {
    vstr_t vstr;
    vstr_init_fixed_buf(&vstr, size, buffer);
    settings_err_t r = settings_get_vstr(key, &vstr, quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    // A value of exactly size bytes is refused too, since the NUL needs a place: a 16-byte buffer
    // takes at most 15 bytes of text.
    if (vstr.len >= size) {
        return SETTINGS_ERR_LENGTH;
    }
    buffer[vstr.len] = '\0';
    return SETTINGS_OK;
}

settings_err_t settings_get_str(const char *key, char *buffer, size_t size) {
    bool quoted;
    settings_err_t r = settings_get_buf_terminated(key, buffer, size, &quoted);
    // The text has already been copied by now, so the buffer can be changed even when an error is
    // returned.
    if (r == SETTINGS_OK && !quoted) {
        r = SETTINGS_ERR_BAD_VALUE;
    }
    print_error(key, r);
    return r;
}

settings_err_t settings_get_int(const char *key, int32_t *value) {
    // The longest decimal value, -2147483648, takes 11 characters and the NUL.
    char buf[16];
    settings_err_t r = get_bare(key, buf, sizeof buf);
    if (r == SETTINGS_OK && !parse_int(buf, value)) {
        r = SETTINGS_ERR_BAD_VALUE;
    }
    print_error(key, r);
    return r;
}

settings_err_t settings_get_float(const char *key, float *value) {
    char buf[48];
    settings_err_t r = get_bare(key, buf, sizeof buf);
    if (r == SETTINGS_OK && !parse_float(buf, value)) {
        r = SETTINGS_ERR_BAD_VALUE;
    }
    print_error(key, r);
    return r;
}

// The first lookup, into a growing vstr, tells whether the value is quoted. A bare value is then
// tried as bool, int and float in that order, and *value is written only on success. Nothing is
// printed here; the caller gets the code.
settings_err_t settings_get_obj(const char *key, ol_obj_t *value) {
    vstr_t vstr;
    vstr_init(&vstr, 32);
    bool quoted;
    settings_err_t r = settings_get_vstr(key, &vstr, &quoted);
    if (r != SETTINGS_OK) {
        return r;
    }
    if (quoted) {
        *value = ol_obj_new_str_from_vstr(&vstr);
        return SETTINGS_OK;
    }
    // Each reading tries the file again, as each typed reader does.
    char buf[48];
    if (get_bare(key, buf, 16) == SETTINGS_OK && (std::strcmp(buf, "true") == 0 || std::strcmp(buf, "false") == 0)) {
        *value = ol_obj_new_bool(buf[0] == 't');
        return SETTINGS_OK;
    }
    int32_t i;
    // Integers must come before floats, because parse_float also accepts 12 and would turn it into
    // 12.0. A number outside 32 bits, such as 3000000000, fails here and becomes a float below.
    if (get_bare(key, buf, 16) == SETTINGS_OK && parse_int(buf, &i)) {
        *value = ol_obj_new_int(i);
        return SETTINGS_OK;
    }
    float f;
    if (get_bare(key, buf, sizeof buf) == SETTINGS_OK && parse_float(buf, &f)) {
        *value = ol_obj_new_float(f);
        return SETTINGS_OK;
    }
    return SETTINGS_ERR_BAD_VALUE;
}

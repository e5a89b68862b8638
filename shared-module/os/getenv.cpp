// os.getenv: the text of a key in /settings.toml, read afresh on every call.
// A line "key = value" before the first "[" table line; a quoted value gives
// its text with the escapes \" \\ \n \t \r resolved, a bare value its text up
// to a comment. Missing or unreadable settings give the default.
// FIXME: the settings reader of the supervisor, with its error reports and
// \u escapes, replaces this scan when it exists.
#include <cstring>

#include "extmod/vfs.h"
#include "py/nlr.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stream.h"
#include "py/vstr.h"
#include "shared-bindings/os/__init__.h"

static bool is_space(char c) { return c == ' ' || c == '\t'; }

// The value of key in the text, appended to out; false when absent.
static bool find_value(const char *text, size_t len, const char *key, vstr_t *out) {
    size_t key_len = std::strlen(key);
    const char *end = text + len;
    for (const char *line = text; line < end;) {
        const char *eol = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (eol == nullptr) {
            eol = end;
        }
        const char *p = line;
        line = eol + 1;
        while (p < eol && is_space(*p)) {
            p++;
        }
        if (p < eol && *p == '[') {
            return false;
        }
        if (static_cast<size_t>(eol - p) <= key_len || std::memcmp(p, key, key_len) != 0 ||
            !(is_space(p[key_len]) || p[key_len] == '=')) {
            continue;
        }
        p += key_len;
        while (p < eol && is_space(*p)) {
            p++;
        }
        if (p == eol || *p++ != '=') {
            continue;
        }
        while (p < eol && is_space(*p)) {
            p++;
        }
        if (p < eol && *p == '"') {
            for (p++; p < eol && *p != '"'; p++) {
                char c = *p;
                if (c == '\\' && p + 1 < eol) {
                    c = *++p;
                    c = c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                }
                vstr_add_byte(out, static_cast<byte>(c));
            }
            return true;
        }
        const char *stop = p;
        while (stop < eol && *stop != '#' && *stop != '\r') {
            stop++;
        }
        while (stop > p && is_space(stop[-1])) {
            stop--;
        }
        vstr_add_strn(out, p, static_cast<size_t>(stop - p));
        return true;
    }
    return false;
}

ol_obj_t common_hal_os_getenv(const char *key, ol_obj_t default_val) {
    if (ol_vfs_mount_table() == nullptr) {
        return default_val;
    }
    nlr_buf_t nlr;
    if (nlr_push(&nlr) == 0) {
        ol_obj_t args[2] = {ol_obj_new_str_from_cstr("/settings.toml"), ol_obj_new_str_from_cstr("rb")};
        ol_obj_t file = ol_vfs_open(2, args, nullptr);
        ol_obj_t dest[2];
        ol_load_method(file, OL_QSTR_read, dest);
        ol_obj_t data = ol_call_method_n_kw(0, 0, dest);
        ol_stream_close(file);
        size_t len;
        const byte *text = ol_obj_str_get_data(data, &len);
        vstr_t value;
        vstr_init(&value, 16);
        ol_obj_t result = default_val;
        if (find_value(reinterpret_cast<const char *>(text), len, key, &value)) {
            result = ol_obj_new_str_from_vstr(&value);
        }
        nlr_pop();
        return result;
    }
    return default_val;
}

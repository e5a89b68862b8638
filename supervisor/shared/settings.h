// The settings file /settings.toml: "key = value" lines before the first
// table header, read afresh on every lookup so that edits take effect at
// once. Values are quoted strings with escapes, integers, floats or booleans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"
#include "py/vstr.h"

enum settings_err_t : uint8_t {
    SETTINGS_OK = 0,
    SETTINGS_ERR_OPEN = 1,       // no drive, or the file cannot be opened
    SETTINGS_ERR_UNICODE = 2,    // an escape beyond U+10FFFF
    SETTINGS_ERR_LENGTH = 3,     // the value does not fit the caller's buffer
    SETTINGS_ERR_NOT_FOUND = 4,
    SETTINGS_ERR_BAD_VALUE = 5,  // malformed, or the wrong type for the request
};

// The value's text appended to vstr (a fixed vstr keeps counting past its
// end, so a caller sees that the value was too long); quoted tells whether it
// was a quoted string.
settings_err_t settings_get_vstr(const char *key, vstr_t *vstr, bool *quoted);
settings_err_t settings_get_raw_vstr(const char *key, vstr_t *vstr);
// Into buffer with a terminating NUL; a value that does not fit gives
// SETTINGS_ERR_LENGTH.
settings_err_t settings_get_buf_terminated(const char *key, char *buffer, size_t size, bool *quoted);

// The typed readers; these three report errors on the console.
settings_err_t settings_get_str(const char *key, char *buffer, size_t size);
settings_err_t settings_get_int(const char *key, int32_t *value);
settings_err_t settings_get_float(const char *key, float *value);
// The value as a Python object: str, bool, int or float. Needs a running
// interpreter.
settings_err_t settings_get_obj(const char *key, ol_obj_t *value);

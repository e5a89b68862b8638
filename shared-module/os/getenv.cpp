// os.getenv: the text of a key in /settings.toml (quoted values without their
// quotes, escapes applied), read afresh on every call by the settings reader;
// any error gives the default.
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/vstr.h"
#include "shared-bindings/os/__init__.h"
#include "supervisor/shared/settings.h"

ol_obj_t common_hal_os_getenv(const char *key, ol_obj_t default_val) {
    vstr_t value;
    vstr_init(&value, 32);
    if (settings_get_raw_vstr(key, &value) != SETTINGS_OK) {
        return default_val;
    }
    return ol_obj_new_str_from_vstr(&value);
}

// The rainbowio module: colorwheel(pos) with pos any number.
#include "shared-module/rainbowio/__init__.h"

#include <cmath>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/runtime.h"

static ol_obj_t rainbowio_colorwheel(ol_obj_t pos_in) {
    ol_float_t pos = ol_obj_get_float(pos_in);
    if (!std::isfinite(pos)) {
        // The integer conversion raises its error for infinity and NaN.
        ol_obj_new_int_from_float(pos);
    }
    return ol_obj_new_int_from_uint(shared_modules_rainbowio_colorwheel(pos));
}
OL_DEFINE_CONST_FUN_OBJ_1(rainbowio_colorwheel_obj, rainbowio_colorwheel);

constexpr ol_rom_map_elem_t rainbowio_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_rainbowio)},
    {OL_ROM_QSTR(OL_QSTR_colorwheel), OL_ROM_PTR(&rainbowio_colorwheel_obj)},
};
OL_DEFINE_CONST_DICT(rainbowio_globals, rainbowio_globals_table);
extern const ol_obj_module_t rainbowio_module;
OL_DEFINE_CONST_MODULE(rainbowio_module, rainbowio_globals);

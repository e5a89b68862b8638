// The array module: its one name is the array type.
#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objmodule.h"

constexpr ol_rom_map_elem_t array_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_array)},
    {OL_ROM_QSTR(OL_QSTR_array), OL_ROM_PTR(&ol_type_array)},
};
OL_DEFINE_CONST_DICT(array_globals, array_globals_table);
extern const ol_obj_module_t ol_module_array;
OL_DEFINE_CONST_MODULE(ol_module_array, array_globals);

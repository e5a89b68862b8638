// The ostrel module: const(x) returns x. The compiler folds const()
// declarations itself; this entry serves code that calls it at run time.
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

static ol_obj_t ostrel_const(ol_obj_t x) { return x; }
OL_DEFINE_CONST_FUN_OBJ_1(ostrel_const_obj, ostrel_const);

constexpr ol_rom_map_elem_t ostrel_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_ostrel)},
    {OL_ROM_QSTR(OL_QSTR_const), OL_ROM_PTR(&ostrel_const_obj)},
};
OL_DEFINE_CONST_DICT(ostrel_globals, ostrel_globals_table);
extern const ol_obj_module_t ostrel_module;
OL_DEFINE_CONST_MODULE(ostrel_module, ostrel_globals);

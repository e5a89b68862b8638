// The io module: the file opener and the two in-memory stream types.
#include "py/builtin.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objstringio.h"

constexpr ol_rom_map_elem_t io_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_io)},
    {OL_ROM_QSTR(OL_QSTR_open), OL_ROM_PTR(&ol_builtin_open_obj)},
    {OL_ROM_QSTR(OL_QSTR_StringIO), OL_ROM_PTR(&ol_type_stringio)},
    {OL_ROM_QSTR(OL_QSTR_BytesIO), OL_ROM_PTR(&ol_type_bytesio)},
};
OL_DEFINE_CONST_DICT(io_globals, io_globals_table);
extern const ol_obj_module_t ol_module_io;
OL_DEFINE_CONST_MODULE(ol_module_io, io_globals);

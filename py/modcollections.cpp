// The globals table of the collections module: deque, namedtuple and
// OrderedDict, a constant fixed map for the built-in module table.
#include "py/objdeque.h"
#include "py/objdict.h"
#include "py/objnamedtuple.h"

extern const ol_obj_dict_t ol_module_collections_globals;

constexpr ol_rom_map_elem_t collections_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_collections)},
    {OL_ROM_QSTR(OL_QSTR_deque), OL_ROM_PTR(&ol_type_deque)},
    {OL_ROM_QSTR(OL_QSTR_namedtuple), OL_ROM_PTR(&ol_namedtuple_obj)},
    {OL_ROM_QSTR(OL_QSTR_OrderedDict), OL_ROM_PTR(&ol_type_ordereddict)},
};
OL_DEFINE_CONST_DICT(ol_module_collections_globals, collections_globals_table);

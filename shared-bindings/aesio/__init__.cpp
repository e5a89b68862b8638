// The aesio module: the AES class, its mode numbers, the block size and the
// key sizes.
#include "shared-module/aesio/__init__.h"

#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"

// Builds the namespace of the aesio module from constant tables, with no code of its own to run.
// The key sizes form a constant tuple that the globals table points to.
constexpr ol_rom_obj_tuple_t<3> aesio_key_size_obj = {
    {&ol_type_tuple}, 3, {ol_obj_new_small_int(16), ol_obj_new_small_int(24), ol_obj_new_small_int(32)}};

constexpr ol_rom_map_elem_t aesio_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_aesio)},
    {OL_ROM_QSTR(OL_QSTR_AES), OL_ROM_PTR(&aesio_aes_type)},
    {OL_ROM_QSTR(OL_QSTR_MODE_ECB), OL_ROM_INT(AES_MODE_ECB)},
    {OL_ROM_QSTR(OL_QSTR_MODE_CBC), OL_ROM_INT(AES_MODE_CBC)},
    {OL_ROM_QSTR(OL_QSTR_MODE_CTR), OL_ROM_INT(AES_MODE_CTR)},
    {OL_ROM_QSTR(OL_QSTR_block_size), OL_ROM_INT(16)},
    {OL_ROM_QSTR(OL_QSTR_key_size), OL_ROM_PTR(&aesio_key_size_obj)},
};
OL_DEFINE_CONST_DICT(aesio_globals, aesio_globals_table);
// A const object at namespace scope has internal linkage in C++ by default; declaring it extern
// first lets other files refer to the module.
extern const ol_obj_module_t aesio_module;
OL_DEFINE_CONST_MODULE(aesio_module, aesio_globals);

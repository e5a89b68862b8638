// The registry of built-in modules: two constant maps from module name to
// module record. A new native module becomes importable by adding one line
// to one of them (and declaring its module record below).
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"
#include "py/state.h"

// Resolves the name of a native module to its module object. Each constant table pairs interned
// names with module records, ol_map_fixed wraps the table as a map, and ol_module_get_builtin
// searches the one its caller picks with the extensible flag. The records for builtins,
// collections, __future__ and __main__ are made here; the extern ones are merely referred to by
// address. The __main__ record is written during a lookup, so a caller has to go through
// ol_module_get_builtin rather than read the maps directly, or it may see stale globals.
extern const ol_obj_module_t ol_module_array;
// Declared without const, unlike its neighbours, so its definition has to be non-const as well;
// the table below stores just its address.
extern ol_obj_module_t ol_module_board;
extern const ol_obj_module_t ol_module_busio;
extern const ol_obj_module_t ol_module_digitalio;
extern const ol_obj_module_t ol_module_halvane_bus_device;
extern const ol_obj_module_t ol_module_microcontroller;
extern const ol_obj_module_t ol_module_nvm;
extern const ol_obj_module_t ol_module_rotaryio;
extern const ol_obj_module_t ol_module_sdcardio;
extern const ol_obj_dict_t ol_module_collections_globals;
extern const ol_obj_module_t ol_module_errno;
extern const ol_obj_module_t ol_module_gc;
extern const ol_obj_module_t ol_module_io;
extern const ol_obj_module_t ol_module_os;
extern const ol_obj_module_t ol_module_storage;
extern const ol_obj_module_t ol_module_supervisor;
extern const ol_obj_module_t ol_module_math;
extern const ol_obj_module_t ol_module_traceback;
extern const ol_obj_module_t ol_module_usb_cdc;
#if VELMORA_GC_FAULT_INJECTION
// The declaration and its table row sit under the same preprocessor condition, so a build without
// the option does not refer to the symbol.
extern const ol_obj_module_t ol_module_faultinject;
#endif
extern const ol_obj_module_t struct_module;
extern const ol_obj_module_t json_module;
extern const ol_obj_module_t getpass_module;
extern const ol_obj_module_t ostrel_module;
extern const ol_obj_module_t warnings_module;
extern const ol_obj_module_t msgpack_module;
extern const ol_obj_module_t time_module;
extern const ol_obj_module_t aesio_module;
extern const ol_obj_module_t hashlib_module;
extern const ol_obj_module_t rainbowio_module;
extern const ol_obj_module_t random_module;

OL_DEFINE_CONST_MODULE(ol_module_builtins, ol_module_builtins_globals);
OL_DEFINE_CONST_MODULE(ol_module_collections, ol_module_collections_globals);

// An import of annotations from __future__ finds a plain True here. Other feature names have no
// entry in these globals.
constexpr ol_rom_map_elem_t future_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR___future__)},
    {OL_ROM_QSTR(OL_QSTR_annotations), OL_ROM_WORD(ol_const_true)},
};
OL_DEFINE_CONST_DICT(future_globals, future_globals_table);
OL_DEFINE_CONST_MODULE(ol_module___future__, future_globals);

// The namespace of the main program is made by every run, so this record is
// the one module kept in RAM; its globals are pointed at the run's dict
// whenever it is looked up.
constinit static ol_obj_module_t module_main = {{&ol_type_module}, nullptr};

// In the order help() lists them (the table of built-in modules).
constexpr ol_rom_map_elem_t builtin_module_table[] = {
    {OL_ROM_QSTR(OL_QSTR_aesio), OL_ROM_PTR(&aesio_module)},
    {OL_ROM_QSTR(OL_QSTR_board), OL_ROM_PTR(&ol_module_board)},
    {OL_ROM_QSTR(OL_QSTR_builtins), OL_ROM_PTR(&ol_module_builtins)},
    {OL_ROM_QSTR(OL_QSTR_busio), OL_ROM_PTR(&ol_module_busio)},
    {OL_ROM_QSTR(OL_QSTR_digitalio), OL_ROM_PTR(&ol_module_digitalio)},
    {OL_ROM_QSTR(OL_QSTR_gc), OL_ROM_PTR(&ol_module_gc)},
    {OL_ROM_QSTR(OL_QSTR_getpass), OL_ROM_PTR(&getpass_module)},
    {OL_ROM_QSTR(OL_QSTR_halvane_bus_device), OL_ROM_PTR(&ol_module_halvane_bus_device)},
    {OL_ROM_QSTR(OL_QSTR_hashlib), OL_ROM_PTR(&hashlib_module)},
    {OL_ROM_QSTR(OL_QSTR_math), OL_ROM_PTR(&ol_module_math)},
    {OL_ROM_QSTR(OL_QSTR_microcontroller), OL_ROM_PTR(&ol_module_microcontroller)},
    {OL_ROM_QSTR(OL_QSTR_ostrel), OL_ROM_PTR(&ostrel_module)},
    {OL_ROM_QSTR(OL_QSTR_msgpack), OL_ROM_PTR(&msgpack_module)},
    {OL_ROM_QSTR(OL_QSTR_nvm), OL_ROM_PTR(&ol_module_nvm)},
    {OL_ROM_QSTR(OL_QSTR_os), OL_ROM_PTR(&ol_module_os)},
    {OL_ROM_QSTR(OL_QSTR_rainbowio), OL_ROM_PTR(&rainbowio_module)},
    {OL_ROM_QSTR(OL_QSTR_random), OL_ROM_PTR(&random_module)},
    {OL_ROM_QSTR(OL_QSTR_rotaryio), OL_ROM_PTR(&ol_module_rotaryio)},
    {OL_ROM_QSTR(OL_QSTR_sdcardio), OL_ROM_PTR(&ol_module_sdcardio)},
    {OL_ROM_QSTR(OL_QSTR_storage), OL_ROM_PTR(&ol_module_storage)},
    {OL_ROM_QSTR(OL_QSTR_struct), OL_ROM_PTR(&struct_module)},
    {OL_ROM_QSTR(OL_QSTR_supervisor), OL_ROM_PTR(&ol_module_supervisor)},
    {OL_ROM_QSTR(OL_QSTR_sys), OL_ROM_PTR(&ol_module_sys)},
    {OL_ROM_QSTR(OL_QSTR_time), OL_ROM_PTR(&time_module)},
    {OL_ROM_QSTR(OL_QSTR_traceback), OL_ROM_PTR(&ol_module_traceback)},
    {OL_ROM_QSTR(OL_QSTR_usb_cdc), OL_ROM_PTR(&ol_module_usb_cdc)},
    {OL_ROM_QSTR(OL_QSTR_warnings), OL_ROM_PTR(&warnings_module)},
    {OL_ROM_QSTR(OL_QSTR___future__), OL_ROM_PTR(&ol_module___future__)},
    {OL_ROM_QSTR(OL_QSTR___main__), OL_ROM_PTR(&module_main)},
#if VELMORA_GC_FAULT_INJECTION
    // Test presets only.
    {OL_ROM_QSTR(OL_QSTR__faultinject), OL_ROM_PTR(&ol_module_faultinject)},
#endif
};
// constinit makes the compiler reject an initialiser that would need code at start-up, so the map
// is complete before any import can run.
constinit const ol_map_t ol_builtin_module_map = ol_map_fixed(builtin_module_table);

// These names are found when the lookup passes extensible as true and are invisible to a lookup
// with false, so moving a row between the tables changes which lookup finds it.
constexpr ol_rom_map_elem_t builtin_extensible_module_table[] = {
    {OL_ROM_QSTR(OL_QSTR_array), OL_ROM_PTR(&ol_module_array)},
    {OL_ROM_QSTR(OL_QSTR_collections), OL_ROM_PTR(&ol_module_collections)},
    {OL_ROM_QSTR(OL_QSTR_errno), OL_ROM_PTR(&ol_module_errno)},
    {OL_ROM_QSTR(OL_QSTR_io), OL_ROM_PTR(&ol_module_io)},
    {OL_ROM_QSTR(OL_QSTR_json), OL_ROM_PTR(&json_module)},
};
constinit const ol_map_t ol_builtin_extensible_module_map = ol_map_fixed(builtin_extensible_module_table);

// Returns the module object, or OL_OBJ_NULL when the chosen map has no entry for the name. For
// example json is found with extensible true and gives null with false.
ol_obj_t ol_module_get_builtin(qstr name, bool extensible) {
    const ol_map_t *map = extensible ? &ol_builtin_extensible_module_map : &ol_builtin_module_map;
    // The lookup function takes a non-const map, hence the cast. OL_MAP_LOOKUP searches without
    // inserting, which matters because the table is constant.
    ol_map_elem_t *elem = ol_map_lookup(const_cast<ol_map_t *>(map), ol_obj_new_qstr(name), OL_MAP_LOOKUP);
    if (elem == nullptr) {
        // usys has no row of its own: it is an alias that yields the sys record, whichever of the
        // two maps was searched.
        return name == OL_QSTR_usys ? ol_obj_from_ptr(&ol_module_sys) : OL_OBJ_NULL;
    }
    if (elem->value == ol_obj_from_ptr(&module_main)) {
        // Has to happen before the record is handed out: it starts with null globals, and a later
        // run may have another dict.
        module_main.globals = OL_STATE_VM(dict_main);
    }
    return elem->value;
}

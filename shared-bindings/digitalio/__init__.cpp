// The digitalio module and its enumeration classes Direction, Pull and
// DriveMode, whose members are compared by identity.
#include "py/objdict.h"
#include "py/objmodule.h"
#include "shared-bindings/digitalio/DigitalInOut.h"
#include "shared-bindings/digitalio/enums.h"

// Builds three enumeration classes entirely from constant data. Each member is an object carrying
// its class, an integer and a name, and a class reaches its members through its locals dictionary.
// The classes share one print function, and the module table at the end lists them beside
// DigitalInOut. A new member needs an object, a row in its class's table and a declaration in
// enums.h.
static void digitalio_enum_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    // A member is built from its class, value and name only, so the module name has to be supplied
    // here.
    vl_enum_print_in(print, OL_QSTR_digitalio, self_in);
}

// A constexpr object has internal linkage by default; the extern declaration in enums.h is what
// lets other files refer to this one.
constexpr vl_enum_obj_t digitalio_direction_input_obj = VL_ENUM_MEMBER(digitalio_direction_type, 0, OL_QSTR_INPUT);
constexpr vl_enum_obj_t digitalio_direction_output_obj = VL_ENUM_MEMBER(digitalio_direction_type, 1, OL_QSTR_OUTPUT);
// The key in a row and the name inside the member are written separately, so a rename has to
// change both.
constexpr ol_rom_map_elem_t direction_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_INPUT), OL_ROM_PTR(&digitalio_direction_input_obj)},
    {OL_ROM_QSTR(OL_QSTR_OUTPUT), OL_ROM_PTR(&digitalio_direction_output_obj)},
};
OL_DEFINE_CONST_DICT(direction_locals_dict, direction_locals_table);
OL_DEFINE_CONST_OBJ_TYPE(digitalio_direction_type, OL_QSTR_Direction, OL_TYPE_FLAG_NONE, print, digitalio_enum_print,
                         locals_dict, &direction_locals_dict);

// Pull counts from 1 while the other two classes count from 0, so 0 matches no Pull member.
constexpr vl_enum_obj_t digitalio_pull_up_obj = VL_ENUM_MEMBER(digitalio_pull_type, 1, OL_QSTR_UP);
constexpr vl_enum_obj_t digitalio_pull_down_obj = VL_ENUM_MEMBER(digitalio_pull_type, 2, OL_QSTR_DOWN);
constexpr ol_rom_map_elem_t pull_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_UP), OL_ROM_PTR(&digitalio_pull_up_obj)},
    {OL_ROM_QSTR(OL_QSTR_DOWN), OL_ROM_PTR(&digitalio_pull_down_obj)},
};
OL_DEFINE_CONST_DICT(pull_locals_dict, pull_locals_table);
OL_DEFINE_CONST_OBJ_TYPE(digitalio_pull_type, OL_QSTR_Pull, OL_TYPE_FLAG_NONE, print, digitalio_enum_print,
                         locals_dict, &pull_locals_dict);

constexpr vl_enum_obj_t digitalio_drive_mode_push_pull_obj =
    VL_ENUM_MEMBER(digitalio_drive_mode_type, 0, OL_QSTR_PUSH_PULL);
constexpr vl_enum_obj_t digitalio_drive_mode_open_drain_obj =
    VL_ENUM_MEMBER(digitalio_drive_mode_type, 1, OL_QSTR_OPEN_DRAIN);
constexpr ol_rom_map_elem_t drive_mode_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_PUSH_PULL), OL_ROM_PTR(&digitalio_drive_mode_push_pull_obj)},
    {OL_ROM_QSTR(OL_QSTR_OPEN_DRAIN), OL_ROM_PTR(&digitalio_drive_mode_open_drain_obj)},
};
OL_DEFINE_CONST_DICT(drive_mode_locals_dict, drive_mode_locals_table);
OL_DEFINE_CONST_OBJ_TYPE(digitalio_drive_mode_type, OL_QSTR_DriveMode, OL_TYPE_FLAG_NONE, print,
                         digitalio_enum_print, locals_dict, &drive_mode_locals_dict);

constexpr ol_rom_map_elem_t digitalio_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_digitalio)},
    {OL_ROM_QSTR(OL_QSTR_DigitalInOut), OL_ROM_PTR(&digitalio_digitalinout_type)},
    {OL_ROM_QSTR(OL_QSTR_Direction), OL_ROM_PTR(&digitalio_direction_type)},
    {OL_ROM_QSTR(OL_QSTR_Pull), OL_ROM_PTR(&digitalio_pull_type)},
    {OL_ROM_QSTR(OL_QSTR_DriveMode), OL_ROM_PTR(&digitalio_drive_mode_type)},
};
OL_DEFINE_CONST_DICT(digitalio_module_globals, digitalio_module_globals_table);
// A namespace-scope const is also internal by default, hence the extern declaration ahead of the
// definition.
extern const ol_obj_module_t ol_module_digitalio;
OL_DEFINE_CONST_MODULE(ol_module_digitalio, digitalio_module_globals);

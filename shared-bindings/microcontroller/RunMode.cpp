// microcontroller.RunMode and microcontroller.ResetReason: enumeration classes.
#include "py/objdict.h"
#include "shared-bindings/microcontroller/__init__.h"

// Builds two enumeration classes from constant member arrays, each with a table that maps
// attribute names to members. The integer inside a member is what passes to or from the port
// layer: RunMode values go out through on_next_reset, and ResetReason values come in through
// cpu.reset_reason. Both classes print through this one function.
static void mcu_enum_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    vl_enum_print_in(print, OL_QSTR_microcontroller, self_in);
}

// Declared extern first because a constexpr array would otherwise be private to this file.
extern const vl_enum_obj_t mcu_runmode_members[4];
// The values are the mcu_runmode_t enumerators themselves, so on_next_reset can cast a member's
// value straight back.
constexpr vl_enum_obj_t mcu_runmode_members[4] = {
    VL_ENUM_MEMBER(mcu_runmode_type, RUNMODE_UF2, OL_QSTR_UF2),
    VL_ENUM_MEMBER(mcu_runmode_type, RUNMODE_NORMAL, OL_QSTR_NORMAL),
    VL_ENUM_MEMBER(mcu_runmode_type, RUNMODE_SAFE_MODE, OL_QSTR_SAFE_MODE),
    VL_ENUM_MEMBER(mcu_runmode_type, RUNMODE_BOOTLOADER, OL_QSTR_BOOTLOADER),
};
// Rows point at members by index, so inserting a member in the middle of the array shifts every
// row after it.
constexpr ol_rom_map_elem_t mcu_runmode_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_UF2), OL_ROM_PTR(&mcu_runmode_members[0])},
    {OL_ROM_QSTR(OL_QSTR_NORMAL), OL_ROM_PTR(&mcu_runmode_members[1])},
    {OL_ROM_QSTR(OL_QSTR_SAFE_MODE), OL_ROM_PTR(&mcu_runmode_members[2])},
    {OL_ROM_QSTR(OL_QSTR_BOOTLOADER), OL_ROM_PTR(&mcu_runmode_members[3])},
};
OL_DEFINE_CONST_DICT(mcu_runmode_locals_dict, mcu_runmode_locals_table);
OL_DEFINE_CONST_OBJ_TYPE(mcu_runmode_type, OL_QSTR_RunMode, OL_TYPE_FLAG_NONE, print, mcu_enum_print, locals_dict,
                         &mcu_runmode_locals_dict);

extern const vl_enum_obj_t mcu_reset_reason_members[8];
// These numbers must agree with what the port reports as the reset reason; renumbering one would
// make cpu.reset_reason return a different member.
constexpr vl_enum_obj_t mcu_reset_reason_members[8] = {
    VL_ENUM_MEMBER(mcu_reset_reason_type, 0, OL_QSTR_POWER_ON),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 1, OL_QSTR_BROWNOUT),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 2, OL_QSTR_SOFTWARE),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 3, OL_QSTR_DEEP_SLEEP_ALARM),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 4, OL_QSTR_RESET_PIN),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 5, OL_QSTR_WATCHDOG),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 6, OL_QSTR_UNKNOWN),
    VL_ENUM_MEMBER(mcu_reset_reason_type, 7, OL_QSTR_RESCUE_DEBUG),
};
// The lookup by value is given this dictionary and not the array, so a member without a row here
// could not be found.
constexpr ol_rom_map_elem_t mcu_reset_reason_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_POWER_ON), OL_ROM_PTR(&mcu_reset_reason_members[0])},
    {OL_ROM_QSTR(OL_QSTR_BROWNOUT), OL_ROM_PTR(&mcu_reset_reason_members[1])},
    {OL_ROM_QSTR(OL_QSTR_SOFTWARE), OL_ROM_PTR(&mcu_reset_reason_members[2])},
    {OL_ROM_QSTR(OL_QSTR_DEEP_SLEEP_ALARM), OL_ROM_PTR(&mcu_reset_reason_members[3])},
    {OL_ROM_QSTR(OL_QSTR_RESET_PIN), OL_ROM_PTR(&mcu_reset_reason_members[4])},
    {OL_ROM_QSTR(OL_QSTR_WATCHDOG), OL_ROM_PTR(&mcu_reset_reason_members[5])},
    {OL_ROM_QSTR(OL_QSTR_UNKNOWN), OL_ROM_PTR(&mcu_reset_reason_members[6])},
    {OL_ROM_QSTR(OL_QSTR_RESCUE_DEBUG), OL_ROM_PTR(&mcu_reset_reason_members[7])},
};
// Needs external linkage because the reset_reason getter in Processor.cpp uses it.
extern const ol_obj_dict_t mcu_reset_reason_locals_dict;
OL_DEFINE_CONST_DICT(mcu_reset_reason_locals_dict, mcu_reset_reason_locals_table);
OL_DEFINE_CONST_OBJ_TYPE(mcu_reset_reason_type, OL_QSTR_ResetReason, OL_TYPE_FLAG_NONE, print, mcu_enum_print,
                         locals_dict, &mcu_reset_reason_locals_dict);

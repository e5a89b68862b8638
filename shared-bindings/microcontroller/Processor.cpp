// microcontroller.cpu: read-only properties of the processor.
#include <cmath>

#include "py/objarray.h"
#include "py/objdict.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/__init__.h"
#include "shared-bindings/util/property.h"

// Exposes facts about the processor as getter-only properties. Each getter ignores its self
// argument and asks the port layer on every read, so nothing is cached here. It is wrapped first
// in a function object, then in a property, and then listed in the locals dictionary.
static ol_obj_t processor_get_frequency(ol_obj_t) {
    return ol_obj_new_int_from_uint(common_hal_mcu_processor_get_frequency());
}
OL_DEFINE_CONST_FUN_OBJ_1(processor_get_frequency_obj, processor_get_frequency);
VL_PROPERTY_GETTER(processor_frequency_obj, &processor_get_frequency_obj);

static ol_obj_t processor_get_voltage(ol_obj_t) { return ol_obj_new_float(common_hal_mcu_processor_get_voltage()); }
OL_DEFINE_CONST_FUN_OBJ_1(processor_get_voltage_obj, processor_get_voltage);
VL_PROPERTY_GETTER(processor_voltage_obj, &processor_get_voltage_obj);

static ol_obj_t processor_get_temperature(ol_obj_t) {
    float t = common_hal_mcu_processor_get_temperature();
    // A NaN reading becomes None, which a script can test for easily. The voltage getter makes no
    // such conversion.
    return std::isnan(t) ? ol_const_none : ol_obj_new_float(t);
}
OL_DEFINE_CONST_FUN_OBJ_1(processor_get_temperature_obj, processor_get_temperature);
VL_PROPERTY_GETTER(processor_temperature_obj, &processor_get_temperature_obj);

// This dictionary is defined in RunMode.cpp, and the declaration is repeated by hand, so both must
// change together.
extern const ol_obj_dict_t mcu_reset_reason_locals_dict;
static ol_obj_t processor_get_reset_reason(ol_obj_t) {
    // Turns the port's number into the ResetReason member with that value; 5, for example, gives
    // WATCHDOG.
    return vl_enum_find(&mcu_reset_reason_locals_dict, common_hal_mcu_processor_get_reset_reason());
}
OL_DEFINE_CONST_FUN_OBJ_1(processor_get_reset_reason_obj, processor_get_reset_reason);
VL_PROPERTY_GETTER(processor_reset_reason_obj, &processor_get_reset_reason_obj);

static ol_obj_t processor_get_uid(ol_obj_t) {
    // The port function is given no length, so the array must hold the full MCU_UID_LENGTH bytes.
    uint8_t raw_id[MCU_UID_LENGTH];
    common_hal_mcu_processor_get_uid(raw_id);
    return ol_obj_new_bytearray(sizeof raw_id, raw_id);
}
OL_DEFINE_CONST_FUN_OBJ_1(processor_get_uid_obj, processor_get_uid);
VL_PROPERTY_GETTER(processor_uid_obj, &processor_get_uid_obj);

constexpr ol_rom_map_elem_t processor_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_frequency), OL_ROM_PTR(&processor_frequency_obj)},
    {OL_ROM_QSTR(OL_QSTR_reset_reason), OL_ROM_PTR(&processor_reset_reason_obj)},
    {OL_ROM_QSTR(OL_QSTR_temperature), OL_ROM_PTR(&processor_temperature_obj)},
    {OL_ROM_QSTR(OL_QSTR_uid), OL_ROM_PTR(&processor_uid_obj)},
    {OL_ROM_QSTR(OL_QSTR_voltage), OL_ROM_PTR(&processor_voltage_obj)},
};
OL_DEFINE_CONST_DICT(processor_locals_dict, processor_locals_table);

OL_DEFINE_CONST_OBJ_TYPE(mcu_processor_type, OL_QSTR_Processor, OL_TYPE_FLAG_SPECIAL_ACCESSORS,
                         locals_dict, &processor_locals_dict);
// The instance carries nothing but its type, which is why the getters can do without self. The
// module table publishes it as cpu.
constexpr mcu_processor_obj_t common_hal_mcu_processor_obj = {{&mcu_processor_type}};

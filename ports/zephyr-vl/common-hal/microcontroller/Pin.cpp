// The chip's 30 pins on the GPIO port, the catalogue microcontroller.pin, and
// pin ownership, which this board does not track: every pin is always free
// and nothing is reset between runs.
#include "shared-bindings/microcontroller/Pin.h"

#include <zephyr/device.h>

#include "ports/zephyr-vl/common-hal/microcontroller/pins.h"
#include "py/objmodule.h"

// Builds constant records for the chip's pins and the name table through which Python reaches
// them. Each record holds the pin type, the GPIO device and the pin's number on it; drivers pass
// the last two to the GPIO calls. The device pointer is a link-time constant, so records and table
// need no setup at run time. The ownership functions at the end keep no state, which lets drivers
// call claim and reset in the usual places without effect.
#define PIN_(n) {{&mcu_pin_type}, DEVICE_DT_GET(gpio0), n}
// Index and pin number must agree, as the table below and the boards' tables pick records by
// index: mcu_pins[7] is pin 7. The extern declaration in pins.h gives this constant external
// linkage, which a constexpr object would otherwise lack.
constexpr mcu_pin_obj_t mcu_pins[MCU_PIN_COUNT] = {
    PIN_(0),  PIN_(1),  PIN_(2),  PIN_(3),  PIN_(4),  PIN_(5),  PIN_(6),  PIN_(7),  PIN_(8),  PIN_(9),
    PIN_(10), PIN_(11), PIN_(12), PIN_(13), PIN_(14), PIN_(15), PIN_(16), PIN_(17), PIN_(18), PIN_(19),
    PIN_(20), PIN_(21), PIN_(22), PIN_(23), PIN_(24), PIN_(25), PIN_(26), PIN_(27), PIN_(28), PIN_(29),
};

// Each name P_nn points at the record with the same index, so a new pin needs a record above, a
// row here and a larger MCU_PIN_COUNT.
constexpr ol_rom_map_elem_t mcu_pin_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_pin)},
    {OL_ROM_QSTR(OL_QSTR_P_00), OL_ROM_PTR(&mcu_pins[0])},
    {OL_ROM_QSTR(OL_QSTR_P_01), OL_ROM_PTR(&mcu_pins[1])},
    {OL_ROM_QSTR(OL_QSTR_P_02), OL_ROM_PTR(&mcu_pins[2])},
    {OL_ROM_QSTR(OL_QSTR_P_03), OL_ROM_PTR(&mcu_pins[3])},
    {OL_ROM_QSTR(OL_QSTR_P_04), OL_ROM_PTR(&mcu_pins[4])},
    {OL_ROM_QSTR(OL_QSTR_P_05), OL_ROM_PTR(&mcu_pins[5])},
    {OL_ROM_QSTR(OL_QSTR_P_06), OL_ROM_PTR(&mcu_pins[6])},
    {OL_ROM_QSTR(OL_QSTR_P_07), OL_ROM_PTR(&mcu_pins[7])},
    {OL_ROM_QSTR(OL_QSTR_P_08), OL_ROM_PTR(&mcu_pins[8])},
    {OL_ROM_QSTR(OL_QSTR_P_09), OL_ROM_PTR(&mcu_pins[9])},
    {OL_ROM_QSTR(OL_QSTR_P_10), OL_ROM_PTR(&mcu_pins[10])},
    {OL_ROM_QSTR(OL_QSTR_P_11), OL_ROM_PTR(&mcu_pins[11])},
    {OL_ROM_QSTR(OL_QSTR_P_12), OL_ROM_PTR(&mcu_pins[12])},
    {OL_ROM_QSTR(OL_QSTR_P_13), OL_ROM_PTR(&mcu_pins[13])},
    {OL_ROM_QSTR(OL_QSTR_P_14), OL_ROM_PTR(&mcu_pins[14])},
    {OL_ROM_QSTR(OL_QSTR_P_15), OL_ROM_PTR(&mcu_pins[15])},
    {OL_ROM_QSTR(OL_QSTR_P_16), OL_ROM_PTR(&mcu_pins[16])},
    {OL_ROM_QSTR(OL_QSTR_P_17), OL_ROM_PTR(&mcu_pins[17])},
    {OL_ROM_QSTR(OL_QSTR_P_18), OL_ROM_PTR(&mcu_pins[18])},
    {OL_ROM_QSTR(OL_QSTR_P_19), OL_ROM_PTR(&mcu_pins[19])},
    {OL_ROM_QSTR(OL_QSTR_P_20), OL_ROM_PTR(&mcu_pins[20])},
    {OL_ROM_QSTR(OL_QSTR_P_21), OL_ROM_PTR(&mcu_pins[21])},
    {OL_ROM_QSTR(OL_QSTR_P_22), OL_ROM_PTR(&mcu_pins[22])},
    {OL_ROM_QSTR(OL_QSTR_P_23), OL_ROM_PTR(&mcu_pins[23])},
    {OL_ROM_QSTR(OL_QSTR_P_24), OL_ROM_PTR(&mcu_pins[24])},
    {OL_ROM_QSTR(OL_QSTR_P_25), OL_ROM_PTR(&mcu_pins[25])},
    {OL_ROM_QSTR(OL_QSTR_P_26), OL_ROM_PTR(&mcu_pins[26])},
    {OL_ROM_QSTR(OL_QSTR_P_27), OL_ROM_PTR(&mcu_pins[27])},
    {OL_ROM_QSTR(OL_QSTR_P_28), OL_ROM_PTR(&mcu_pins[28])},
    {OL_ROM_QSTR(OL_QSTR_P_29), OL_ROM_PTR(&mcu_pins[29])},
};
OL_DEFINE_CONST_DICT(mcu_pin_globals, mcu_pin_globals_table);

// Since the answer does not depend on earlier claims, two objects can be built on the same pin
// without an error from here.
bool common_hal_mcu_pin_is_free(const mcu_pin_obj_t *) { return true; }
void common_hal_mcu_pin_claim(const mcu_pin_obj_t *) {}
// A pin keeps its last configuration after its driver lets go: one used by an encoder stays an
// input with pull-up.
void common_hal_reset_pin(const mcu_pin_obj_t *) {}
void common_hal_never_reset_pin(const mcu_pin_obj_t *) {}
void reset_all_pins() {}

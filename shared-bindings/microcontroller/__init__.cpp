// The microcontroller module's Python face.
#include "shared-bindings/microcontroller/__init__.h"

#include "py/objmodule.h"
#include "py/runtime.h"
#include "shared-bindings/microcontroller/Pin.h"
#include "shared-bindings/microcontroller/interrupts.h"
#include "shared-bindings/nvm/ByteArray.h"

// Thin wrappers that convert Python arguments and call the port layer, plus the table that gathers
// the module's contents. No state is kept here; what a call changes is held below this layer.
static ol_obj_t mcu_delay_us(ol_obj_t delay) {
    common_hal_mcu_delay_us(static_cast<uint32_t>(ol_obj_get_int(delay)));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(mcu_delay_us_obj, mcu_delay_us);

static ol_obj_t mcu_disable_interrupts() {
    // Calls are not counted or paired here; each one goes straight to the port layer.
    common_hal_mcu_disable_interrupts();
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(mcu_disable_interrupts_obj, mcu_disable_interrupts);

static ol_obj_t mcu_enable_interrupts() {
    common_hal_mcu_enable_interrupts();
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(mcu_enable_interrupts_obj, mcu_enable_interrupts);

static ol_obj_t mcu_on_next_reset(ol_obj_t run_mode) {
    // The conversion below does not check the type, so any other object, a plain integer included,
    // has to be refused before its value is read.
    if (!ol_obj_is_type(run_mode, &mcu_runmode_type)) {
        ol_raise_ValueError_varg(OL_ERROR_TEXT("Invalid %q"), OL_QSTR_run_mode);
    }
    common_hal_mcu_on_next_reset(
        static_cast<mcu_runmode_t>(ol_obj_to_ptr<const vl_enum_obj_t>(run_mode)->value));
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_1(mcu_on_next_reset_obj, mcu_on_next_reset);

// There is no return statement, so this relies on common_hal_mcu_reset never coming back; running
// off the end of a non-void function is undefined in C++.
static ol_obj_t mcu_reset() { common_hal_mcu_reset(); }
OL_DEFINE_CONST_FUN_OBJ_0(mcu_reset_obj, mcu_reset);

// Some names differ only in case: pin is the catalogue module and Pin the type. Likewise cpu is
// the instance and Processor its class. The watchdog entry is None, so reading it succeeds instead
// of raising AttributeError.
constexpr ol_rom_map_elem_t mcu_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_microcontroller)},
    {OL_ROM_QSTR(OL_QSTR_cpu), OL_ROM_PTR(&common_hal_mcu_processor_obj)},
    {OL_ROM_QSTR(OL_QSTR_delay_us), OL_ROM_PTR(&mcu_delay_us_obj)},
    {OL_ROM_QSTR(OL_QSTR_disable_interrupts), OL_ROM_PTR(&mcu_disable_interrupts_obj)},
    {OL_ROM_QSTR(OL_QSTR_enable_interrupts), OL_ROM_PTR(&mcu_enable_interrupts_obj)},
    {OL_ROM_QSTR(OL_QSTR_on_next_reset), OL_ROM_PTR(&mcu_on_next_reset_obj)},
    {OL_ROM_QSTR(OL_QSTR_reset), OL_ROM_PTR(&mcu_reset_obj)},
    {OL_ROM_QSTR(OL_QSTR_nvm), OL_ROM_PTR(&common_hal_mcu_nvm_obj)},
    {OL_ROM_QSTR(OL_QSTR_watchdog), OL_ROM_WORD(ol_const_none)},
    {OL_ROM_QSTR(OL_QSTR_ResetReason), OL_ROM_PTR(&mcu_reset_reason_type)},
    {OL_ROM_QSTR(OL_QSTR_RunMode), OL_ROM_PTR(&mcu_runmode_type)},
    {OL_ROM_QSTR(OL_QSTR_Pin), OL_ROM_PTR(&mcu_pin_type)},
    {OL_ROM_QSTR(OL_QSTR_pin), OL_ROM_PTR(&mcu_pin_module)},
    {OL_ROM_QSTR(OL_QSTR_Processor), OL_ROM_PTR(&mcu_processor_type)},
};
OL_DEFINE_CONST_DICT(mcu_module_globals, mcu_module_globals_table);
extern const ol_obj_module_t ol_module_microcontroller;
OL_DEFINE_CONST_MODULE(ol_module_microcontroller, mcu_module_globals);

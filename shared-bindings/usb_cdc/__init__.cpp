// The usb_cdc module: the serial channel objects (set when USB starts) and
// the choice of channels, which USB start-up applies once, after boot.py.
#include "shared-bindings/usb_cdc/__init__.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objmodule.h"
#include "py/runtime.h"

// Provides the usb_cdc module's functions and its changeable globals. enable() and disable() pass
// the choice of channels to the common_hal layer and turn a false result into a RuntimeError. The
// two setters at the end go through set_entry, which replaces the None that console and data start
// with.
static ol_obj_t usb_cdc_enable(size_t n_args, const ol_obj_t *args, ol_map_t *kw_args) {
    enum { ARG_console, ARG_data };
    static constexpr ol_arg_t allowed[] = {
        {OL_QSTR_console, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(true)},
        {OL_QSTR_data, OL_ARG_BOOL | OL_ARG_KW_ONLY, ol_arg_val_t::of_bool(false)},
    };
    ol_arg_val_t vals[2];
    // Values land in vals in the order of allowed, so the enum must keep that order too. A bare
    // enable() asks for console true and data false.
    ol_arg_parse_all(n_args, args, kw_args, 2, allowed, vals);
    if (!common_hal_usb_cdc_enable(vals[ARG_console].u_bool, vals[ARG_data].u_bool)) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Cannot change USB devices now"));
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_KW(usb_cdc_enable_obj, 0, usb_cdc_enable);

static ol_obj_t usb_cdc_disable() {
    if (!common_hal_usb_cdc_disable()) {
        ol_raise_RuntimeError(OL_ERROR_TEXT("Cannot change USB devices now"));
    }
    return ol_const_none;
}
OL_DEFINE_CONST_FUN_OBJ_0(usb_cdc_disable_obj, usb_cdc_disable);

// In RAM: USB start-up writes the channel objects straight into it.
constinit static ol_rom_map_elem_t usb_cdc_module_globals_table[] = {
    {OL_ROM_QSTR(OL_QSTR___name__), OL_ROM_QSTR(OL_QSTR_usb_cdc)},
    {OL_ROM_QSTR(OL_QSTR_Serial), OL_ROM_PTR(&usb_cdc_serial_type)},
    {OL_ROM_QSTR(OL_QSTR_console), OL_ROM_WORD(ol_const_none)},
    {OL_ROM_QSTR(OL_QSTR_data), OL_ROM_WORD(ol_const_none)},
    {OL_ROM_QSTR(OL_QSTR_disable), OL_ROM_PTR(&usb_cdc_disable_obj)},
    {OL_ROM_QSTR(OL_QSTR_enable), OL_ROM_PTR(&usb_cdc_enable_obj)},
};
constinit static ol_obj_dict_t usb_cdc_module_globals = {{&ol_type_dict}, ol_map_fixed(usb_cdc_module_globals_table)};
constinit const ol_obj_module_t ol_module_usb_cdc = {{&ol_type_module}, &usb_cdc_module_globals};

// Overwrites the value in place and leaves the keys alone. A name that is not in the table changes
// nothing, as no entry is ever added.
static void set_entry(qstr name, ol_obj_t value) {
    for (ol_rom_map_elem_t &e : usb_cdc_module_globals_table) {
        // The name is first made into a qstr object, so that both sides compare in the same
        // encoding.
        if (ol_obj_word(e.key.word) == ol_obj_word(ol_obj_new_qstr(name))) {
            e.value = value;
        }
    }
}

void usb_cdc_set_console(ol_obj_t console) { set_entry(OL_QSTR_console, console); }
void usb_cdc_set_data(ol_obj_t data) { set_entry(OL_QSTR_data, data); }

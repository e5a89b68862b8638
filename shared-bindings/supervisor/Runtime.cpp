// supervisor.runtime (what the supervisor knows about this run, the
// auto-reload switch, the status LED's brightness, the primary display),
// supervisor.RunReason and supervisor.StatusBar.
#include "shared-bindings/supervisor/Runtime.h"

#include "py/argcheck.h"
#include "py/objdict.h"
#include "py/objint.h"
#include "py/print.h"
#include "py/runtime.h"
#include "supervisor/shared/reload.h"
#include "supervisor/shared/serial.h"
#include "supervisor/shared/status_leds.h"
#include "supervisor/shared/workflow.h"

namespace {

// An enumeration member: its value and name.
struct run_reason_obj_t {
    // Has to stay the first member: an object is recognised by the type pointer at its start.
    ol_obj_base_t base;
    uint8_t value;
    // A qstr stored in 16 bits to keep the entry small; it is widened again for printing.
    uint16_t name;
};

constexpr run_reason_obj_t run_reasons[] = {
    {{&supervisor_run_reason_type}, RUN_REASON_STARTUP, OL_QSTR_STARTUP},
    {{&supervisor_run_reason_type}, RUN_REASON_AUTO_RELOAD, OL_QSTR_AUTO_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_SUPERVISOR_RELOAD, OL_QSTR_SUPERVISOR_RELOAD},
    {{&supervisor_run_reason_type}, RUN_REASON_REPL_RELOAD, OL_QSTR_REPL_RELOAD},
};

// Prints the full name, for example supervisor.RunReason.STARTUP. The cast matters because a
// 16-bit value would be passed to the variadic call as an int and not as the qstr that %q reads.
void run_reason_print(const ol_print_t *print, ol_obj_t self_in, ol_print_kind_t) {
    const auto *self = ol_obj_to_ptr<run_reason_obj_t>(self_in);
    ol_printf(print, "%q.%q.%q", OL_QSTR_supervisor, OL_QSTR_RunReason, static_cast<qstr>(self->name));
}

// The indexes here repeat the order of run_reasons; reordering that array means changing them too.
constexpr ol_rom_map_elem_t run_reason_locals_table[] = {
    {OL_ROM_QSTR(OL_QSTR_STARTUP), OL_ROM_PTR(&run_reasons[0])},
    {OL_ROM_QSTR(OL_QSTR_AUTO_RELOAD), OL_ROM_PTR(&run_reasons[1])},
    {OL_ROM_QSTR(OL_QSTR_SUPERVISOR_RELOAD), OL_ROM_PTR(&run_reasons[2])},
    {OL_ROM_QSTR(OL_QSTR_REPL_RELOAD), OL_ROM_PTR(&run_reasons[3])},
};
OL_DEFINE_CONST_DICT(run_reason_locals_dict, run_reason_locals_table);

// Serves loads and stores through one call. A load arrives with dest[0] null and is answered by
// putting the value there. A store arrives with the sentinel in dest[0] and the value in dest[1],
// and is confirmed by setting dest[0] to null. Leaving dest untouched means that the attribute is
// not supported.
void runtime_attr(ol_obj_t, qstr attr, ol_obj_t *dest) {
    if (dest[0] == OL_OBJ_NULL) {
        switch (attr) {
            case OL_QSTR_usb_connected: dest[0] = ol_obj_new_bool(usb_connected()); return;
            case OL_QSTR_serial_connected: dest[0] = ol_obj_new_bool(serial_connected()); return;
            case OL_QSTR_serial_bytes_available:
                dest[0] = ol_obj_new_int(static_cast<ol_int_t>(serial_bytes_available()));
                return;
            case OL_QSTR_run_reason: dest[0] = supervisor_run_reason_member(supervisor_get_run_reason()); return;
            // The raise does not return, which is why this case needs no return to keep it from
            // running into the next one.
            case OL_QSTR_safe_mode_reason: ol_raise_msg(&ol_type_NotImplementedError, nullptr);
            case OL_QSTR_autoreload: dest[0] = ol_obj_new_bool(autoreload_is_enabled()); return;
            case OL_QSTR_ble_workflow: dest[0] = ol_const_false; return;
            case OL_QSTR_rgb_status_brightness: dest[0] = ol_obj_new_int(get_status_brightness()); return;
            case OL_QSTR_display: dest[0] = ol_const_none; return;  // no display on this board
            default: return;
        }
    }
    // Loads have returned by now, so only a store with a value may go on.
    if (dest[0] != OL_OBJ_SENTINEL || dest[1] == OL_OBJ_NULL) {
        return;  // deleting is not supported
    }
    ol_obj_t value = dest[1];
    switch (attr) {
        case OL_QSTR_autoreload:
            if (ol_obj_is_true(value)) {
                autoreload_enable();
            } else {
                autoreload_disable();
            }
            break;
        // Storing any value raises, even False, which is what a load reports.
        case OL_QSTR_ble_workflow: ol_raise_msg(&ol_type_NotImplementedError, nullptr);
        case OL_QSTR_rgb_status_brightness:
            // The range is checked before the value is narrowed to 8 bits; otherwise 256 would
            // become 0 and switch the brightness off without an error.
            set_status_brightness(
                static_cast<uint8_t>(ol_arg_validate_int_range(ol_obj_get_int(value), 0, 255, OL_QSTR_brightness)));
            break;
        case OL_QSTR_display:
            // Without a display only None can be the primary display.
            if (value != ol_const_none) {
                ol_raise_TypeError_varg(OL_ERROR_TEXT("%q must be of type %q or %q, not %q"), OL_QSTR_display,
                                        OL_QSTR_Display, OL_QSTR_None, ol_obj_get_type_qstr(value));
            }
            break;
        // Read-only and unknown names end here with dest unchanged, so the store is reported as
        // failed.
        default: return;
    }
    // Reached only by the cases that break, which are the stores that were carried out.
    dest[0] = OL_OBJ_NULL;
}

// Follows the same load and store protocol as runtime_attr. Names other than console and display
// are turned away first, so below this test "not console" can be read as display.
void status_bar_attr(ol_obj_t self_in, qstr attr, ol_obj_t *dest) {
    auto *self = ol_obj_to_ptr<supervisor_status_bar_obj_t>(self_in);
    if (attr != OL_QSTR_console && attr != OL_QSTR_display) {
        return;
    }
    if (dest[0] == OL_OBJ_NULL) {
        dest[0] = ol_obj_new_bool(attr == OL_QSTR_console ? shared_module_supervisor_status_bar_get_console(self)
                                                          : shared_module_supervisor_status_bar_get_display(self));
        return;
    }
    // A deletion has null in dest[1] and falls through with dest unchanged, which makes it fail.
    if (dest[0] == OL_OBJ_SENTINEL && dest[1] != OL_OBJ_NULL) {
        bool on = ol_obj_is_true(dest[1]);
        if (attr == OL_QSTR_console) {
            shared_module_supervisor_status_bar_set_console(self, on);
        } else {
            shared_module_supervisor_status_bar_set_display(self, on);
        }
        dest[0] = OL_OBJ_NULL;
    }
}

}  // namespace

// A value outside the table gives the STARTUP member: 3 returns REPL_RELOAD, 4 returns STARTUP.
// The limit must grow along with run_reasons.
ol_obj_t supervisor_run_reason_member(uint8_t reason) {
    return ol_obj_from_ptr(&run_reasons[reason < 4 ? reason : 0]);
}

OL_DEFINE_CONST_OBJ_TYPE(supervisor_run_reason_type, OL_QSTR_RunReason, OL_TYPE_FLAG_NONE,
                         print, run_reason_print,
                         locals_dict, &run_reason_locals_dict);
// Has no make_new slot, so Python code cannot create further instances.
OL_DEFINE_CONST_OBJ_TYPE(supervisor_runtime_type, OL_QSTR_Runtime, OL_TYPE_FLAG_NONE,
                         attr, runtime_attr);
OL_DEFINE_CONST_OBJ_TYPE(supervisor_status_bar_type, OL_QSTR_StatusBar, OL_TYPE_FLAG_NONE,
                         attr, status_bar_attr);
// Carries nothing but its type pointer. Every attribute is fetched at the moment of access by
// runtime_attr, so the object can be constant although the values change.
constexpr ol_obj_base_t supervisor_runtime_obj = {&supervisor_runtime_type};

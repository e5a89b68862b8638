// The workflows and the substitutes of the parts that come later: no USB
// device yet (the console channel is the port's), no pins to reset, no
// displays.
#include "supervisor/shared/workflow.h"

#include "supervisor/port.h"
#include "supervisor/shared/serial.h"

void supervisor_workflow_start() {
    usb_init();
    serial_init();
}

void supervisor_workflow_reset() {}

__attribute__((weak)) void usb_init() {}
__attribute__((weak)) void usb_set_defaults() {}
__attribute__((weak)) void usb_setup_with_vm() {}
__attribute__((weak)) bool usb_connected() { return false; }

__attribute__((weak)) void reset_all_pins() {}
void reset_board() {}
void board_init() {}

__attribute__((weak)) void common_hal_displayio_auto_primary_display() {}
__attribute__((weak)) void reset_displays() {}
__attribute__((weak)) uint32_t maybe_refresh_epaperdisplay() { return 0; }

// The host's board overrides this to end a run whose console input is over.
__attribute__((weak)) void port_waiting_for_key() {}

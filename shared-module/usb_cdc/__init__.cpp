// The serial channel choices: set before the boot file runs, applied once by
// USB start-up.
#include "shared-bindings/usb_cdc/__init__.h"

static bool usb_cdc_console_is_enabled = true;
static bool usb_cdc_data_is_enabled = false;

bool usb_cdc_console_enabled() { return usb_cdc_console_is_enabled; }
bool usb_cdc_data_enabled() { return usb_cdc_data_is_enabled; }

void usb_cdc_set_defaults() {
    usb_cdc_console_is_enabled = true;
    usb_cdc_data_is_enabled = false;
}

bool common_hal_usb_cdc_enable(bool console, bool data) {
    usb_cdc_console_is_enabled = console;
    usb_cdc_data_is_enabled = data;
    return true;
}

bool common_hal_usb_cdc_disable() { return common_hal_usb_cdc_enable(false, false); }

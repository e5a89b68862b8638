// The USB serial channels: which ones USB start-up makes, and their objects.
#pragma once

#include "py/obj.h"
#include "py/objmodule.h"

struct busio_uart_obj_t;

extern const ol_obj_type_t usb_cdc_serial_type;
extern const ol_obj_module_t ol_module_usb_cdc;

// The choices usb_init applies (defaults: console on, data off).
bool usb_cdc_console_enabled();
bool usb_cdc_data_enabled();
void usb_cdc_set_defaults();
bool common_hal_usb_cdc_enable(bool console, bool data);
bool common_hal_usb_cdc_disable();
// Stores the channel objects (or None) as usb_cdc.console and usb_cdc.data.
void usb_cdc_set_console(ol_obj_t console);
void usb_cdc_set_data(ol_obj_t data);

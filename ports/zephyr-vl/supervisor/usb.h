// USB on this board: the device assembled once after boot.py (the serial
// channels chosen by usb_cdc, the mass-storage disk of the drive) and the
// disk glue the mass-storage class calls from its own thread.
#pragma once

#include <cstdint>

struct busio_uart_obj_t;

void usb_set_defaults();
void usb_init();
void usb_setup_with_vm();
bool usb_connected();
void usb_disconnect();
// Whether usb_init has run (a host tool never starts USB).
bool usb_started();
// The console channel's object, or null when it is disabled.
busio_uart_obj_t *usb_cdc_serial_get_console();
// Registers the disk "VELMORA" with the disk-access layer; 0 or an error.
int usb_disk_register();

// Auto-reload as the disk glue drives it.
// (The supervisor's; until it is in the build, substitutes count the calls.)
constexpr uint32_t USB_AUTORELOAD_SUSPEND = 0x4;
void autoreload_suspend(uint32_t suspend_reason);
void autoreload_resume(uint32_t suspend_reason);
void autoreload_trigger();
struct usb_autoreload_calls_t {
    unsigned suspends, resumes, triggers;
    uint32_t suspended;  // the mask as the glue left it
};
usb_autoreload_calls_t usb_autoreload_substitute_calls();

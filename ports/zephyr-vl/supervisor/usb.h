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
// Bytes waiting on the console channel (0 when it is disabled).
uint32_t usb_console_in_waiting();
// Registers the disk "VELMORA" with the disk-access layer; 0 or an error.
int usb_disk_register();

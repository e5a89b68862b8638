// What the lifecycle calls in parts that come later (USB, the hardware
// modules, the displays) or that this board leaves empty. Each has a
// substitute that does nothing until its part provides it.
#pragma once

#include <cstdint>

// The workflows: USB, then the serial console, after boot.py had its chance
// to configure them.
void supervisor_workflow_start();
void supervisor_workflow_reset();

void usb_init();
void usb_set_defaults();
void usb_setup_with_vm();
bool usb_connected();

void reset_all_pins();
void reset_board();
void board_init();
void common_hal_mcu_processor_get_uid(uint8_t raw_id[]);

void common_hal_displayio_auto_primary_display();
void reset_displays();
// Milliseconds until an e-paper refresh is due; 0: none.
uint32_t maybe_refresh_epaperdisplay();

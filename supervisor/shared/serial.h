// The console: output goes to the display terminal when one runs, then to the
// console channel; input comes from the console channel. The interpreter's
// console operations (py/olhal.h) sit on top.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/misc.h"
#include "py/vstr.h"

void serial_early_init();
// Attaches the console channel; called once the channel's transport is up.
void serial_init();
bool serial_connected();
uint32_t serial_bytes_available();
// One byte, or 0xFF when nothing is waiting (it never blocks).
char serial_read();
uint32_t serial_write_substring(const char *text, uint32_t length);
void serial_write(const char *text);
// Prints a compressed message through sys.stdout.
void serial_write_compressed(ol_rom_error_text_t msg);
// Switches used while the status line is written; each returns the old value.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);

// While set, every piece of console output is also appended here, up to 512
// bytes in all (the capture of the boot file's output).
extern vstr_t *boot_output;
constexpr size_t BOOT_OUTPUT_MAX = 512;

// What the console needs from the port and the display, with the defaults of a
// build without them: the console channel (on the board the USB console serial
// channel) and the display terminal.
void port_serial_init();
bool port_serial_connected();
bool port_serial_enabled();
uint32_t port_serial_bytes_available();
char port_serial_read();
uint32_t port_serial_write_substring(const char *text, uint32_t length);
bool supervisor_terminal_started();
uint32_t supervisor_terminal_write(const char *text, uint32_t length);

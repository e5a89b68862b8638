// The console channel of the host build: the process's standard input and
// output stand in for the board's USB console serial channel until that
// channel exists. Input is read by a receive thread, as the board's receive
// interrupt fills the channel's queue and recognises the interrupt character.
#pragma once

#include <cstdint>

// The host tool mode (`velmora run`): CR LF becomes LF on output and output is
// buffered, since the output is a host program's, not a terminal session's.
// Otherwise every byte is written at once, unchanged.
void console_host_set_plain_line_ends(bool plain);
// True once standard input has ended and everything it sent has been read.
// From then on the channel delivers CTRL-D, as a user leaving would type.
bool console_host_input_ended();
void console_host_flush();

// Test seams: route output to a tap instead of standard output (nullptr puts
// it back), and attach or detach the channel as a host opening or closing the
// board's console would.
void console_host_set_tap(void (*tap)(const char *text, unsigned length));
void console_host_set_attached(bool attached);
// The host channel as the console's channel (the port's serial calls use it
// when USB has not started, as in the host tools).
void console_host_serial_init();
bool console_host_serial_connected();
bool console_host_serial_enabled();
uint32_t console_host_serial_bytes_available();
char console_host_serial_read();
uint32_t console_host_serial_write_substring(const char *text, uint32_t length);

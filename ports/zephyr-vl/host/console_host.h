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
// The same; after an answer of false the channel delivers no such CTRL-D
// until the next byte has been read, so that an input ending just after the
// question is seen by asking again, not as a key.
bool console_host_check_end();
void console_host_flush();

// Test seams: route output to a tap instead of standard output (nullptr puts
// it back), and attach or detach the channel as a host opening or closing the
// board's console would.
void console_host_set_tap(void (*tap)(const char *text, unsigned length));
void console_host_set_attached(bool attached);
// A byte that, arriving on the channel, calls fn in the receive thread
// instead of reaching the firmware (the board runner's way out of a terminal).
void console_host_set_escape(unsigned char c, void (*fn)());
// The host channel as the console's channel (the port's serial calls use it
// when USB has not started, as in the host tools).
void console_host_serial_init();
bool console_host_serial_connected();
bool console_host_serial_enabled();
uint32_t console_host_serial_bytes_available();
char console_host_serial_read();
uint32_t console_host_serial_write_substring(const char *text, uint32_t length);

// The end of the console's input once the console is the USB channel on this
// terminal: the same one-shot rules as above. After the end, an empty queue
// reads as CTRL-D, as a user leaving would type, unless the waiting state
// just looked and saw input still coming (then only after the next byte).
void console_host_usb_attach();
bool console_host_usb_end_as_key(uint32_t queued);
void console_host_usb_byte_read();

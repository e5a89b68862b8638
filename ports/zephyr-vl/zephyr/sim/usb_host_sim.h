// The host side of the board's USB port, chosen per run: where the serial
// channels appear (the console on this terminal or on a pseudo-terminal, the
// data channel on its own pseudo-terminal) and where the mass-storage disk is
// served (an NBD server on a loopback TCP port or a Unix socket).
#pragma once

#include <cstdint>
#include <string>

struct sim_usb_host_options_t {
    bool console_on_pty = false;
    // Files the pseudo-terminals' paths are written to, for scripts.
    const char *console_path_file = nullptr;
    const char *data_path_file = nullptr;
    // "nbd:127.0.0.1:PORT", "nbd:unix:PATH", or null: no host reads the disk.
    const char *drive = nullptr;
};

// Checks a --drive value: only loopback addresses and Unix sockets.
bool sim_usb_drive_spec_valid(const char *spec, std::string *error);
void sim_usb_host_configure(const sim_usb_host_options_t &options);
const sim_usb_host_options_t &sim_usb_host_options();
// Puts the terminal back as it was; called at power-off.
void sim_usb_host_power_off();

// The host ends the device core starts when the device is enabled.
void sim_cdc_host_start(unsigned uart_index, const char *interface_name);
// A byte that, arriving on the console from this terminal, calls fn in the
// reader thread instead of reaching the board (the runner's way out).
void sim_cdc_host_set_escape(unsigned char c, void (*fn)());
// True once the console's input from this terminal (or a pipe or file) has
// ended; fn, when set, is called in the reader thread as it ends.
bool sim_cdc_host_console_input_ended();
void sim_cdc_host_on_console_input_end(void (*fn)());
// Serves the disk of the mass-storage class's logical unit; false when the
// server cannot listen.
bool sim_msc_host_start(const char *disk, const char *spec);

// One NBD connection on an open socket, served to its end: the server's
// loop, also used by tests on a socket pair.
void sim_nbd_serve_connection(int fd, const char *disk);

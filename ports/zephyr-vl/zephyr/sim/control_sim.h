// The control channel of the simulated board: a Unix socket speaking one JSON
// object per line in each direction, through which a test or a user drives
// the board's pins, attaches I2C device models, turns an encoder and handles
// the SD card. The commands are listed in the README of the stand-in.
#pragma once

#include <string>

// spec is "unix:PATH". Starts the listener thread; false with a reason.
bool sim_control_start(const char *spec, std::string *error);
// Runs one command line and returns its one-line reply (without the newline):
// the same as a line on the socket. Also used for the board-configuration
// file given at start-up.
std::string sim_control_execute(const std::string &line);
// Runs every line of a board-configuration file; false with the first error.
bool sim_control_run_file(const char *path, std::string *error);

// The console calls the status line writes through; the console streams
// provide them, and until they do each has a substitute that does nothing.
#pragma once

void serial_write(const char *text);
bool serial_connected();
// Each returns the previous state of its switch.
bool serial_console_write_disable(bool disabled);
bool serial_display_write_disable(bool disabled);

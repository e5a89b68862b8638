// Substitutes of the console calls until the console streams provide them.
#include "supervisor/shared/serial_hooks.h"

__attribute__((weak)) void serial_write(const char *) {}
__attribute__((weak)) bool serial_connected() { return false; }
__attribute__((weak)) bool serial_console_write_disable(bool) { return false; }
__attribute__((weak)) bool serial_display_write_disable(bool) { return false; }

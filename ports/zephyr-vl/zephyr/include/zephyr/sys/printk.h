// The kernel log: diagnostics of the port layer and the drivers. It goes to a
// file of the simulated board, never to the console.
#pragma once

#include <cstdarg>

void printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void vprintk(const char *fmt, va_list ap);

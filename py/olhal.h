// The interpreter's console operations: what the core and the prompt need from
// the console. The supervisor's console provides them.
#pragma once

#include <cstddef>
#include <cstdint>

// Console output: raw bytes, a NUL-terminated text, and "cooked" output that
// sends each LF not directly preceded by CR (within the same call) as CR LF.
void ol_hal_stdout_tx_strn(const char *str, size_t len);
void ol_hal_stdout_tx_str(const char *str);
void ol_hal_stdout_tx_strn_cooked(const char *str, size_t len);

// Blocks for one console byte, running background work and raising a pending
// exception (KeyboardInterrupt, reload) while it waits.
int ol_hal_stdin_rx_chr();

// Polling with the stream poll flags: the read bit (1) is set when console
// input is waiting; the write bit is never set.
uintptr_t ol_hal_stdio_poll(uintptr_t poll_flags);

// The interrupt character: 3 (CTRL-C) while code runs, -1 otherwise. The
// console's receive path compares every byte with it; a match discards the
// buffered input and schedules KeyboardInterrupt. Written by the main thread,
// read by the receive path.
extern volatile int ol_interrupt_char;
void ol_hal_set_interrupt_char(int c);

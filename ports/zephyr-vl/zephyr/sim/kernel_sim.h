// Control of the simulated board's kernel for the board runner and the tests:
// starting and stopping it, the time source, posting interrupts, and the
// kernel-log capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <zephyr/kernel.h>

struct sim_kernel_options_t {
    // The virtual clock advances only when every kernel thread waits, or
    // when a test advances it; real time is the default.
    bool virtual_clock = false;
};

// Starts the kernel: the uptime clock from 0, and the interrupt thread with
// the first timer or posted interrupt. The calling thread becomes the main
// thread, with the stack bounds given (0 and 0: the bounds of the calling
// thread's own stack); delta bytes at the top are reserved (thread-local
// data).
void sim_kernel_start(const sim_kernel_options_t &options, uintptr_t stack_start = 0, size_t stack_size = 0,
                      size_t stack_delta = 0);
// Stops the interrupt thread (once a handler under way has returned; the
// thread then ends by itself) and forgets every timer; the main thread stops
// being one. Nothing may be waiting.
void sim_kernel_stop();
bool sim_kernel_running();
bool sim_clock_is_virtual();

// Moves the virtual clock forward; expiries and deadlines on the way are met
// in order as the threads get to them.
void sim_clock_advance(int64_t ticks);
// Moves the virtual clock forward at once, while the board may be busy (as
// time passes during a busy wait); expired timers run when their threads look.
void sim_clock_jump(int64_t ticks);
// Waits (on the host) until the interrupt thread has nothing due and every
// posted interrupt has run: a test's way to let the board settle.
void sim_kernel_settle();

// Counts a thread created outside the kernel (a device's thread) among the
// kernel threads, so the virtual clock waits for it too.
void sim_thread_register(k_thread *thread, const char *name);
void sim_thread_unregister();

// Runs fn(arg) in interrupt context, after everything posted before it. From
// any thread; false when the interrupt queue is full and the interrupt is lost.
bool sim_isr_post(void (*fn)(void *), void *arg);

// The kernel log: to this file (appending) as well as to the capture.
bool sim_printk_open(const char *path);
void sim_printk_close();
// What was logged since the capture was last cleared (bounded).
std::string sim_printk_captured();
void sim_printk_clear();

// A warm reboot: the runner's handler (re-executing the board) or, in tests, a
// handler that unwinds. Without one, sys_reboot ends the process.
using sim_reboot_handler_t = void (*)(int type);
void sim_set_reboot_handler(sim_reboot_handler_t handler);

// The board's 30 GPIO pins as the outside world sees them: driving inputs,
// reading what a pin shows, and the history of a pin's levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr unsigned SIM_GPIO_PIN_COUNT = 30;

// Drives the pin from outside (0 or 1) or lets go of it.
void sim_gpio_drive(unsigned pin, int level);
void sim_gpio_release(unsigned pin);
// Drives several pins at the same instant: an interrupt sees all or none of
// the changes.
void sim_gpio_drive_together(const unsigned *pins, const int *levels, size_t n);
// The level on the pin: the board's output when it drives it, else the
// outside drive, else its pull (floating pins read 0).
int sim_gpio_level(unsigned pin);
uint32_t sim_gpio_flags(unsigned pin);

struct sim_gpio_change_t {
    int64_t tick;  // uptime in kernel ticks
    int level;
};
// Every change of the pin's level since the last clear (bounded, oldest
// dropped first).
std::vector<sim_gpio_change_t> sim_gpio_history(unsigned pin);
void sim_gpio_clear_history(unsigned pin);
// Back to power-on: every pin unconfigured, undriven, no callbacks.
void sim_gpio_reset();

// GPIO: configuring pins, reading and driving them, and edge interrupts whose
// callbacks run in interrupt context.
#pragma once

#include <cstdint>

#include <zephyr/device.h>

using gpio_pin_t = uint8_t;
using gpio_flags_t = uint32_t;
using gpio_port_pins_t = uint32_t;

#define GPIO_ACTIVE_LOW (1u << 0)
#define GPIO_SINGLE_ENDED (1u << 1)
#define GPIO_LINE_OPEN_DRAIN (1u << 2)
// Open drain takes both bits: single-ended means only one level is driven, and the line bit picks
// low as that level.
#define GPIO_OPEN_DRAIN (GPIO_SINGLE_ENDED | GPIO_LINE_OPEN_DRAIN)
#define GPIO_PULL_UP (1u << 4)
#define GPIO_PULL_DOWN (1u << 5)
#define GPIO_INPUT (1u << 16)
#define GPIO_OUTPUT (1u << 17)
#define GPIO_OUTPUT_INIT_LOW (1u << 18)
#define GPIO_OUTPUT_INIT_HIGH (1u << 19)
#define GPIO_OUTPUT_LOW (GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW)
#define GPIO_OUTPUT_HIGH (GPIO_OUTPUT | GPIO_OUTPUT_INIT_HIGH)
// No bit to test for: a pin is disconnected when neither GPIO_INPUT nor GPIO_OUTPUT is set.
#define GPIO_DISCONNECTED 0u

#define GPIO_INT_DISABLE (1u << 21)
#define GPIO_INT_ENABLE (1u << 22)
#define GPIO_INT_LEVELS_LOGICAL (1u << 23)
#define GPIO_INT_EDGE (1u << 24)
#define GPIO_INT_LOW_0 (1u << 25)
#define GPIO_INT_HIGH_1 (1u << 26)
// Edges are physical unless GPIO_INT_LEVELS_LOGICAL is added, so on an active-low pin a rising
// edge is the change to inactive. The value is bits 22, 24 and 26, 0x5400000.
#define GPIO_INT_EDGE_RISING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_HIGH_1)
#define GPIO_INT_EDGE_FALLING (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0)
#define GPIO_INT_EDGE_BOTH (GPIO_INT_ENABLE | GPIO_INT_EDGE | GPIO_INT_LOW_0 | GPIO_INT_HIGH_1)

struct gpio_callback;
using gpio_callback_handler_t = void (*)(const device *port, gpio_callback *cb, gpio_port_pins_t pins);
struct gpio_callback {
    // Links the caller's own record into a list, so the record must stay in place until it is
    // removed.
    gpio_callback *next;
    gpio_callback_handler_t handler;
    // Bit n stands for pin n: pins 0 and 3 give 0x9.
    gpio_port_pins_t pin_mask;
};

// 0, or -EINVAL (no such pin), -ENOTSUP (a configuration the port lacks).
int gpio_pin_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags);
// The logical level (the raw level inverted for active-low pins): 0 or 1, or
// a negative errno.
int gpio_pin_get(const device *port, gpio_pin_t pin);
// Takes a logical level: 1 drives an active-low pin physically low, whereas the raw call ignores
// that flag.
int gpio_pin_set(const device *port, gpio_pin_t pin, int value);
int gpio_pin_get_raw(const device *port, gpio_pin_t pin);
int gpio_pin_set_raw(const device *port, gpio_pin_t pin, int value);
int gpio_pin_toggle(const device *port, gpio_pin_t pin);
int gpio_pin_interrupt_configure(const device *port, gpio_pin_t pin, gpio_flags_t flags);

// Clears the link, so call it before gpio_add_callback and not on a record still added, which
// would cut the list there.
inline void gpio_init_callback(gpio_callback *cb, gpio_callback_handler_t handler, gpio_port_pins_t pin_mask) {
    cb->next = nullptr;
    cb->handler = handler;
    cb->pin_mask = pin_mask;
}
int gpio_add_callback(const device *port, gpio_callback *cb);
int gpio_remove_callback(const device *port, gpio_callback *cb);

// The board's status LED on GPIO 25 of the GPIO port.
#include <zephyr/device.h>
#include <zephyr/drivers/gpio.h>

#include "supervisor/shared/status_leds.h"

namespace {
constexpr gpio_pin_t LED_PIN = 25;
const device *led_port() { return device_get_binding("gpio-port@0"); }
}  // namespace

void status_led_pin_claim() { gpio_pin_configure(led_port(), LED_PIN, GPIO_OUTPUT_HIGH); }

void status_led_pin_set(bool on) { gpio_pin_set(led_port(), LED_PIN, on ? 1 : 0); }

void status_led_pin_release() { gpio_pin_configure(led_port(), LED_PIN, GPIO_DISCONNECTED); }

// The status LED: a colour is on when any channel survives the brightness.
#include "supervisor/shared/status_leds.h"

namespace {
uint32_t current_status_color;
uint8_t rgb_status_brightness = 255;
bool led_claimed;
bool status_led_init_in_progress;
// No colour has this value: storing it forces the next colour to be applied.
constexpr uint32_t NO_COLOR = 0x1000000;
}  // namespace

uint32_t color_brightness(uint32_t color, uint8_t brightness) {
    uint32_t r = ((color >> 16) & 0xff) * brightness / 255;
    uint32_t g = ((color >> 8) & 0xff) * brightness / 255;
    uint32_t b = (color & 0xff) * brightness / 255;
    return r << 16 | g << 8 | b;
}

void new_status_color(uint32_t rgb) {
    if (rgb == current_status_color) {
        return;
    }
    current_status_color = rgb;
    if (led_claimed) {
        status_led_pin_set(color_brightness(rgb, rgb_status_brightness) != 0);
    }
}

void status_led_init() {
    if (status_led_init_in_progress) {
        return;
    }
    status_led_init_in_progress = true;
    status_led_pin_claim();
    led_claimed = true;
    uint32_t color = current_status_color;
    current_status_color = NO_COLOR;
    new_status_color(color);
    status_led_init_in_progress = false;
}

void status_led_deinit() {
    if (led_claimed) {
        led_claimed = false;
        status_led_pin_release();
    }
}

// Stored for the next colour change.
void set_status_brightness(uint8_t level) { rgb_status_brightness = level; }

uint8_t get_status_brightness() { return rgb_status_brightness; }

void init_rxtx_leds() {}
void toggle_rx_led() {}
void toggle_tx_led() {}

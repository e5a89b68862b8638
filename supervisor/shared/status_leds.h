// The status LED: the supervisor's colours reduced to on and off on the
// board's single LED, with a brightness.
#pragma once

#include <cstdint>

void status_led_init();
void status_led_deinit();
void new_status_color(uint32_t rgb);
void set_status_brightness(uint8_t level);
uint8_t get_status_brightness();
uint32_t color_brightness(uint32_t color, uint8_t brightness);

// Activity LEDs: this board has none.
void init_rxtx_leds();
void toggle_rx_led();
void toggle_tx_led();

// The colours the supervisor shows.
constexpr uint32_t STATUS_GREEN = 0x003000;   // done
constexpr uint32_t STATUS_YELLOW = 0x303000;  // safe mode, the start-up window
constexpr uint32_t STATUS_RED = 0x300000;     // error
constexpr uint32_t STATUS_WHITE = 0x303030;   // prompt
constexpr uint32_t STATUS_BLACK = 0;

// The board's LED pin, from the port: claimed as a push-pull output that
// starts high, driven, and released.
void status_led_pin_claim();
void status_led_pin_set(bool on);
void status_led_pin_release();

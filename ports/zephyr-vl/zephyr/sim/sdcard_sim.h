// A simulated SD card on the SPI bus, in the card's SPI mode, backed by an
// image file: a version 1 card, a standard-capacity (SDSC) or a
// high-capacity (SDHC) card. It can be removed, and made slow to start.
#pragma once

#include <string>

enum sim_sdcard_kind_t { SIM_SDCARD_V1, SIM_SDCARD_SDSC, SIM_SDCARD_SDHC };

// Inserts a card selected by the GPIO pin cs_pin. The image's size must be a
// whole number of 512-byte blocks (SDHC: of 512 KiB). slow_ops: how many
// ACMD41 calls answer "still idle" before the card is ready.
bool sim_sdcard_insert(unsigned cs_pin, const char *image, sim_sdcard_kind_t kind, unsigned slow_ops,
                       std::string *error);
// The card goes away: it answers nothing from now on (a write under way is
// not acknowledged); its image file is closed.
void sim_sdcard_remove();

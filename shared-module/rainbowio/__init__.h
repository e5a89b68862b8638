// The colour wheel of LED effects: a position on a 256-step wheel to 0xRRGGBB.
#pragma once

#include <cstdint>

#include "py/misc.h"

// pos must be finite.
uint32_t shared_modules_rainbowio_colorwheel(ol_float_t pos);

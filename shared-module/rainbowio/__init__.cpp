// Red to green to blue and back in three ramps of about 85 steps.
#include "shared-module/rainbowio/__init__.h"

#include <cmath>

uint32_t shared_modules_rainbowio_colorwheel(ol_float_t pos) {
    pos = pos - 256.0f * std::trunc(pos / 256.0f);
    // Negative positions wrap the same way round the wheel.
    if (pos < 0) {
        pos += 256.0f;
    }
    ol_float_t base = pos < 85 ? 0.0f : pos < 170 ? 85.0f : 170.0f;
    int p = static_cast<int>(3.0f * (pos - base));
    uint32_t up = static_cast<uint32_t>(p > 255 ? 255 : p < 0 ? 0 : p);
    uint32_t down = 255 - up;
    if (pos < 85) {
        return down << 16 | up << 8;
    }
    if (pos < 170) {
        return up | down << 8;
    }
    return up << 16 | down;
}

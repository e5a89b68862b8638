// The selection of a buffer argument by start and end, counted in items.
#pragma once

#include <cstddef>
#include <cstdint>

#include "py/obj.h"

// Resolves start and end against a buffer of length items; negative values
// count from the end, an end beyond the length is the length. Returns the
// number of items selected (0 when end <= start) and the clamped start.
size_t normalize_buffer_bounds(int32_t *start, int32_t end, size_t length);

// The selected bytes of a buffer: pointer and byte count.
struct vl_buffer_slice_t {
    uint8_t *buf;
    size_t len;
};
vl_buffer_slice_t vl_buffer_select(const ol_buffer_info_t &info, int32_t start, int32_t end);

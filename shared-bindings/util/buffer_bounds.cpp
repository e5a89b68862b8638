// Buffer selections in items of the buffer's type, handed to buses in bytes.
#include "shared-bindings/util/buffer_bounds.h"

#include "py/binary.h"

size_t normalize_buffer_bounds(int32_t *start, int32_t end, size_t length) {
    int32_t len = static_cast<int32_t>(length);
    if (end < 0) {
        end += len;
    } else if (end > len) {
        end = len;
    }
    if (*start < 0) {
        *start += len;
    }
    // A start still before the buffer is clamped to its first item, so no
    // transfer ever reaches outside it.
    if (*start < 0) {
        *start = 0;
    }
    if (*start > len) {
        *start = len;
    }
    return end > *start ? static_cast<size_t>(end - *start) : 0;
}

vl_buffer_slice_t vl_buffer_select(const ol_buffer_info_t &info, int32_t start, int32_t end) {
    size_t item = info.typecode != 0 ? ol_binary_get_size('@', static_cast<char>(info.typecode), nullptr) : 1;
    if (item == 0) {
        item = 1;
    }
    size_t count = normalize_buffer_bounds(&start, end, info.len / item);
    return {static_cast<uint8_t *>(info.buf) + static_cast<size_t>(start) * item, count * item};
}

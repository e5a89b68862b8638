// Hardware information: the chip's unique id.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

// Copies up to length bytes of the device id; returns how many, or a negative
// errno.
ssize_t hwinfo_get_device_id(uint8_t *buffer, size_t length);

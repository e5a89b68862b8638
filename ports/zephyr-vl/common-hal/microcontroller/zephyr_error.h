// Driver errors as Python sees them: a kernel-log line naming the errno, then
// OSError with the positive errno.
#pragma once

// Returns for 0; otherwise raises.
void raise_zephyr_error(int err);

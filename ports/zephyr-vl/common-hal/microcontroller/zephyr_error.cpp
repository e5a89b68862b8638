// raise_zephyr_error: the errno's name to the kernel log, then OSError.
#include "ports/zephyr-vl/common-hal/microcontroller/zephyr_error.h"

#include <zephyr/sys/printk.h>

#include "py/runtime.h"

namespace {
// Pairs a negative errno, as drivers return it, with its name; raise_zephyr_error searches these
// pairs to log the failure before raising it.
struct errno_name_t {
    int err;
    const char *name;
};
constexpr errno_name_t names[] = {
    {-5, "EIO"},          {-22, "EINVAL"},        {-88, "ENOSYS"},        {-112, "EADDRINUSE"},
    {-120, "EALREADY"},   {-121, "EDESTADDRREQ"}, {-122, "EMSGSIZE"},     {-123, "EPROTONOSUPPORT"},
    {-125, "EADDRNOTAVAIL"}, {-126, "ENETRESET"}, {-127, "EISCONN"},      {-128, "ENOTCONN"},
    {-134, "ENOTSUP"},
};
}  // namespace

void raise_zephyr_error(int err) {
    if (err == 0) {
        return;
    }
    const char *name = nullptr;
    for (const errno_name_t &n : names) {
        if (n.err == err) {
            name = n.name;
        }
    }
    // -22 logs EINVAL, while a value outside the table, such as -19, logs its number.
    if (name != nullptr) {
        printk("%s\n", name);
    } else {
        printk("Zephyr error %d\n", err);
    }
    // The sign is turned because Python expects positive errnos: -22 raises OSError with 22.
    ol_raise_OSError(-err);
}

// A test hook on the disk glue beside the NBD server: a Unix socket
// on which a test plays the USB host, sector by sector, from its own thread as
// the mass-storage class would. One connection at a time; requests are lines
// and replies start with "OK" or "ERR <code>":
//   T                    the disk's status         -> "OK <status>"
//   R <sector> <count>   read                      -> "OK" + count*512 bytes
//   W <sector> <count>   + count*512 bytes, write  -> "OK"
//   S                    sync                      -> "OK <32-bit ms tick of the sync>"
// Writes are refused while the disk reports it is protected, as the host's
// class driver does. Like the USB device, the hook serves only once the
// firmware has started USB (after boot.py); until then every request gets
// "ERR -19" (no device).
#include "ports/zephyr-vl/host/disk_hook_host.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ports/zephyr-vl/supervisor/usb.h"
#include "ports/zephyr-vl/supervisor/usb_disk.h"
#include "ports/zephyr-vl/zephyr/sim/kernel_sim.h"
#include "supervisor/shared/tick.h"

namespace {

constexpr uint32_t MAX_SECTORS = 64;
int listen_fd = -1;
k_thread hook_thread_record;

bool read_exact(int fd, void *buf, size_t n) {
    char *p = static_cast<char *>(buf);
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool write_exact(int fd, const void *buf, size_t n) {
    const char *p = static_cast<const char *>(buf);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool read_line(int fd, std::string *line) {
    line->clear();
    char c;
    while (line->size() < 64) {
        if (read(fd, &c, 1) != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        *line += c;
    }
    return false;
}

bool reply(int fd, const char *fmt, long value) {
    char text[48];
    int n = std::snprintf(text, sizeof text, fmt, value);
    return write_exact(fd, text, static_cast<size_t>(n));
}

// One request; false ends the connection.
bool serve_request(int fd, const std::string &line) {
    char op = line.empty() ? '\0' : line[0];
    unsigned long sector = 0, count = 0;
    if ((op == 'R' || op == 'W') &&
        (std::sscanf(line.c_str() + 1, "%lu %lu", &sector, &count) != 2 || count == 0 || count > MAX_SECTORS)) {
        reply(fd, "ERR %ld\n", -22);
        return false;
    }
    if (!usb_started()) {
        reply(fd, "ERR %ld\n", -19);
        return op != 'W';  // the data of a write would be taken for requests
    }
    std::vector<uint8_t> buf(count * 512);
    // The glue runs as a kernel thread would, so the virtual clock waits for it.
    sim_thread_register(&hook_thread_record, "disk hook");
    bool ok = true;
    switch (op) {
        case 'T': ok = reply(fd, "OK %ld\n", usb_disk_status()); break;
        case 'R': {
            int r = usb_disk_read(buf.data(), static_cast<uint32_t>(sector), static_cast<uint32_t>(count));
            ok = r == 0 ? write_exact(fd, "OK\n", 3) && write_exact(fd, buf.data(), buf.size()) : reply(fd, "ERR %ld\n", r);
            break;
        }
        case 'W': {
            if (!read_exact(fd, buf.data(), buf.size())) {
                ok = false;
                break;
            }
            int r = usb_disk_status() == USB_DISK_STATUS_OK
                        ? usb_disk_write(buf.data(), static_cast<uint32_t>(sector), static_cast<uint32_t>(count))
                        : -30;  // EROFS
            ok = r == 0 ? write_exact(fd, "OK\n", 3) : reply(fd, "ERR %ld\n", r);
            break;
        }
        case 'S': {
            int r = usb_disk_ioctl(USB_DISK_IOCTL_CTRL_SYNC, nullptr);
            uint32_t when = supervisor_ticks_ms32();
            ok = r == 0 ? reply(fd, "OK %ld\n", static_cast<long>(when)) : reply(fd, "ERR %ld\n", r);
            break;
        }
        default: reply(fd, "ERR %ld\n", -22); ok = false; break;
    }
    sim_thread_unregister();
    return ok;
}

void *hook_thread(void *) {
    for (;;) {
        int fd = accept(listen_fd, nullptr, nullptr);
        if (fd < 0) {
            continue;
        }
        std::string line;
        while (read_line(fd, &line) && serve_request(fd, line)) {
        }
        close(fd);
    }
}

}  // namespace

// USB starts: from now on the host may use the disk.
bool disk_hook_start(const char *path, std::string *error) {
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path) {
        *error = "the disk hook's socket path is too long";
        return false;
    }
    std::strcpy(addr.sun_path, path);
    unlink(path);
    listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listen_fd, 1) != 0) {
        *error = std::string("cannot listen on ") + path + ": " + std::strerror(errno);
        return false;
    }
    pthread_t t;
    pthread_create(&t, nullptr, hook_thread, nullptr);
    pthread_detach(t);
    return true;
}

// The host end of the mass-storage class: an NBD server (fixed newstyle
// negotiation; EXPORT_NAME, INFO and GO; read, write, flush, trim and
// disconnect) on a loopback TCP port or a Unix socket, one connection at a
// time. Every request becomes the disk-access calls the class makes for a
// host's SCSI commands, from the class's own thread: whole sectors are read
// and written (a request that does not cover whole sectors is read, merged
// and written back), and each write request ends with a cache sync, as a
// host's write burst ends with one. A malformed request ends the connection;
// nothing reaches the disk that is not inside it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zephyr/storage/disk_access.h>
#include <zephyr/sys/printk.h>

#include "sim/kernel_sim.h"
#include "sim/usb_host_sim.h"

namespace {

constexpr uint64_t NBDMAGIC = 0x4e42444d41474943ull;
// Used twice: as the second half of the server's greeting, and at the head of each option the
// client sends.
constexpr uint64_t IHAVEOPT = 0x49484156454f5054ull;
constexpr uint64_t REPLY_MAGIC = 0x3e889045565a9ull;
constexpr uint32_t REQUEST_MAGIC = 0x25609513u;
constexpr uint32_t SIMPLE_REPLY_MAGIC = 0x67446698u;

// These two are both what the server offers and the full set it accepts back, so a new handshake
// flag has to be added in both places in negotiate.
constexpr uint16_t FLAG_FIXED_NEWSTYLE = 1;
constexpr uint16_t FLAG_NO_ZEROES = 2;

constexpr uint32_t OPT_EXPORT_NAME = 1;
constexpr uint32_t OPT_ABORT = 2;
constexpr uint32_t OPT_LIST = 3;
constexpr uint32_t OPT_INFO = 6;
constexpr uint32_t OPT_GO = 7;

constexpr uint32_t REP_ACK = 1;
constexpr uint32_t REP_SERVER = 2;
constexpr uint32_t REP_INFO = 3;
constexpr uint32_t REP_ERR_UNSUP = 0x80000001u;
constexpr uint32_t REP_ERR_INVALID = 0x80000003u;
constexpr uint32_t REP_ERR_UNKNOWN = 0x80000006u;
constexpr uint32_t REP_ERR_TOO_BIG = 0x80000009u;

constexpr uint16_t INFO_EXPORT = 0;
constexpr uint16_t INFO_BLOCK_SIZE = 3;

// Sent by transmission_flags at the end of negotiation. Each one promises a command or a behaviour
// that transmit has to provide.
constexpr uint16_t TFLAG_HAS_FLAGS = 1;
constexpr uint16_t TFLAG_READ_ONLY = 2;
constexpr uint16_t TFLAG_SEND_FLUSH = 4;
constexpr uint16_t TFLAG_SEND_TRIM = 32;

constexpr uint16_t CMD_READ = 0;
constexpr uint16_t CMD_WRITE = 1;
constexpr uint16_t CMD_DISC = 2;
constexpr uint16_t CMD_FLUSH = 3;
constexpr uint16_t CMD_TRIM = 4;
constexpr uint16_t CMD_FLAG_FUA = 1;

constexpr uint32_t NBD_EPERM = 1;
constexpr uint32_t NBD_EIO = 5;
constexpr uint32_t NBD_EINVAL = 22;
constexpr uint32_t NBD_ENOSPC = 28;
constexpr uint32_t NBD_ENOTSUP = 95;

// Bounds what negotiate will hold in memory for one option; longer data is read and dropped.
constexpr uint32_t MAX_OPTION = 4096;
constexpr uint32_t MAX_REQUEST = 1u << 20;  // the largest read or write, 1 MiB
// The disk's sectors must be this size: it is not asked for its own, and the buffers handed to it
// are sized by this.
constexpr uint32_t SECTOR = 512;

// ---- socket I/O, whole buffers or failure -------------------------------

bool read_all(int fd, void *buf, size_t n) {
    auto *p = static_cast<uint8_t *>(buf);
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // An end of stream counts as failure even after part of the buffer has arrived. A request
        // for 0 bytes succeeds without touching the socket.
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

bool write_all(int fd, const void *buf, size_t n) {
    auto *p = static_cast<const uint8_t *>(buf);
    while (n > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would
        // by default end the whole process.
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool discard(int fd, uint64_t n) {
    uint8_t buf[4096];
    while (n > 0) {
        // Works through a small fixed buffer, so a length the client made up costs no memory:
        // 10000 bytes go as 4096, 4096 and 1808.
        size_t k = n < sizeof buf ? static_cast<size_t>(n) : sizeof buf;
        if (!read_all(fd, buf, k)) {
            return false;
        }
        n -= k;
    }
    return true;
}

// The protocol's numbers go high byte first: 0x1234 is stored as 0x12, 0x34. put32 and put64 build
// on this, and get16 to get64 undo it.
void put16(std::string &s, uint16_t v) {
    s.push_back(static_cast<char>(v >> 8));
    s.push_back(static_cast<char>(v));
}
void put32(std::string &s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v >> 16));
    put16(s, static_cast<uint16_t>(v));
}
void put64(std::string &s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v >> 32));
    put32(s, static_cast<uint32_t>(v));
}
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t *p) { return static_cast<uint32_t>(get16(p)) << 16 | get16(p + 2); }
uint64_t get64(const uint8_t *p) { return static_cast<uint64_t>(get32(p)) << 32 | get32(p + 4); }

// ---- the disk, as the class sees it --------------------------------------

// The class's calls run as a kernel thread, so a virtual clock waits for
// them; between requests the thread is the host's.
struct class_call_t {
    // The thread member is initialised before this body runs, though it is declared below. Scopes
    // of this type must not nest, as the inner one's end would unregister the thread under the
    // outer one.
    class_call_t() { sim_thread_register(&thread, "usbd_msc"); }
    ~class_call_t() { sim_thread_unregister(); }
    k_thread thread{};
};

// What query last saw of the disk. When present is false sectors is 0, so the size comes out as 0
// too.
struct disk_t {
    // Borrowed from the caller of sim_nbd_serve_connection and must last as long as the
    // connection.
    const char *name;
    uint32_t sectors = 0;
    bool present = false;
    bool read_only = false;
};

void query(disk_t &d) {
    class_call_t in_class;
    int status = disk_access_status(d.name);
    d.present = (status & DISK_STATUS_NOMEDIA) == 0;
    d.read_only = (status & DISK_STATUS_WR_PROTECT) != 0;
    uint32_t count = 0;
    // A disk that cannot tell its size is treated as absent, so no request can be checked against
    // a stale count.
    if (!d.present || disk_access_ioctl(d.name, DISK_IOCTL_GET_SECTOR_COUNT, &count) != 0) {
        count = 0;
        d.present = false;
    }
    d.sectors = count;
}

// Expects a range already checked against the disk and a len above 0. Offset 700 with len 1000
// gives first 1 and last 4: sectors 1 to 3 are read, and the copy starts 188 bytes into them.
uint32_t read_range(disk_t &d, uint64_t offset, uint32_t len, uint8_t *out) {
    class_call_t in_class;
    uint32_t first = static_cast<uint32_t>(offset / SECTOR);
    uint32_t last = static_cast<uint32_t>((offset + len + SECTOR - 1) / SECTOR);
    std::vector<uint8_t> buf(static_cast<size_t>(last - first) * SECTOR);
    if (disk_access_read(d.name, buf.data(), first, last - first) != 0) {
        return NBD_EIO;
    }
    std::memcpy(out, buf.data() + (offset - static_cast<uint64_t>(first) * SECTOR), len);
    return 0;
}

uint32_t write_range(disk_t &d, uint64_t offset, uint32_t len, const uint8_t *in) {
    class_call_t in_class;
    // Asked again here, since protection may have changed after transmit's query while the payload
    // was still arriving.
    if ((disk_access_status(d.name) & DISK_STATUS_WR_PROTECT) != 0) {
        return NBD_EPERM;
    }
    uint32_t first = static_cast<uint32_t>(offset / SECTOR);
    uint32_t last = static_cast<uint32_t>((offset + len + SECTOR - 1) / SECTOR);
    uint32_t count = last - first;
    std::vector<uint8_t> buf(static_cast<size_t>(count) * SECTOR);
    // Bytes of the first sector that come before the written range and have to survive. For offset
    // 700 it is 700 - 512 = 188.
    size_t head = static_cast<size_t>(offset - static_cast<uint64_t>(first) * SECTOR);
    // Partial sectors at either end: read what stays first.
    if (head != 0 && disk_access_read(d.name, buf.data(), first, 1) != 0) {
        return NBD_EIO;
    }
    // The last sector is read if the range ends inside it, unless it is also the first and was
    // read just above. With head 188 and len 1000, 1188 % 512 is 164, so the third of three
    // sectors is read as well.
    if ((head + len) % SECTOR != 0 && (count > 1 || head == 0) &&
        disk_access_read(d.name, buf.data() + (count - 1) * SECTOR, last - 1, 1) != 0) {
        return NBD_EIO;
    }
    // Lays the payload over the sectors, leaving the bytes read above in place on both sides of
    // it.
    std::memcpy(buf.data() + head, in, len);
    int rc = disk_access_write(d.name, buf.data(), first, count);
    // The burst ends with a sync, so auto-reload resumes after every request.
    int sync = disk_access_ioctl(d.name, DISK_IOCTL_CTRL_SYNC, nullptr);
    // The sync is made even after a failed write, and either failure is reported, so a reply of 0
    // means that both succeeded.
    return rc != 0 || sync != 0 ? NBD_EIO : 0;
}

uint32_t flush(disk_t &d) {
    class_call_t in_class;
    return disk_access_ioctl(d.name, DISK_IOCTL_CTRL_SYNC, nullptr) == 0 ? 0 : NBD_EIO;
}

// ---- negotiation ----------------------------------------------------------

bool option_reply(int fd, uint32_t option, uint32_t type, const std::string &data = {}) {
    // A 20-byte head (8 + 4 + 4 + 4) and then the data, built whole so that it goes out in one
    // write_all. The option number is echoed so the client can match the reply.
    std::string s;
    put64(s, REPLY_MAGIC);
    put32(s, option);
    put32(s, type);
    put32(s, static_cast<uint32_t>(data.size()));
    s += data;
    return write_all(fd, s.data(), s.size());
}

// There is one export, so a client that gives no name gets it as well.
bool export_known(const std::string &name) { return name.empty() || name == "VELMORA"; }

// Needs a fresh query, because the read-only bit comes from the disk's state at that moment.
uint16_t transmission_flags(const disk_t &d) {
    return TFLAG_HAS_FLAGS | TFLAG_SEND_FLUSH | TFLAG_SEND_TRIM | (d.read_only ? TFLAG_READ_ONLY : 0);
}

// Tells sim_nbd_serve_connection whether to go on to transmit. closed covers a polite abort and a
// broken connection alike; the socket itself is left open for its owner to close.
enum class negotiated { transmission, closed };

// Sends the greeting, reads the client's flags, then answers options until one of them starts
// transmission or the connection ends. A refused option gets an error reply and the loop goes on,
// which works only because its data has been read off the socket first.
negotiated negotiate(int fd, disk_t &d) {
    std::string hello;
    put64(hello, NBDMAGIC);
    put64(hello, IHAVEOPT);
    put16(hello, FLAG_FIXED_NEWSTYLE | FLAG_NO_ZEROES);
    if (!write_all(fd, hello.data(), hello.size())) {
        return negotiated::closed;
    }
    uint8_t cf[4];
    if (!read_all(fd, cf, 4)) {
        return negotiated::closed;
    }
    uint32_t client_flags = get32(cf);
    // A flag that was not offered ends the connection, and so does a client without fixed
    // newstyle, since the option replies below depend on it.
    if ((client_flags & ~uint32_t{FLAG_FIXED_NEWSTYLE | FLAG_NO_ZEROES}) != 0 ||
        (client_flags & FLAG_FIXED_NEWSTYLE) == 0) {
        return negotiated::closed;
    }
    bool no_zeroes = (client_flags & FLAG_NO_ZEROES) != 0;
    for (;;) {
        uint8_t h[16];
        // The option head is 16 bytes: 8 of magic, 4 of option number and 4 of data length. A
        // wrong magic means the place in the stream is lost, so there is nothing left to answer.
        if (!read_all(fd, h, 16) || get64(h) != IHAVEOPT) {
            return negotiated::closed;
        }
        uint32_t option = get32(h + 8);
        uint32_t len = get32(h + 12);
        if (len > MAX_OPTION) {
            // The data has to be read off even though it is refused, or its bytes would be taken
            // for the next option's head.
            if (!discard(fd, len) || !option_reply(fd, option, REP_ERR_TOO_BIG)) {
                return negotiated::closed;
            }
            continue;
        }
        std::string data(len, '\0');
        if (!read_all(fd, data.data(), len)) {
            return negotiated::closed;
        }
        const auto *p = reinterpret_cast<const uint8_t *>(data.data());
        // Asked for each option, so a disk that appears or changes during a long negotiation is
        // described as it is now.
        query(d);
        if (option == OPT_EXPORT_NAME) {
            if (!export_known(data) || !d.present) {
                return negotiated::closed;  // this option has no error reply
            }
            // This answer has no option head: 8 bytes of size and 2 of flags, then 124 zeros
            // unless both sides agreed to leave them out, so 10 or 134 bytes. A disk of 2048
            // sectors is announced as 1048576.
            std::string s;
            put64(s, static_cast<uint64_t>(d.sectors) * SECTOR);
            put16(s, transmission_flags(d));
            if (!no_zeroes) {
                s.append(124, '\0');
            }
            return write_all(fd, s.data(), s.size()) ? negotiated::transmission : negotiated::closed;
        }
        if (option == OPT_ABORT) {
            // The result is ignored because the connection closes either way.
            option_reply(fd, option, REP_ACK);
            return negotiated::closed;
        }
        if (option == OPT_LIST) {
            bool ok = len == 0 ? [&] {
                std::string s;
                // The length of the name that follows; the two must change together.
                put32(s, 7);
                s += "VELMORA";
                return option_reply(fd, option, REP_SERVER, s) && option_reply(fd, option, REP_ACK);
            }()
                               : option_reply(fd, option, REP_ERR_INVALID);
            if (!ok) {
                return negotiated::closed;
            }
            continue;
        }
        // Each check below guards the read after it: 6 bytes are the two counts alone, and
        // name_len must fit before the request count behind the name is read. A 7-byte name with
        // one request makes 6 + 7 + 2 = 15 bytes, and any other len is refused.
        if (option == OPT_INFO || option == OPT_GO) {
            // name length, name, count of information requests, requests
            bool valid = len >= 6;
            uint32_t name_len = valid ? get32(p) : 0;
            valid = valid && name_len <= len - 6;
            uint16_t n_req = valid ? get16(p + 4 + name_len) : 0;
            valid = valid && len == 6 + name_len + 2u * n_req;
            if (!valid) {
                if (!option_reply(fd, option, REP_ERR_INVALID)) {
                    return negotiated::closed;
                }
                continue;
            }
            std::string name = data.substr(4, name_len);
            if (!export_known(name) || !d.present) {
                if (!option_reply(fd, option, REP_ERR_UNKNOWN)) {
                    return negotiated::closed;
                }
                continue;
            }
            bool want_block_size = false;
            for (uint16_t i = 0; i < n_req; i++) {
                // Kinds of information other than the block size are passed over without an error.
                want_block_size |= get16(p + 6 + name_len + 2 * i) == INFO_BLOCK_SIZE;
            }
            std::string info;
            put16(info, INFO_EXPORT);
            put64(info, static_cast<uint64_t>(d.sectors) * SECTOR);
            put16(info, transmission_flags(d));
            bool ok = option_reply(fd, option, REP_INFO, info);
            // A client about to start is told the limits even if it did not ask. They are the
            // smallest, preferred and largest block, yet transmit also serves requests that are
            // not whole sectors.
            if (ok && (want_block_size || option == OPT_GO)) {
                std::string bs;
                put16(bs, INFO_BLOCK_SIZE);
                put32(bs, SECTOR);
                put32(bs, 4096);
                put32(bs, MAX_REQUEST);
                ok = option_reply(fd, option, REP_INFO, bs);
            }
            // The acknowledgement closes the run of information replies, so it has to come last.
            ok = ok && option_reply(fd, option, REP_ACK);
            if (!ok) {
                return negotiated::closed;
            }
            // OPT_INFO gives the same answers but stays in negotiation, so the client may still
            // choose OPT_GO or leave.
            if (option == OPT_GO) {
                return negotiated::transmission;
            }
            continue;
        }
        if (!option_reply(fd, option, REP_ERR_UNSUP)) {
            return negotiated::closed;
        }
    }
}

// ---- transmission ---------------------------------------------------------

bool reply(int fd, uint32_t error, uint64_t cookie, const uint8_t *data = nullptr, uint32_t len = 0) {
    uint8_t h[16];
    // The head is 16 bytes: magic, error and the cookie. The cookie goes back in the byte order it
    // was read in, so the client finds its own bytes again.
    uint32_t words[2] = {htonl(SIMPLE_REPLY_MAGIC), htonl(error)};
    std::memcpy(h, words, 8);
    for (int i = 0; i < 8; i++) {
        h[8 + i] = static_cast<uint8_t>(cookie >> (56 - 8 * i));
    }
    // An error reply carries no data, whatever was passed in. A read of length 0 may come with a
    // null pointer and gives the same 16 bytes.
    if (data == nullptr || error != 0) {
        return write_all(fd, h, 16);
    }
    std::vector<uint8_t> out(16 + len);
    std::memcpy(out.data(), h, 16);
    std::memcpy(out.data() + 16, data, len);
    return write_all(fd, out.data(), out.size());
}

// Answers requests strictly one after another until the client disconnects or the stream can no
// longer be followed. Each path that loops must have consumed exactly the request's bytes and sent
// exactly one reply.
void transmit(int fd, disk_t &d) {
    std::vector<uint8_t> buf;
    for (;;) {
        // 28 bytes: magic 4, flags 2, type 2, cookie 8, offset 8 and length 4.
        uint8_t h[28];
        if (!read_all(fd, h, 28) || get32(h) != REQUEST_MAGIC) {
            return;
        }
        uint16_t flags = get16(h + 4);
        uint16_t type = get16(h + 6);
        uint64_t cookie = get64(h + 8);
        uint64_t offset = get64(h + 16);
        uint32_t len = get32(h + 24);
        // Asked before each request, so a removed disk or a new write protection shows at once.
        query(d);
        uint64_t size = static_cast<uint64_t>(d.sectors) * SECTOR;
        // Testing offset first keeps size - offset from wrapping, and offset + len is never formed
        // as it could overflow. With size 1048576 and offset 1048064, a len of 512 is in range and
        // 513 is not.
        bool in_range = offset <= size && len <= size - offset;
        // FUA is accepted and needs no work of its own, since write_range syncs before its reply
        // is sent.
        if ((flags & ~CMD_FLAG_FUA) != 0 && type != CMD_DISC) {
            // Flags nobody negotiated.
            if (type == CMD_WRITE) {
                // The write's payload is still on the socket and would be read as the next
                // request's head.
                return;
            }
            if (!reply(fd, NBD_EINVAL, cookie)) {
                return;
            }
            continue;
        }
        switch (type) {
            case CMD_READ: {
                uint32_t err = 0;
                if (len > MAX_REQUEST) {
                    err = NBD_EINVAL;
                } else if (!in_range) {
                    err = NBD_EINVAL;
                } else if (len != 0) {
                    // The buffer is kept between requests and is resized to exactly this request's
                    // length.
                    buf.resize(len);
                    err = read_range(d, offset, len, buf.data());
                }
                if (!reply(fd, err, cookie, err == 0 ? buf.data() : nullptr, err == 0 ? len : 0)) {
                    return;
                }
                break;
            }
            case CMD_WRITE: {
                if (len > MAX_REQUEST) {
                    return;  // its payload cannot be trusted to be there: the connection ends
                }
                // The payload is taken in before the request is judged, so a refused write still
                // leaves the stream at the next head.
                buf.resize(len);
                if (!read_all(fd, buf.data(), len)) {
                    return;
                }
                uint32_t err = 0;
                if (d.read_only) {
                    err = NBD_EPERM;
                } else if (!in_range) {
                    err = NBD_ENOSPC;
                } else if (len != 0) {
                    err = write_range(d, offset, len, buf.data());
                }
                if (!reply(fd, err, cookie)) {
                    return;
                }
                break;
            }
            // A disconnect gets no reply; returning lets server_main close the socket.
            case CMD_DISC:
                return;
            case CMD_FLUSH:
                if (!reply(fd, flush(d), cookie)) {
                    return;
                }
                break;
            case CMD_TRIM:
                // Freed sectors need nothing from a flash disk here; the range
                // is checked all the same.
                if (!reply(fd, d.read_only ? NBD_EPERM : in_range ? 0 : NBD_ENOSPC, cookie)) {
                    return;
                }
                break;
            // Reading goes on at the next head, so a new command that carries a payload needs a
            // case that consumes it.
            default:
                if (!reply(fd, NBD_ENOTSUP, cookie)) {
                    return;
                }
                break;
        }
    }
}

// ---- listening -------------------------------------------------------------

struct server_t {
    // Both fields are filled in by sim_msc_host_start before the thread starts, and server_main
    // only reads them.
    int listen_fd;
    // Borrowed, and used for as long as the detached thread runs.
    const char *disk;
};

// Serves each connection to its end before accepting the next; further clients wait in the listen
// queue.
void *server_main(void *arg) {
    auto *srv = static_cast<server_t *>(arg);
    for (;;) {
        int fd = accept4(srv->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            // Other failures, such as running out of descriptors, may last, so 10 ms of sleep
            // keeps the loop from spinning.
            usleep(10000);
            continue;
        }
        int one = 1;
        // Small replies go out without waiting to be joined with later ones. On a Unix socket the
        // call fails, and that is ignored.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sim_nbd_serve_connection(fd, srv->disk);
        close(fd);
    }
    return nullptr;
}

// Fills in family and address but leaves the port 0 for parse_spec. False means either an
// unreadable host or one that is not loopback, and nothing is looked up by name except localhost.
bool parse_loopback(const std::string &host, sockaddr_storage *ss, socklen_t *len) {
    std::memset(ss, 0, sizeof *ss);
    auto *v4 = reinterpret_cast<sockaddr_in *>(ss);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(ss);
    if (host == "localhost" || host.empty()) {
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        *len = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        *len = sizeof *v4;
        // The whole block with a top byte of 127 is loopback, not just its usual address.
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    // An IPv6 host may stand in brackets, which inet_pton does not accept.
    std::string h = host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2)
                                                                                 : host;
    if (inet_pton(AF_INET6, h.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        *len = sizeof *v6;
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

// unix_socket decides which part counts: path if true, otherwise addr and addr_len. port is in
// host order and serves the messages; addr holds it in network order.
struct spec_t {
    bool unix_socket = false;
    std::string path;
    sockaddr_storage addr{};
    socklen_t addr_len = 0;
    uint16_t port = 0;
};

bool parse_spec(const char *spec_text, spec_t *spec, std::string *error) {
    std::string s(spec_text);
    // rfind from position 0 is a test for a prefix.
    if (s.rfind("nbd:", 0) != 0) {
        *error = "the drive is served as nbd:HOST:PORT or nbd:unix:PATH";
        return false;
    }
    s = s.substr(4);
    if (s.rfind("unix:", 0) == 0) {
        spec->unix_socket = true;
        spec->path = s.substr(5);
        // The length must stay below the field's size, as sim_msc_host_start copies the closing
        // zero byte as well.
        if (spec->path.empty() || spec->path.size() >= sizeof(sockaddr_un::sun_path)) {
            *error = "bad Unix socket path";
            return false;
        }
        return true;
    }
    // The last colon parts host from port, so the colons of an IPv6 host stay with the host.
    size_t colon = s.rfind(':');
    if (colon == std::string::npos) {
        *error = "no port in " + std::string(spec_text);
        return false;
    }
    char *end;
    unsigned long port = std::strtoul(s.c_str() + colon + 1, &end, 10);
    // The middle test catches a missing port: strtoul reads nothing there and gives 0 with end at
    // the closing zero, which the first test lets pass.
    if (*end != '\0' || colon + 1 == s.size() || port > 65535) {
        *error = "bad port in " + std::string(spec_text);
        return false;
    }
    if (!parse_loopback(s.substr(0, colon), &spec->addr, &spec->addr_len)) {
        *error = "the drive is served on a loopback address only, not " + s.substr(0, colon);
        return false;
    }
    spec->port = static_cast<uint16_t>(port);
    if (spec->addr.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in *>(&spec->addr)->sin_port = htons(spec->port);
    } else {
        reinterpret_cast<sockaddr_in6 *>(&spec->addr)->sin6_port = htons(spec->port);
    }
    return true;
}

}  // namespace

// Only parses, without opening a socket, so it can run before the device is enabled. error is
// written only when the result is false.
bool sim_usb_drive_spec_valid(const char *spec, std::string *error) {
    spec_t s;
    return parse_spec(spec, &s, error);
}

// Returns once the client is gone or refused. The socket stays the caller's to close.
void sim_nbd_serve_connection(int fd, const char *disk_name) {
    disk_t d;
    d.name = disk_name;
    if (negotiate(fd, d) == negotiated::transmission) {
        transmit(fd, d);
    }
}

bool sim_msc_host_start(const char *disk, const char *spec_text) {
    spec_t spec;
    std::string error;
    if (!parse_spec(spec_text, &spec, &error)) {
        printk("usbd: msc_0: %s\n", error.c_str());
        return false;
    }
    // The caller is already a kernel thread (the one enabling the device):
    // registering it again as the class's would take its identity away.
    disk_access_init(disk);
    int fd;
    if (spec.unix_socket) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un un{};
        un.sun_family = AF_UNIX;
        std::memcpy(un.sun_path, spec.path.c_str(), spec.path.size() + 1);
        // A socket file left by an earlier run would make bind fail.
        unlink(spec.path.c_str());
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&un), sizeof un) != 0 || listen(fd, 4) != 0) {
            printk("usbd: msc_0: cannot listen on %s: %s\n", spec.path.c_str(), std::strerror(errno));
            std::fprintf(stderr, "velmora board: cannot serve the drive on %s: %s\n", spec.path.c_str(),
                         std::strerror(errno));
            return false;
        }
    } else {
        fd = socket(spec.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets a restarted program bind its port again while connections of the last run are still
        // timing out.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&spec.addr), spec.addr_len) != 0 ||
            listen(fd, 4) != 0) {
            printk("usbd: msc_0: cannot listen on port %u: %s\n", spec.port, std::strerror(errno));
            std::fprintf(stderr, "velmora board: cannot serve the drive on port %u: %s\n", spec.port,
                         std::strerror(errno));
            return false;
        }
    }
    // Announced only after listen has succeeded, so a client that reacts to the message is queued
    // even before the thread accepts.
    printk("usbd: msc_0 disk \"%s\" served at %s\n", disk, spec_text);
    std::fprintf(stderr, "Drive VELMORA at %s\n", spec_text);
    // Static because the thread goes on using it after this function returns. There is one such
    // record, so a second start would change it under the running thread.
    static server_t srv;
    srv.listen_fd = fd;
    srv.disk = disk;
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The server thread has no end and is never joined.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_create(&t, &attr, server_main, &srv);
    pthread_attr_destroy(&attr);
    return true;
}

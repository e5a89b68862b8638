// The control channel: a listener thread on a Unix socket serving one client
// at a time, one JSON request per line, one JSON reply per line. Requests
// come from outside the board: each is checked before anything changes.
#include "sim/control_sim.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <utility>

#include <zephyr/kernel.h>

#include "control_json.h"
#include "sim/gpio_sim.h"
#include "sim/i2c_models_sim.h"
#include "sim/kernel_sim.h"
#include "sim/sdcard_sim.h"

namespace {

// What attach_i2c put at an address. It sets one of the two pointers, and the other stays null;
// the register and sensor commands test theirs to refuse a model of the wrong kind.
struct attached_t {
    sim_i2c_regfile_t *regs = nullptr;
    sim_i2c_sensor_t *sensor = nullptr;
};

// Held around run(), so requests from the socket and from other callers of sim_control_execute
// take turns. It also guards the attached table.
pthread_mutex_t control_mutex = PTHREAD_MUTEX_INITIALIZER;
// Made on first use: the stand-in has no static constructors.
std::map<std::pair<unsigned, unsigned>, attached_t> *attached;
// Set before the listener thread is created, which then reads it without a lock.
int listen_fd = -1;
// Bytes a client may send without finishing a line.
constexpr size_t LINE_LIMIT = 65536;

std::string fail(const std::string &why) { return "{\"ok\":false,\"error\":" + control_quote(why) + "}"; }

// An integer field within [lo, hi].
bool get_int(const control_request_t &r, const char *key, long lo, long hi, long *out, std::string *why) {
    auto it = r.find(key);
    if (it == r.end() || it->second.kind != control_value_t::NUMBER) {
        *why = std::string("\"") + key + "\" must be a number";
        return false;
    }
    // The range is checked while the value is still a double, so the cast below cannot overflow.
    // 1e3 is accepted as 1000 and 1.5 is refused; NaN fails the floor comparison and infinity
    // fails the range.
    double d = it->second.number;
    if (d != std::floor(d) || d < lo || d > hi) {
        *why = std::string("\"") + key + "\" must be an integer from " + std::to_string(lo) + " to " +
               std::to_string(hi);
        return false;
    }
    *out = static_cast<long>(d);
    return true;
}

bool get_number(const control_request_t &r, const char *key, double *out, std::string *why) {
    auto it = r.find(key);
    if (it == r.end() || it->second.kind != control_value_t::NUMBER || !std::isfinite(it->second.number)) {
        *why = std::string("\"") + key + "\" must be a number";
        return false;
    }
    *out = it->second.number;
    return true;
}

// The pointer leads into the attached table, so it holds only while control_mutex is held and the
// entry is not erased.
attached_t *find_model(const control_request_t &r, std::string *why) {
    long bus, address;
    if (!get_int(r, "bus", 0, 1, &bus, why) || !get_int(r, "address", 0, 127, &address, why)) {
        return nullptr;
    }
    // Looked up with count() first, because operator[] would add an empty entry for an address
    // that has no model.
    if (attached == nullptr || attached->count({bus, address}) == 0) {
        *why = "no model at that address";
        return nullptr;
    }
    return &(*attached)[{bus, address}];
}

// Drives the encoder's two pins through the states given ((A << 1) | B),
// letting the board take each edge's interrupt before the next.
void drive_states(long pin_a, long pin_b, const std::vector<int> &states) {
    for (int s : states) {
        const unsigned pins[2] = {static_cast<unsigned>(pin_a), static_cast<unsigned>(pin_b)};
        const int levels[2] = {(s >> 1) & 1, s & 1};
        // Both pins go in one call, so a state that changes A and B together, such as 0 to 3, is
        // not split into two edges by this loop. State 2 means A high and B low.
        sim_gpio_drive_together(pins, levels, 2);
        sim_kernel_settle();
    }
}

// Carries out one parsed request and returns its reply without the newline. The caller holds
// control_mutex. Branches check their fields before they touch the simulation, so a request
// refused for a bad field has changed nothing.
std::string run(const control_request_t &r) {
    auto cmd_it = r.find("cmd");
    if (cmd_it == r.end() || cmd_it->second.kind != control_value_t::STRING) {
        return fail("\"cmd\" must be a string");
    }
    const std::string &cmd = cmd_it->second.text;
    std::string why;
    long pin, bus, address;
    char buf[160];
    if (cmd == "set_pin") {
        if (!get_int(r, "pin", 0, SIM_GPIO_PIN_COUNT - 1, &pin, &why)) {
            return fail(why);
        }
        auto lv = r.find("level");
        // A null level lets go of the pin instead of driving it. A missing level is not the same:
        // it goes on to get_int and is refused.
        if (lv != r.end() && lv->second.kind == control_value_t::NUL) {
            sim_gpio_release(static_cast<unsigned>(pin));
        } else {
            long level;
            if (!get_int(r, "level", 0, 1, &level, &why)) {
                return fail(why);
            }
            sim_gpio_drive(static_cast<unsigned>(pin), static_cast<int>(level));
        }
        // Lets the board react before the reply goes out, so a client that has its answer can go
        // straight on to read the result.
        sim_kernel_settle();
        return "{\"ok\":true}";
    }
    if (cmd == "get_pin") {
        if (!get_int(r, "pin", 0, SIM_GPIO_PIN_COUNT - 1, &pin, &why)) {
            return fail(why);
        }
        std::snprintf(buf, sizeof buf, "{\"ok\":true,\"level\":%d,\"flags\":%u}",
                      sim_gpio_level(static_cast<unsigned>(pin)), sim_gpio_flags(static_cast<unsigned>(pin)));
        return buf;
    }
    if (cmd == "edges") {
        if (!get_int(r, "pin", 0, SIM_GPIO_PIN_COUNT - 1, &pin, &why)) {
            return fail(why);
        }
        std::string out = "{\"ok\":true,\"ticks_per_second\":" + std::to_string(CONFIG_SYS_CLOCK_TICKS_PER_SEC) +
                          ",\"edges\":[";
        bool first = true;
        // Builds pairs of tick and level, for example [[120,1],[250,0]] for a pin that rose at
        // tick 120 and fell at 250.
        for (const sim_gpio_change_t &c : sim_gpio_history(static_cast<unsigned>(pin))) {
            out += (first ? "[" : ",[") + std::to_string(c.tick) + "," + std::to_string(c.level) + "]";
            first = false;
        }
        // The history is cleared only after it has been copied into the reply. Anything but a
        // boolean true leaves it in place, without an error.
        auto clear = r.find("clear");
        if (clear != r.end() && clear->second.kind == control_value_t::BOOL && clear->second.flag) {
            sim_gpio_clear_history(static_cast<unsigned>(pin));
        }
        return out + "]}";
    }
    if (cmd == "advance") {
        long ticks;
        // Checked before the ticks field, so on real time the client gets this reason whatever
        // else it sent.
        if (!sim_clock_is_virtual()) {
            return fail("the board runs on real time (start it with --virtual-clock)");
        }
        if (!get_int(r, "ticks", 0, 1000000000, &ticks, &why)) {
            return fail(why);
        }
        sim_clock_jump(ticks);
        return "{\"ok\":true,\"ticks\":" + std::to_string(k_uptime_ticks()) + "}";
    }
    if (cmd == "clock") {
        return "{\"ok\":true,\"ticks\":" + std::to_string(k_uptime_ticks()) + "}";
    }
    if (cmd == "attach_i2c") {
        auto model = r.find("model");
        if (!get_int(r, "bus", 0, 1, &bus, &why) || !get_int(r, "address", 0, 127, &address, &why)) {
            return fail(why);
        }
        if (model == r.end() || model->second.kind != control_value_t::STRING) {
            return fail("\"model\" must be \"registers\" or \"hdc1080\"");
        }
        attached_t a;
        const sim_i2c_model_t *m;
        if (model->second.text == "registers") {
            long size = 256;
            // The size may be left out and is then 256, but one that is present and invalid is
            // refused rather than replaced by the default.
            if (r.count("size") && !get_int(r, "size", 1, 256, &size, &why)) {
                return fail(why);
            }
            a.regs = sim_i2c_regfile_new(static_cast<unsigned>(size));
            m = sim_i2c_regfile_model(a.regs);
        } else if (model->second.text == "hdc1080") {
            a.sensor = sim_i2c_sensor_new();
            m = sim_i2c_sensor_model(a.sensor);
        } else {
            return fail("\"model\" must be \"registers\" or \"hdc1080\"");
        }
        if (attached == nullptr) {
            attached = new std::map<std::pair<unsigned, unsigned>, attached_t>;
        }
        // A replaced model stays allocated: a transfer may still be using it.
        (*attached)[{bus, address}] = a;
        sim_i2c_attach(static_cast<unsigned>(bus), static_cast<uint16_t>(address), m);
        return "{\"ok\":true}";
    }
    if (cmd == "detach_i2c") {
        if (!get_int(r, "bus", 0, 1, &bus, &why) || !get_int(r, "address", 0, 127, &address, &why)) {
            return fail(why);
        }
        // The bus loses the model before the table forgets it. Detaching an address that has no
        // table entry still answers ok, since erasing a missing key does nothing.
        sim_i2c_attach(static_cast<unsigned>(bus), static_cast<uint16_t>(address), nullptr);
        if (attached != nullptr) {
            attached->erase({bus, address});
        }
        return "{\"ok\":true}";
    }
    if (cmd == "registers" || cmd == "set_registers") {
        attached_t *a = find_model(r, &why);
        if (a == nullptr) {
            return fail(why);
        }
        // The address may hold a sensor, whose entry has no register file.
        if (a->regs == nullptr) {
            return fail("not a register file");
        }
        if (cmd == "set_registers") {
            long reg;
            auto bytes = r.find("bytes");
            if (!get_int(r, "register", 0, 255, &reg, &why)) {
                return fail(why);
            }
            if (bytes == r.end() || bytes->second.kind != control_value_t::ARRAY) {
                return fail("\"bytes\" must be an array of byte values");
            }
            // The whole array is converted before the write, so a bad value in the middle leaves
            // the registers as they were.
            std::vector<uint8_t> data;
            for (double d : bytes->second.items) {
                if (d != std::floor(d) || d < 0 || d > 255) {
                    return fail("\"bytes\" must be an array of byte values");
                }
                data.push_back(static_cast<uint8_t>(d));
            }
            sim_i2c_regfile_write(a->regs, static_cast<unsigned>(reg), data);
            return "{\"ok\":true}";
        }
        std::string out = "{\"ok\":true,\"registers\":[";
        std::vector<uint8_t> regs = sim_i2c_regfile_read(a->regs);
        for (size_t i = 0; i < regs.size(); i++) {
            // to_string promotes the byte to int, so 65 appears as the number 65 and not as a
            // letter.
            out += (i ? "," : "") + std::to_string(regs[i]);
        }
        return out + "]}";
    }
    if (cmd == "set_sensor") {
        attached_t *a = find_model(r, &why);
        double t, h;
        // The null test comes first, so for a missing model the reason from find_model is kept and
        // the two fields are not read.
        if (a == nullptr || !get_number(r, "temperature", &t, &why) || !get_number(r, "humidity", &h, &why)) {
            return fail(why);
        }
        if (a->sensor == nullptr) {
            return fail("not a sensor");
        }
        sim_i2c_sensor_set(a->sensor, t, h);
        return "{\"ok\":true}";
    }
    if (cmd == "i2c_error") {
        long error, count;
        // Errors are negative codes, so zero and positive values are refused here.
        if (!get_int(r, "bus", 0, 1, &bus, &why) || !get_int(r, "error", -200, -1, &error, &why) ||
            !get_int(r, "count", 0, 1000000, &count, &why)) {
            return fail(why);
        }
        sim_i2c_inject_error(static_cast<unsigned>(bus), static_cast<int>(error), static_cast<unsigned>(count));
        return "{\"ok\":true}";
    }
    if (cmd == "encoder") {
        long pin_a, pin_b;
        if (!get_int(r, "pin_a", 0, SIM_GPIO_PIN_COUNT - 1, &pin_a, &why) ||
            !get_int(r, "pin_b", 0, SIM_GPIO_PIN_COUNT - 1, &pin_b, &why) || pin_a == pin_b) {
            // The pins are compared only once both were read, and get_int fills why when it fails.
            // An empty why therefore means that the two pins are the same.
            return fail(why.empty() ? "the encoder needs two different pins" : why);
        }
        std::vector<int> states;
        auto st = r.find("states");
        // An explicit list wins over steps, which is then not looked at. The list is checked to
        // its end before a pin moves.
        if (st != r.end()) {
            if (st->second.kind != control_value_t::ARRAY) {
                return fail("\"states\" must be an array of states 0 to 3");
            }
            for (double d : st->second.items) {
                if (d != std::floor(d) || d < 0 || d > 3) {
                    return fail("\"states\" must be an array of states 0 to 3");
                }
                states.push_back(static_cast<int>(d));
            }
        } else {
            long steps;
            if (!get_int(r, "steps", -10000, 10000, &steps, &why)) {
                return fail(why);
            }
            // Forwards A leads (0 -> 2 -> 3 -> 1 -> 0), backwards B does; each
            // detent is four transitions from the state the pins show now.
            static constexpr int forward_next[4] = {2, 0, 3, 1};
            // The inverse of the forward table, each indexed by the current state: forwards 0 goes
            // to 2, and backwards 2 goes to 0.
            static constexpr int backward_next[4] = {1, 3, 0, 2};
            int s = (sim_gpio_level(static_cast<unsigned>(pin_a)) << 1) | sim_gpio_level(static_cast<unsigned>(pin_b));
            // Four transitions lead back to the starting state, so the pins end a move as they
            // began it. From state 3, one step forwards gives 1, 0, 2, 3; steps of -2 gives eight
            // transitions and 0 gives none.
            for (long i = 0; i < 4 * std::labs(steps); i++) {
                s = steps > 0 ? forward_next[s] : backward_next[s];
                states.push_back(s);
            }
        }
        drive_states(pin_a, pin_b, states);
        return "{\"ok\":true}";
    }
    if (cmd == "sd_insert") {
        long cs, slow = 0;
        auto image = r.find("image");
        auto kind = r.find("kind");
        if (!get_int(r, "cs", 0, SIM_GPIO_PIN_COUNT - 1, &cs, &why) ||
            (r.count("slow") && !get_int(r, "slow", 0, 1000000, &slow, &why))) {
            return fail(why);
        }
        if (image == r.end() || image->second.kind != control_value_t::STRING) {
            return fail("\"image\" must be the path of an image file");
        }
        sim_sdcard_kind_t k = SIM_SDCARD_SDHC;
        if (kind != r.end()) {
            // Reading text before the kind is checked does no harm: it is an empty string for
            // values that are not strings, and the next test refuses those.
            const std::string &t = kind->second.text;
            if (kind->second.kind != control_value_t::STRING || (t != "sdhc" && t != "sdsc" && t != "v1")) {
                return fail("\"kind\" must be \"sdhc\", \"sdsc\" or \"v1\"");
            }
            k = t == "sdhc" ? SIM_SDCARD_SDHC : t == "sdsc" ? SIM_SDCARD_SDSC : SIM_SDCARD_V1;
        }
        // On failure the reason for the client comes from the card model, through why.
        if (!sim_sdcard_insert(static_cast<unsigned>(cs), image->second.text.c_str(), k,
                               static_cast<unsigned>(slow), &why)) {
            return fail(why);
        }
        return "{\"ok\":true}";
    }
    if (cmd == "sd_remove") {
        sim_sdcard_remove();
        return "{\"ok\":true}";
    }
    // The command is the client's own text; fail() quotes it, so quotes or control characters in
    // it cannot break the reply's JSON or its single line.
    return fail("unknown command " + cmd);
}

// Serves one client until it disconnects, a write fails or its line grows too long. The caller
// closes fd. An unfinished last line is dropped without being run.
void serve(int fd) {
    std::string pending;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            return;
        }
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        // One read may hold several requests or only part of one. After "A\nB\nC", A and B are run
        // and answered in order, and C waits in pending for its newline.
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string reply = sim_control_execute(pending.substr(0, nl)) + "\n";
            pending.erase(0, nl + 1);
            size_t off = 0;
            while (off < reply.size()) {
                // A socket may take only part of the reply, so off keeps the place until all of it
                // is out.
                ssize_t w = write(fd, reply.data() + off, reply.size() - off);
                if (w <= 0) {
                    return;
                }
                off += static_cast<size_t>(w);
            }
        }
        // Complete lines are already gone from pending, so this measures only the unfinished one.
        // The connection ends here, as the rest of that line would otherwise be read as new
        // requests.
        if (pending.size() > LINE_LIMIT) {
            const char *too_long = "{\"ok\":false,\"error\":\"line too long\"}\n";
            (void)!write(fd, too_long, std::strlen(too_long));
            return;
        }
    }
}

// Further clients wait in the listen backlog until serve() returns. An interrupted accept is
// retried; another error ends the thread, and with it the channel.
void *listener(void *) {
    for (;;) {
        int fd = accept(listen_fd, nullptr, nullptr);
        if (fd < 0) {
            if (errno == EINTR) {
                continue;
            }
            return nullptr;
        }
        serve(fd);
        close(fd);
    }
}

}  // namespace

// Parsing touches only local data and stays outside the lock. The mutex is not recursive, so
// nothing called from run() may come back here.
std::string sim_control_execute(const std::string &line) {
    control_request_t request;
    std::string why;
    if (!control_parse(line, &request, &why)) {
        return fail(why);
    }
    pthread_mutex_lock(&control_mutex);
    std::string reply = run(request);
    pthread_mutex_unlock(&control_mutex);
    return reply;
}

// Runs a file of requests, one per line, and stops at the first that fails; the effects of the
// earlier ones remain.
bool sim_control_run_file(const char *path, std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        // Blank lines and lines starting with # are skipped but still counted, so the number in an
        // error matches the file. The first test also ensures that the second has a character to
        // index.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') {
            continue;
        }
        std::string reply = sim_control_execute(line);
        // A match at position 0 only, that is, a starts-with test. It depends on successful
        // replies in run() beginning with exactly this text.
        if (reply.rfind("{\"ok\":true", 0) != 0) {
            *error = std::string(path) + ":" + std::to_string(number) + ": " + reply;
            return false;
        }
    }
    return true;
}

bool sim_control_start(const char *spec, std::string *error) {
    if (std::strncmp(spec, "unix:", 5) != 0 || spec[5] == '\0') {
        *error = "the control channel is unix:PATH";
        return false;
    }
    const char *path = spec + 5;
    sockaddr_un addr{};
    // An equal length is refused too, because the terminating zero needs the last byte. The strcpy
    // below relies on this check.
    if (std::strlen(path) >= sizeof addr.sun_path) {
        *error = "control socket path too long";
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // A socket left by an earlier boot of this board goes; anything else at
    // the path stays, and the bind then fails.
    struct stat st;
    // lstat looks at the path itself, so a symbolic link that points to a socket is not removed.
    if (lstat(path, &st) == 0 && S_ISSOCK(st.st_mode)) {
        unlink(path);
    }
    // The message is built before close(), which could overwrite errno.
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        *error = std::string("control socket ") + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    listen_fd = fd;
    pthread_t thread;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // The board's own signals stay with the runner's thread.
    sigset_t all, old;
    sigfillset(&all);
    // A new thread inherits the mask of its creator, so the signals are blocked before it is made
    // and restored here afterwards. This covers SIGPIPE as well: a write to a client that has gone
    // fails with an error, which serve() handles, instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int err = pthread_create(&thread, &attr, listener, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    // pthread_create returns its error code and does not set errno, so err is what goes to
    // strerror.
    if (err != 0) {
        *error = std::string("control thread: ") + std::strerror(err);
        return false;
    }
    return true;
}

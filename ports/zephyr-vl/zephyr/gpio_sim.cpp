// The board's GPIO port: 30 pins with their configuration, the board's
// output, the outside drive and pulls. A change of the level a pin shows is
// an edge; enabled edges run the matching callbacks in interrupt context.
#include <pthread.h>

#include <cerrno>
#include <deque>

#include <zephyr/drivers/gpio.h>
#include <zephyr/kernel.h>

#include "sim/gpio_sim.h"
#include "sim/kernel_sim.h"

namespace {

// Models each pin as a set of inputs, namely flags, board output and outside drive, from which one
// shown level is derived. Calls that change an input do so under the port lock and then run
// update_locked, which logs a changed level and marks an enabled edge as pending. The first
// pending edge posts deliver_edges, which collects the matching callbacks under the lock and runs
// them after releasing it. The mutex is not recursive, so code holding a guard_t must not call a
// function that takes one.
constexpr size_t HISTORY_LIMIT = 1024;
constexpr gpio_flags_t SUPPORTED = GPIO_ACTIVE_LOW | GPIO_OPEN_DRAIN | GPIO_PULL_UP | GPIO_PULL_DOWN | GPIO_INPUT |
                                   GPIO_OUTPUT | GPIO_OUTPUT_INIT_LOW | GPIO_OUTPUT_INIT_HIGH;

struct pin_t {
    gpio_flags_t flags = 0;
    gpio_flags_t int_flags = 0;
    int output = 0;     // raw level the board drives
    // Otherwise 0 or 1, the raw level applied from outside.
    int external = -1;  // -1 undriven
    // Last level computed by update_locked. Reads return this, and edges are found by comparing
    // against it.
    int shown = 0;
    // Made on the first change, so that the port needs no constructor.
    std::deque<sim_gpio_change_t> *history = nullptr;
};

struct port_t {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pin_t pins[SIM_GPIO_PIN_COUNT];
    gpio_callback *callbacks = nullptr;
    // One bit for each pin with an undelivered edge. Several edges on one pin before delivery
    // merge into one.
    uint32_t pending_edges = 0;
    // True while a delivery is queued, so that a burst of edges posts just one.
    bool edge_posted = false;
};
port_t port;

struct guard_t {
    guard_t() { pthread_mutex_lock(&port.mutex); }
    ~guard_t() { pthread_mutex_unlock(&port.mutex); }
};

int level_of(const pin_t &p) {
    // A single-ended output set to 1 lets go of the line, so the outside drive or the pull decides
    // the level. Set to 0, it holds the line low.
    bool drives = (p.flags & GPIO_OUTPUT) != 0 && !((p.flags & GPIO_SINGLE_ENDED) && p.output == 1);
    if (drives) {
        return p.output;
    }
    // The order gives the precedence: board output, then outside drive, then pull-up. A floating
    // pin and a pulled-down pin both read 0.
    if (p.external >= 0) {
        return p.external;
    }
    if (p.flags & GPIO_PULL_UP) {
        return 1;
    }
    return 0;
}

const device &gpio_device = device_dt_gpio0;

// Runs in interrupt context: the callbacks of every pin that had an edge.
void deliver_edges(void *) {
    gpio_callback *matching[16];
    uint32_t masks[16];
    size_t n = 0;
    {
        guard_t g;
        // Taking the bits and clearing edge_posted under the same lock means an edge that comes
        // later posts a new delivery instead of being lost.
        uint32_t pins = port.pending_edges;
        port.pending_edges = 0;
        port.edge_posted = false;
        // The callbacks are copied out because handlers run without the lock, which lets them call
        // the gpio functions. One delivery runs at most 16 callbacks.
        for (gpio_callback *cb = port.callbacks; cb != nullptr && n < 16; cb = cb->next) {
            if (cb->pin_mask & pins) {
                matching[n] = cb;
                // The handler sees just those of its pins that had an edge: pin_mask 0x0C with
                // pending 0x05 gives 0x04.
                masks[n] = cb->pin_mask & pins;
                n++;
            }
        }
    }
    for (size_t i = 0; i < n; i++) {
        matching[i]->handler(&gpio_device, matching[i], masks[i]);
    }
}

// Records a new level and raises an enabled edge. Port lock held.
void update_locked(unsigned pin) {
    pin_t &p = port.pins[pin];
    int now = level_of(p);
    // Driving a pin to the level it already shows is neither logged nor an edge.
    if (now == p.shown) {
        return;
    }
    p.shown = now;
    if (p.history == nullptr) {
        p.history = new std::deque<sim_gpio_change_t>;
    }
    p.history->push_back({k_uptime_ticks(), now});
    if (p.history->size() > HISTORY_LIMIT) {
        p.history->pop_front();
    }
    if (!(p.int_flags & GPIO_INT_ENABLE)) {
        return;
    }
    // Edge direction is judged on the logical level. On an active-low pin a raw change from 1 to 0
    // gives logical 1, so it needs GPIO_INT_HIGH_1.
    int logical = (p.flags & GPIO_ACTIVE_LOW) ? !now : now;
    bool wanted = (p.int_flags & GPIO_INT_EDGE) &&
                  ((logical && (p.int_flags & GPIO_INT_HIGH_1)) || (!logical && (p.int_flags & GPIO_INT_LOW_0)));
    if (!wanted) {
        return;
    }
    port.pending_edges |= 1u << pin;
    if (!port.edge_posted) {
        // Keeps the result of the post, so after a failed one the pending bit stays and the next
        // wanted edge tries again.
        port.edge_posted = sim_isr_post(deliver_edges, nullptr);
    }
}

bool gpio_ready(const device *) { return true; }

}  // namespace

const device device_dt_gpio0 = {"gpio-port@0", nullptr, nullptr, gpio_ready};
// A const object at namespace scope has internal linkage by default; this declaration makes the
// pointer visible to the device lookup.
extern const device *const sim_gpio_device;
const device *const sim_gpio_device = &gpio_device;

int gpio_pin_configure(const device *, gpio_pin_t pin, gpio_flags_t flags) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return -EINVAL;
    }
    // Flags outside SUPPORTED are refused before the pin is touched, as are both pulls at once.
    if ((flags & ~SUPPORTED) != 0 || ((flags & GPIO_PULL_UP) && (flags & GPIO_PULL_DOWN))) {
        return -ENOTSUP;
    }
    guard_t g;
    pin_t &p = port.pins[pin];
    p.flags = flags;
    // The initial value is taken as logical, so an active-low pin started high stores raw 0. With
    // neither init flag the earlier output value stays.
    if (flags & GPIO_OUTPUT_INIT_HIGH) {
        p.output = (flags & GPIO_ACTIVE_LOW) ? 0 : 1;
    } else if (flags & GPIO_OUTPUT_INIT_LOW) {
        p.output = (flags & GPIO_ACTIVE_LOW) ? 1 : 0;
    }
    // New flags alone can change the level, for example a pull-up on an undriven pin, and so can
    // raise an edge.
    update_locked(pin);
    return 0;
}

int gpio_pin_get_raw(const device *, gpio_pin_t pin) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return -EINVAL;
    }
    guard_t g;
    return port.pins[pin].shown;
}

int gpio_pin_get(const device *dev, gpio_pin_t pin) {
    int raw = gpio_pin_get_raw(dev, pin);
    if (raw < 0) {
        return raw;
    }
    // Taken only after gpio_pin_get_raw has released the lock; holding it across that call would
    // deadlock.
    guard_t g;
    return (port.pins[pin].flags & GPIO_ACTIVE_LOW) ? !raw : raw;
}

int gpio_pin_set_raw(const device *, gpio_pin_t pin, int value) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return -EINVAL;
    }
    guard_t g;
    // Stored for an input pin too, where it has no effect on the level until GPIO_OUTPUT is
    // configured.
    port.pins[pin].output = value != 0;
    update_locked(pin);
    return 0;
}

int gpio_pin_set(const device *dev, gpio_pin_t pin, int value) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return -EINVAL;
    }
    bool invert;
    {
        // The inner scope drops the lock before gpio_pin_set_raw takes it again.
        guard_t g;
        invert = (port.pins[pin].flags & GPIO_ACTIVE_LOW) != 0;
    }
    return gpio_pin_set_raw(dev, pin, invert ? value == 0 : value != 0);
}

int gpio_pin_toggle(const device *dev, gpio_pin_t pin) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return -EINVAL;
    }
    int out;
    {
        guard_t g;
        // Toggles the value the board drives, not the level shown, which can differ on an
        // open-drain pin held low from outside.
        out = port.pins[pin].output;
    }
    return gpio_pin_set_raw(dev, pin, !out);
}

int gpio_pin_interrupt_configure(const device *, gpio_pin_t pin, gpio_flags_t flags) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return -EINVAL;
    }
    if ((flags & GPIO_INT_ENABLE) && !(flags & GPIO_INT_EDGE)) {
        return -ENOTSUP;  // level interrupts: not on this port
    }
    guard_t g;
    port.pins[pin].int_flags = (flags & GPIO_INT_ENABLE) ? flags : 0;
    return 0;
}

int gpio_add_callback(const device *, gpio_callback *cb) {
    guard_t g;
    // Linking a callback twice would make the list loop back on itself, so a repeat is accepted
    // without effect.
    for (gpio_callback *c = port.callbacks; c != nullptr; c = c->next) {
        if (c == cb) {
            return 0;
        }
    }
    // New entries go to the front, so the latest added runs first. The list uses the caller's own
    // record, which must live until it is removed.
    cb->next = port.callbacks;
    port.callbacks = cb;
    return 0;
}

int gpio_remove_callback(const device *, gpio_callback *cb) {
    guard_t g;
    for (gpio_callback **p = &port.callbacks; *p != nullptr; p = &(*p)->next) {
        if (*p == cb) {
            *p = cb->next;
            return 0;
        }
    }
    return -EINVAL;
}

void sim_gpio_drive(unsigned pin, int level) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return;
    }
    guard_t g;
    port.pins[pin].external = level != 0;
    update_locked(pin);
}

// The lock is held throughout, so deliver_edges cannot run in between and sees all the edges at
// once: wanted edges on pins 3 and 5 arrive as 0x28. Setting all levels before updating also means
// a pin listed twice shows just its last level.
void sim_gpio_drive_together(const unsigned *pins, const int *levels, size_t n) {
    guard_t g;
    for (size_t i = 0; i < n; i++) {
        if (pins[i] < SIM_GPIO_PIN_COUNT) {
            port.pins[pins[i]].external = levels[i] != 0;
        }
    }
    for (size_t i = 0; i < n; i++) {
        if (pins[i] < SIM_GPIO_PIN_COUNT) {
            update_locked(pins[i]);
        }
    }
}

void sim_gpio_release(unsigned pin) {
    if (pin >= SIM_GPIO_PIN_COUNT) {
        return;
    }
    guard_t g;
    port.pins[pin].external = -1;
    update_locked(pin);
}

int sim_gpio_level(unsigned pin) {
    guard_t g;
    return pin < SIM_GPIO_PIN_COUNT ? port.pins[pin].shown : -1;
}

uint32_t sim_gpio_flags(unsigned pin) {
    guard_t g;
    return pin < SIM_GPIO_PIN_COUNT ? port.pins[pin].flags : 0;
}

// Returns a copy, oldest change first, which stays valid after later changes or a reset.
std::vector<sim_gpio_change_t> sim_gpio_history(unsigned pin) {
    guard_t g;
    if (pin >= SIM_GPIO_PIN_COUNT || port.pins[pin].history == nullptr) {
        return {};
    }
    return {port.pins[pin].history->begin(), port.pins[pin].history->end()};
}

void sim_gpio_clear_history(unsigned pin) {
    guard_t g;
    if (pin < SIM_GPIO_PIN_COUNT && port.pins[pin].history != nullptr) {
        port.pins[pin].history->clear();
    }
}

void sim_gpio_reset() {
    guard_t g;
    for (pin_t &p : port.pins) {
        // Must come before the assignment, which overwrites the owning pointer.
        delete p.history;
        p = pin_t();
    }
    port.callbacks = nullptr;
    // A delivery already queued then finds no pins and no callbacks, and does nothing.
    port.pending_edges = 0;
    port.edge_posted = false;
}
